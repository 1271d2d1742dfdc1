/*
 * Settles what a drag over the window would do and carries out the choice made in the drop menu.
 * While the pointer moves, choose_drop_action collects facts from GDK and from a per-window cache
 * and turns them into a code, which answered_drag_action translates into an action the source
 * offers. After the drop, default_drop_action resolves the undecided code by comparing devices,
 * while asking codes go through start_drop_menu, show_drop_menu and drop_choice, tied together by
 * a request number. Both paths do their slow file queries on worker threads, limited in number and
 * waiting time, and take the answer on the main thread.
 */
#include "tw-app/window/file_drop/action.hpp"

#include <gio/gio.h>

#include <atomic>
#include <charconv>
#include <memory>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_drop/item_drag.hpp"
#include "tw-app/window/file_drop/place_split.hpp"
#include "tw-app/window/file_drop/targets.hpp"
#include "tw-app/menu_item/menu_item.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/quiet_tooltips.hpp"
#include "tw-app/window/wiring/drop_targets.hpp"
#include "tw-app/window/actions/window_action.hpp"
#include "tw-core/archive/copy_out/copy_out.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/base/main_context.hpp"
#include "tw-core/base/saturate.hpp"
#include "tw-core/drives/mount_facts.hpp"
#include "tw-core/gio_node/item_node.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/recycle_bin/recycle_bin.hpp"

namespace tw {

namespace {

constexpr GdkDragAction kFourActions =
    GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK | GDK_ACTION_ASK);
// The limit holds for the whole program, since the counter is shared by all windows. A read stuck
// on a dead drive keeps its slot until its work returns, even though its caller was answered long
// before.
constexpr int kMostDriveReads = 4;
constexpr guint kDriveReadWaitMs = 2000;

bool offers(GdkDragAction actions, GdkDragAction one) { return (actions & one) != 0; }

// One asking drop, from start_drop_menu until a choice takes it or the closed menu forgets it.
// `shown` is set once the menu is put up, and `closing` covers the short time between the
// popover's closing and the idle callback that drops the request.
struct PendingDropMenu {
  std::uint64_t request = 0;
  std::vector<std::string> addresses;
  std::string destination;
  bool shown = false;
  bool closing = false;
};

// The window's drop caches (main thread only).
struct DropActionState {
  WeakObject<GdkDrop> seen_drop;
  // The actions the source offered when this drop was first seen. GdkDrop's current actions can
  // change during the drag, so the test whether another program allows copying uses this first
  // value.
  GdkDragAction first_seen{};
  // The default seat's keyboard, looked up once per drop: on X11 each seat lookup is a
  // round trip to the server, too much for every motion.
  WeakObject<GdkDevice> keyboard;
  // Its modifiers as last read, where a read is such a round trip too (X11): the keyboard tells
  // when they change, and the next motion reads them again. Null where every motion reads them.
  std::shared_ptr<std::optional<GdkModifierType>> modifiers;
  Connection modifiers_changed;
  // The dragged_generation() for which `roots` was worked out; another generation makes the cached
  // answer stale.
  std::uint64_t roots_generation = 0;
  std::optional<bool> roots;
  std::optional<PendingDropMenu> pending;
  // Raised before each use, so the first request is 1 and a later drop in the same window gets a
  // higher number than the earlier ones.
  std::uint64_t next_request = 0;
  TwMenuPopover* menu = nullptr;
};

constexpr const char* kStateKey = "tw-drop-action-state";

// Keeps the keyboard's modifiers between motions where reading them asks the X server.
void follow_modifiers(DropActionState& state, GdkDisplay* display, GdkDevice* keyboard) {
  // The previous drop's handler and cell go first, so that the early return below leaves
  // `modifiers` null, which means a fresh read at every motion.
  state.modifiers_changed.disconnect();
  state.modifiers.reset();
  // Looking the type up by name needs no X11 headers, and gives 0 where no X11 display type is
  // registered.
  static const GType x11_display = g_type_from_name("GdkX11Display");
  if (keyboard == nullptr || x11_display == 0 || !G_TYPE_CHECK_INSTANCE_TYPE(display, x11_display)) return;
  auto cell = std::make_shared<std::optional<GdkModifierType>>();
  // The handler only empties the cell and reads nothing itself, so several changes between two
  // motions cost one read. It shares ownership of the cell and so does not depend on where the
  // state lies.
  state.modifiers_changed =
      connect(keyboard, "notify::modifier-state", [cell](GdkDevice*, GParamSpec*) { cell->reset(); });
  state.modifiers = std::move(cell);
}

DropActionState& state_of(BrowserWindow& window) {
  // The state is made at first use and belongs to the window's widget, whose data destroy function
  // deletes it. A reference to it must therefore not outlive the window.
  auto* state = static_cast<DropActionState*>(g_object_get_data(G_OBJECT(window.widget()), kStateKey));
  if (state == nullptr) {
    state = new DropActionState;
    g_object_set_data_full(G_OBJECT(window.widget()), kStateKey, state,
                           +[](gpointer p) { delete static_cast<DropActionState*>(p); });
  }
  return *state;
}

std::string_view as_folder(std::string_view address) {
  if (address.size() > 1 && address.ends_with('/')) address.remove_suffix(1);
  return address;
}

bool all_are_drive_roots(BrowserWindow& window, const std::vector<std::string>& addresses) {
  // An empty list does not count as drive roots, otherwise a drag with no addresses would turn
  // into a link.
  return !addresses.empty() && destination_place_name(window, addresses).others.empty();
}

bool any_in_trash(const std::vector<std::string>& addresses) {
  for (const std::string& a : addresses)
    if (is_top_level_trash_item(a)) return true;
  return false;
}

bool any_archive_copy(const std::vector<std::string>& addresses) {
  for (const std::string& a : addresses)
    if (is_archive_copy(a)) return true;
  return false;
}

// GVfs can give a remote file a path through its FUSE mount, so a true here means that a path
// exists, not that the file lies on a local disk.
bool has_local_path(const std::string& address) {
  Ref<GFile> file = adopt(g_file_new_for_uri(address.c_str()));
  GLibPtr<char> path{g_file_get_path(file.get())};
  return path != nullptr;
}

// Atomic because the main thread takes slots while the worker threads give them back.
std::atomic<int> drive_reads{0};

bool take_drive_read_slot() {
  int running = drive_reads.load();
  // A failed exchange loads the current count into `running`, so the limit is tested again before
  // each new try. With three reads running, two callers at once cannot both get the last slot.
  while (running < kMostDriveReads)
    if (drive_reads.compare_exchange_weak(running, running + 1)) return true;
  return false;
}

// Shared by the timer and the worker's answer, whichever comes first. Both reach finish_wait on
// the main thread, so `finished` needs no lock and `done` runs once.
struct DriveReadWait {
  std::function<void(bool)> done;
  guint timeout = 0;
  bool finished = false;
};

void finish_wait(DriveReadWait& wait, bool answered) {
  if (wait.finished) return;
  wait.finished = true;
  // Removing the source also frees the timer's own reference to the wait, so the caller must hold
  // another one, as the job does. When the timer itself calls, it has zeroed `timeout` before,
  // because its source ends by its return value.
  if (wait.timeout != 0) g_source_remove(std::exchange(wait.timeout, 0));
  // Moved out first, so that the closure and what it captured are released when this returns, even
  // if a stuck worker still holds the wait.
  std::function<void(bool)> done = std::move(wait.done);
  done(answered);
}

struct DriveReadJob {
  std::function<void()> work;
  std::shared_ptr<DriveReadWait> wait;
};

// The core of `drive_read`: `done(true)` once `work` ended in time, else `done(false)`.
void run_drive_read(std::function<void()> work, std::function<void(bool)> done) {
  // With four reads already running, a fifth is refused at once: `done(false)` runs before this
  // function returns, so callers must be ready for an answer inside the call.
  if (!take_drive_read_slot()) return done(false);
  auto wait = std::make_shared<DriveReadWait>();
  wait->done = std::move(done);
  wait->timeout = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kDriveReadWaitMs,
      [](gpointer data) -> gboolean {
        DriveReadWait& w = **static_cast<std::shared_ptr<DriveReadWait>*>(data);
        w.timeout = 0;
        finish_wait(w, false);
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<DriveReadWait>(wait),
      [](gpointer data) { delete static_cast<std::shared_ptr<DriveReadWait>*>(data); });
  // The thread is not joined or cancelled. After a timeout the work runs on, which is why it must
  // own all it uses; its late answer then finds the wait finished and is ignored.
  GThread* thread = g_thread_new("drive-read", [](gpointer data) -> gpointer {
    std::unique_ptr<DriveReadJob> job(static_cast<DriveReadJob*>(data));
    job->work();
    // The answer and the job's release both run on the main thread: the work's captures and
    // the wait's closures may hold the last reference to a window, whose teardown must not run
    // here (an invoke would run them here whenever the main thread is between iterations).
    post_to_context(nullptr, [job = std::move(job)] { finish_wait(*job->wait, true); });
    drive_reads.fetch_sub(1);
    return nullptr;
  }, new DriveReadJob{std::move(work), std::move(wait)});
  g_thread_unref(thread);
}

template <typename T>
void drive_read_value(std::function<T()> work, T fallback, std::function<void(T)> done) {
  // The worker writes into this shared value, and the main thread reads it only when told that the
  // work ended. After a timeout or a refusal the separate `fallback` is passed instead, because
  // the worker may still be writing here.
  auto answer = std::make_shared<T>(fallback);
  run_drive_read([answer, work = std::move(work)] { *answer = work(); },
                 [answer, fallback, done = std::move(done)](bool answered) { done(answered ? *answer : fallback); });
}

// Links are not followed, so a dragged symbolic link is judged itself and not by its target.
Ref<GFileInfo> query_nofollow(const std::string& address, const char* attributes) {
  Ref<GFile> file = adopt(g_file_new_for_uri(address.c_str()));
  return adopt(g_file_query_info(file.get(), attributes, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr));
}

// One item that cannot be queried makes the whole list undeletable, while a file system that does
// not report the attribute is taken to allow deleting. An empty list gives true.
bool items_deletable(const std::vector<std::string>& addresses) {
  for (const std::string& a : addresses) {
    Ref<GFileInfo> info = query_nofollow(a, G_FILE_ATTRIBUTE_ACCESS_CAN_DELETE);
    if (!info) return false;
    if (g_file_info_has_attribute(info.get(), G_FILE_ATTRIBUTE_ACCESS_CAN_DELETE) &&
        !g_file_info_get_attribute_boolean(info.get(), G_FILE_ATTRIBUTE_ACCESS_CAN_DELETE))
      return false;
  }
  return true;
}

// Splits a menu row's target at its last colon: "copy:12" gives "copy" and 12. "copy", "copy:",
// "copy:12x" and a number too large for 64 bits all give nothing.
std::optional<std::pair<std::string_view, std::uint64_t>> parse_choice(std::string_view target) {
  const std::size_t colon = target.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::uint64_t request = 0;
  const std::string_view digits = target.substr(colon + 1);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), request);
  if (error != std::errc{} || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  return std::pair{target.substr(0, colon), request};
}

}  // namespace

DropActionCode choose_drop_action(const DropFacts& facts) {
  // Lock keys and mouse buttons are masked off because the tests below compare for equality. Shift
  // alone may move, but Shift with Control equals none of the tested values and ends as a copy.
  const GdkModifierType mods = GdkModifierType(facts.modifiers & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK));
  DropActionCode code = DropActionCode::Refuse;
  if (facts.local && facts.own_secondary) {
    // The program's own secondary-button drag asks, whatever the modifiers and the offered actions
    // are.
    code = DropActionCode::AskLocal;
  } else if (!facts.local && !offers(facts.first_seen, GDK_ACTION_COPY)) {
    return DropActionCode::Refuse;
  } else if (offers(facts.current, GDK_ACTION_COPY)) {
    // A source that does not offer moving never has its items moved away; a view's items offer
    // copy alone to a plain drag and are still moved by default.
    const bool may_move = offers(facts.current, GDK_ACTION_MOVE) || facts.view_items;
    if (!facts.local) code = DropActionCode::Copy;
    else if (mods == GDK_ALT_MASK) code = DropActionCode::Link;
    else if (mods == 0 && may_move) code = DropActionCode::ByDefault;
    else if (mods == GDK_SHIFT_MASK && may_move) code = DropActionCode::Move;
    else code = DropActionCode::Copy;
  } else if (offers(facts.current, GDK_ACTION_MOVE)) {
    // From here on copying is not offered at the moment, so the remaining actions are tried in the
    // order move, link, ask, and the modifiers matter only for ask.
    code = DropActionCode::Move;
  } else if (offers(facts.current, GDK_ACTION_LINK)) {
    code = DropActionCode::Link;
  } else if (offers(facts.current, GDK_ACTION_ASK)) {
    if (facts.local && mods == GDK_ALT_MASK) code = DropActionCode::Link;
    else code = facts.local ? DropActionCode::AskLocal : DropActionCode::AskExternal;
  } else {
    return DropActionCode::Refuse;
  }
  // Drives dragged about become shortcuts, whatever the modifiers say; only the menu stays.
  if (facts.local && code != DropActionCode::AskLocal && facts.drive_roots) code = DropActionCode::Link;
  return code;
}

bool dragged_items_are_drive_roots(BrowserWindow& window) {
  DropActionState& state = state_of(window);
  // Asked at each motion of an item drag, so the answer is kept until the dragged items change.
  if (state.roots && state.roots_generation == dragged_generation()) return *state.roots;
  state.roots = all_are_drive_roots(window, dragged_uris());
  state.roots_generation = dragged_generation();
  return *state.roots;
}

DropActionCode choose_drop_action(BrowserWindow& window, GdkDrop* drop) {
  DropActionState& state = state_of(window);
  // The weak handle gives null once the old drop is freed, so a new drop that happens to get the
  // same memory address is still seen as new.
  if (state.seen_drop.lock().get() != drop) {
    state.seen_drop = WeakObject<GdkDrop>(drop);
    state.first_seen = GdkDragAction(gdk_drop_get_actions(drop) & kFourActions);
    GdkDisplay* display = gdk_drop_get_display(drop);
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* keyboard = seat != nullptr ? gdk_seat_get_keyboard(seat) : nullptr;
    state.keyboard = WeakObject<GdkDevice>(keyboard);
    follow_modifiers(state, display, keyboard);
  }
  DropFacts facts;
  // GDK returns a drag here only when it was started in this same program, which is what makes a
  // drop local.
  facts.local = gdk_drop_get_drag(drop) != nullptr;
  facts.own_secondary = facts.local && is_own_secondary_drag(drop);
  facts.first_seen = state.first_seen;
  facts.current = gdk_drop_get_actions(drop);
  const Ref<GdkDevice> keyboard = state.keyboard.lock();
  // Without a keyboard the drop is treated as made with no modifier held. Otherwise a null cell
  // means reading now, a filled cell is used as it stands, and an empty one is read and filled.
  if (!keyboard) facts.modifiers = GdkModifierType(0);
  else if (!state.modifiers) facts.modifiers = gdk_device_get_modifier_state(keyboard.get());
  else facts.modifiers = state.modifiers->has_value() ? **state.modifiers
                                                       : state.modifiers->emplace(gdk_device_get_modifier_state(keyboard.get()));
  // The checks run from left to right, so the drive lookup is reached only for a local drag of
  // items.
  facts.drive_roots = facts.local && item_drag_under_way() && dragged_items_are_drive_roots(window);
  facts.view_items = facts.local && is_own_view_drag(drop);
  return choose_drop_action(facts);
}

// What the source is told during the drag, which need not be what happens in the end: ByDefault is
// answered as a copy though the drop may turn into a move. If the wanted action is not offered,
// copy, link and ask are tried in turn. Move is not among these substitutes, so a source hears of
// a move only when the code is Move.
GdkDragAction answered_drag_action(DropActionCode code, GdkDragAction offered) {
  GdkDragAction wanted{};
  switch (code) {
    case DropActionCode::Refuse: return GdkDragAction(0);
    case DropActionCode::AskLocal:
    case DropActionCode::AskExternal: wanted = GDK_ACTION_ASK; break;
    case DropActionCode::Copy:
    case DropActionCode::ByDefault: wanted = GDK_ACTION_COPY; break;
    case DropActionCode::Move: wanted = GDK_ACTION_MOVE; break;
    case DropActionCode::Link: wanted = GDK_ACTION_LINK; break;
  }
  if (offers(offered, wanted)) return wanted;
  for (GdkDragAction each : {GDK_ACTION_COPY, GDK_ACTION_LINK, GDK_ACTION_ASK})
    if (offers(offered, each)) return each;
  return GdkDragAction(0);
}

// Only the three settled codes have an action. Refuse, ByDefault and the two asking codes give 0.
GdkDragAction drop_code_action(DropActionCode code) {
  switch (code) {
    case DropActionCode::Copy: return GDK_ACTION_COPY;
    case DropActionCode::Move: return GDK_ACTION_MOVE;
    case DropActionCode::Link: return GDK_ACTION_LINK;
    default: return GdkDragAction(0);
  }
}

// `work` runs on a worker thread and must not touch widgets; `done` runs on the calling side, with
// `fallback` if the read was refused or took too long.
void drive_read(std::function<bool()> work, bool fallback, std::function<void(bool)> done) {
  drive_read_value<bool>(std::move(work), fallback, std::move(done));
}

int drive_reads_running() { return drive_reads.load(); }

// Queries the disk, so callers run it on a worker. Each item must be local and on the
// destination's device: with the target on device 5, items on 5 and 5 pass, items on 5 and 6 do
// not. An equal device with two known but different mount ids still fails, and an empty list or an
// unreadable identity gives false.
bool same_device_test(const std::vector<std::string>& addresses, const std::string& destination) {
  // The runtime folder is where GVfs keeps its FUSE mounts: nothing there counts as local.
  const char* runtime = g_get_user_runtime_dir();
  const std::optional<LocationIdentity> target = dropped_uri_identity(destination, runtime, true);
  if (!target || addresses.empty() || target->remote) return false;
  for (const std::string& a : addresses) {
    const std::optional<LocationIdentity> item = dropped_uri_identity(a, runtime, false);
    if (!item || item->remote || item->layered || item->device != target->device) return false;
    if (item->mount_id && target->mount_id && *item->mount_id != *target->mount_id) return false;
  }
  return true;
}

// Both sides are built from paths before they are compared. The prefix test goes by whole path
// components, and the copies folder itself does not count as inside.
bool is_archive_copy(const std::string& address) {
  Ref<GFile> file = adopt(g_file_new_for_uri(address.c_str()));
  GLibPtr<char> path{g_file_get_path(file.get())};
  if (path == nullptr) return false;
  Ref<GFile> folder = adopt(g_file_new_for_path(zip_copies_dir().c_str()));
  Ref<GFile> local = adopt(g_file_new_for_path(path.get()));
  return g_file_has_prefix(local.get(), folder.get());
}

// A settled code, and items from the trash or an opened archive, get `done` before this returns.
// Otherwise it comes after a disk read, and not at all if the window has gone by then.
void default_drop_action(BrowserWindow& window, DropActionCode code, std::vector<std::string> addresses,
                         std::string destination, std::function<void(BrowserWindow&, DropActionCode)> done) {
  if (code != DropActionCode::ByDefault) return done(window, code);
  if (any_archive_copy(addresses) || any_in_trash(addresses)) return done(window, DropActionCode::Copy);
  WeakObject<TwBrowserWindow> weak(window.widget());
  drive_read(
      [addresses = std::move(addresses), destination = std::move(destination)] {
        return same_device_test(addresses, destination);
      },
      false,
      [weak, done = std::move(done)](bool same) {
        Ref<TwBrowserWindow> alive = weak.lock();
        if (!alive) return g_debug("Failed to upgrade `window`");
        done(BrowserWindow::of(alive.get()), same ? DropActionCode::Move : DropActionCode::Copy);
      });
}

// A destination without a path cannot hold links. An unreadable file system type is passed on as
// none, and filesystem_allows_links decides that case.
bool link_capable_destination(const std::string& destination) {
  Ref<GFile> file = adopt(g_file_new_for_uri(destination.c_str()));
  GLibPtr<char> path{g_file_get_path(file.get())};
  if (path == nullptr) return false;
  Ref<GFileInfo> info =
      adopt(g_file_query_filesystem_info(file.get(), G_FILE_ATTRIBUTE_FILESYSTEM_TYPE, nullptr, nullptr));
  const char* type = info ? g_file_info_get_attribute_string(info.get(), G_FILE_ATTRIBUTE_FILESYSTEM_TYPE) : nullptr;
  return filesystem_allows_links(type != nullptr ? std::optional<std::string_view>(type) : std::nullopt);
}

DropMenuChoices drop_menu_choices(const std::vector<std::string>& addresses, const std::string& destination,
                                  bool external) {
  // The braces hold whether copy, move and link are listed, then the preferred row. Anything from
  // the trash among the items leaves moving as the only choice.
  if (any_in_trash(addresses)) return {false, true, false, DropActionCode::Move};
  bool all_inside = !addresses.empty();
  for (const std::string& a : addresses) {
    const std::optional<std::string> parent = parent_location(a);
    // One item from another folder, or without a parent, is enough to make this false for the
    // whole list.
    all_inside = all_inside && parent && as_folder(*parent) == as_folder(destination);
  }
  bool all_local = true;
  for (const std::string& a : addresses) all_local = all_local && has_local_path(a);
  // Dropping items into the folder they are already in leaves out the move. ByDefault matches no
  // row, so no row is bold.
  if (all_inside) {
    if (any_archive_copy(addresses) || !link_capable_destination(destination) || !all_local)
      return {true, false, false, DropActionCode::ByDefault};
    return {true, false, true, DropActionCode::ByDefault};
  }
  if (any_archive_copy(addresses)) return {true, false, false, DropActionCode::Copy};
  const bool deletable = items_deletable(addresses);
  const bool link = link_capable_destination(destination) && all_local;
  // The device test comes last because it reads the disk, and is skipped when the first two
  // already decide. Deletable items from another program still get a Move row, but Copy is the
  // bold one.
  const bool move_first = deletable && !external && same_device_test(addresses, destination);
  return {true, deletable, link, move_first ? DropActionCode::Move : DropActionCode::Copy};
}

std::vector<MenuItem> drop_action_menu(const DropMenuChoices& choices, std::uint64_t request) {
  std::vector<MenuItem> items;
  auto add = [&](const char* label, const char* verb, DropActionCode code) {
    MenuItem item = MenuItem::create(translate(label), "", WindowAction::DropChoice);
    // For request 7 the rows carry "copy:7", "move:7" and so on, which parse_choice takes apart
    // again when a row is chosen.
    const std::string target = std::string(verb) + ":" + std::to_string(request);
    item.target = MenuItem::make_parameter(g_variant_new_string(target.c_str()));
    item.bold = choices.preferred == code;
    items.push_back(std::move(item));
  };
  if (choices.copy) add("Copy here", "copy", DropActionCode::Copy);
  if (choices.move) add("Move here", "move", DropActionCode::Move);
  if (choices.link) add("Create shortcuts here", "link", DropActionCode::Link);
  items.push_back(MenuItem::make_separator());
  add("Cancel", "cancel", DropActionCode::Refuse);
  return items;
}

TwMenuPopover* drop_menu_popover(BrowserWindow& window) { return state_of(window).menu; }

void start_drop_menu(BrowserWindow& window, std::vector<std::string> addresses, std::string destination,
                     DropActionCode code) {
  // Worked out here and passed on as a plain bool, since it needs the window, which the worker
  // thread must not use.
  const bool roots = all_are_drive_roots(window, addresses);
  const bool external = code == DropActionCode::AskExternal;
  DropActionState& state = state_of(window);
  const std::uint64_t request = ++state.next_request;
  // Replaces any earlier request, whose late answer then fails the number test below. `shown`
  // starts false, so drop_choice accepts nothing until the menu is up.
  state.pending = PendingDropMenu{request, addresses, destination};
  QuietTooltips::release(GTK_WINDOW(window.widget()), QuietReason::DropMenu, true);
  // The menu for a drive that does not answer in time: a lone copy row, or a lone move row for
  // items from the trash, besides Cancel.
  const DropMenuChoices fallback = any_in_trash(addresses) ? DropMenuChoices{false, true, false, DropActionCode::Move}
                                                           : DropMenuChoices{true, false, false, DropActionCode::Copy};
  WeakObject<TwBrowserWindow> weak(window.widget());
  drive_read_value<DropMenuChoices>(
      [roots, external, addresses, destination] {
        // Drives can only be linked to. Where the destination allows no links, Cancel is the only
        // row left.
        if (roots) return DropMenuChoices{false, false, link_capable_destination(destination), DropActionCode::Link};
        return drop_menu_choices(addresses, destination, external);
      },
      fallback,
      [weak, request](DropMenuChoices choices) {
        Ref<TwBrowserWindow> alive = weak.lock();
        if (!alive) return g_debug("Failed to upgrade `window`");
        BrowserWindow& w = BrowserWindow::of(alive.get());
        DropActionState& s = state_of(w);
        // A later asking drop took the menu over.
        if (!s.pending || s.pending->request != request) return;
        show_drop_menu(w, choices);
      });
}

namespace {

// The menu went away: the request goes too once the choice that closed it (if any) has run.
void on_drop_menu_closed(BrowserWindow& window) {
  DropActionState& state = state_of(window);
  QuietTooltips::release(GTK_WINDOW(window.widget()), QuietReason::DropMenu, false);
  // drop_choice takes the request out before it closes the menu, so nothing is left to forget
  // then. If the popover closes before the chosen row's action runs, the request stays for that
  // action until the idle callback.
  if (!state.pending) return;
  state.pending->closing = true;
  struct Forget {
    WeakObject<TwBrowserWindow> window;
    std::uint64_t request;
  };
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer data) -> gboolean {
    auto* forget = static_cast<Forget*>(data);
    if (Ref<TwBrowserWindow> alive = forget->window.lock()) {
      DropActionState& s = state_of(BrowserWindow::of(alive.get()));
      // The number is compared because a new asking drop may have taken the place in the meantime,
      // and its request must stay.
      if (s.pending && s.pending->request == forget->request) s.pending.reset();
    }
    return G_SOURCE_REMOVE;
  }, new Forget{WeakObject<TwBrowserWindow>(window.widget()), state.pending->request},
     [](gpointer data) { delete static_cast<Forget*>(data); });
}

}  // namespace

void show_drop_menu(BrowserWindow& window, const DropMenuChoices& choices) {
  DropActionState& state = state_of(window);
  if (!state.pending) return;
  // The popover is built once per window and used again for later drops, with only its rows
  // replaced.
  if (state.menu == nullptr) {
    GtkWidget* parent = active_pane_widget(window);
    if (parent == nullptr) return;
    state.menu = MenuPopover::create();
    gtk_popover_set_offset(GTK_POPOVER(state.menu), 0, 0);
    gtk_widget_set_parent(GTK_WIDGET(state.menu), parent);
    WeakObject<TwBrowserWindow> weak(window.widget());
    // The handler must last as long as the menu, so the connection object is released instead of
    // being kept. It holds the window weakly, so the menu does not keep the window alive.
    connect(state.menu, "closed", [weak](GtkPopover*) {
      Ref<TwBrowserWindow> alive = weak.lock();
      if (!alive) return g_debug("Failed to upgrade `window`");
      on_drop_menu_closed(BrowserWindow::of(alive.get()));
    }).release();
  }
  MenuPopover::of(state.menu).set_items(drop_action_menu(choices, state.pending->request));
  const auto [x, y] = last_drop_point(window);
  // Set before the popup, so that a choice is accepted as soon as the menu can be used, and a
  // `closing` left from an earlier closing does not count.
  state.pending->shown = true;
  state.pending->closing = false;
  MenuPopover::of(state.menu).popup_at_rect(GdkRectangle{saturated_int(x), saturated_int(y), 1, 1}, false);
}

void drop_choice(BrowserWindow& window, const std::string& target) {
  DropActionState& state = state_of(window);
  const auto choice = parse_choice(target);
  // Only the shown menu's own rows choose: a late or foreign activation moves nothing.
  if (!choice || !state.pending || state.pending->request != choice->second || !state.pending->shown) return;
  const bool showing = state.menu != nullptr && gtk_widget_get_visible(GTK_WIDGET(state.menu));
  // A menu no longer visible still passes while `closing` is set, because a popover may close
  // before the action of the clicked row arrives.
  if (!showing && !state.pending->closing) return;
  // The request is taken out before the popdown, whose "closed" handler would otherwise mark it
  // and queue its removal. Taking it out also makes a second activation of the same row find
  // nothing.
  PendingDropMenu request = std::move(*state.pending);
  state.pending.reset();
  if (showing) gtk_popover_popdown(GTK_POPOVER(state.menu));
  const std::string_view verb = choice->first;
  // "cancel" and any unknown verb become Refuse, which ends below with the menu closed and the
  // request gone but nothing dropped.
  const DropActionCode code = verb == "copy"   ? DropActionCode::Copy
                              : verb == "move" ? DropActionCode::Move
                              : verb == "link" ? DropActionCode::Link
                                               : DropActionCode::Refuse;
  if (code == DropActionCode::Refuse) return;
  perform_drop(window, std::move(request.addresses), destination_of_address(request.destination), code);
}

}  // namespace tw
