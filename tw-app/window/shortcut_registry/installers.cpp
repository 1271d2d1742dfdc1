/*
 * Turns key texts into GTK shortcuts and replaces the installed ones when the keys change. The
 * window's fixed sets are merged from tables and added to a controller directly, while single
 * commands are also recorded in a per-thread list with a function that gives their current keys.
 * Registering a record hands the refresh function to the shortcut registry, and a refresh swaps
 * the shortcuts of each live record. The same list lets a key press be offered to the widgets
 * nearest the focus. Walks over the list hold a Borrow, so nothing called during one may register
 * or refresh.
 */
#include "tw-app/window/shortcut_registry/installers.hpp"

#include <algorithm>

#include <deque>
#include <utility>

#include "tw-app/dialog/keys.hpp"
#include "tw-app/window/input/window_bindings.hpp"
#include "tw-app/startup_trace/crash_log.hpp"

namespace tw {

namespace {

struct InstallationList {
  // A deque: growing never copies the records, whose weak references are costly to copy.
  std::deque<ShortcutInstallation> records;
  bool borrowed = false;
};

// Created on first use and separate for each thread: a call from another thread would find an
// empty list of its own, not the main thread's records.
InstallationList& installations() {
  thread_local InstallationList list;
  return list;
}

// Marks the list as in use for one operation; re-entry is a program fault.
class Borrow {
 public:
  Borrow() : list_(installations()) {
    // A nested registration could add or erase records under a running loop and invalidate its
    // iterators, so it is reported at once.
    if (list_.borrowed) program_fault("the shortcut installation list is already in use");
    list_.borrowed = true;
  }
  ~Borrow() { list_.borrowed = false; }
  Borrow(const Borrow&) = delete;
  Borrow& operator=(const Borrow&) = delete;
  std::deque<ShortcutInstallation>& records() { return list_.records; }

 private:
  InstallationList& list_;
};

// The controller owns its shortcuts; weak references let the list find them later without keeping
// removed ones alive.
std::vector<WeakObject<GtkShortcut>> weak_list(const std::vector<GtkShortcut*>& shortcuts) {
  std::vector<WeakObject<GtkShortcut>> out;
  out.reserve(shortcuts.size());
  for (GtkShortcut* shortcut : shortcuts) out.emplace_back(shortcut);
  return out;
}

std::optional<std::pair<guint, GdkModifierType>> parse(const std::string& text) {
  guint key = 0;
  GdkModifierType mods{};
  if (!gtk_accelerator_parse(text.c_str(), &key, &mods)) return std::nullopt;
  return std::pair{key, mods};
}

}  // namespace

// The expand flag affects custom keys alone; keys from the table are passed on as written.
std::vector<MergedRecord<WindowTarget>> install_window_accels(
    std::span<const WindowShortcutRow> rows, bool expand) {
  return merge_custom_keys(
      rows, expand, [](const WindowShortcutRow& row) { return command_name(row.target); },
      [](const WindowShortcutRow& row) { return row.target; });
}

// Rows carry the bare action id, but custom keys are stored under the full name, so "rename" is
// looked up as "win.rename". The target stays bare, and users of the records add the prefix again.
std::vector<MergedRecord<std::string_view>> install_action_list(
    std::span<const ActionShortcutRow> rows, bool expand) {
  return merge_custom_keys(
      rows, expand, [](const ActionShortcutRow& row) { return "win." + std::string(row.action); },
      [](const ActionShortcutRow& row) { return row.action; });
}

std::vector<MergedRecord<std::uint8_t>> install_selection_accels(bool expand) {
  return merge_custom_keys(
      selection_shortcut_pair(), expand,
      [](const PairShortcutRow& row) { return std::string(row.name); },
      [](const PairShortcutRow& row) { return row.which; });
}

std::vector<MergedRecord<std::string_view>> install_history_accels(bool expand) {
  return install_action_list(history_shortcut_table(), expand);
}

std::vector<MergedRecord<std::uint8_t>> install_region_accels(bool expand) {
  return merge_custom_keys(
      region_shortcut_pair(), expand,
      [](const PairShortcutRow& row) { return std::string(row.name); },
      [](const PairShortcutRow& row) { return row.which; });
}

void install_region_keys(GtkShortcutController* controller) {
  for (const auto& record : install_region_accels(true)) {
    // A text with "|" parses into one alternative trigger, so all keys of a record share a single
    // shortcut.
    GtkShortcutTrigger* trigger = gtk_shortcut_trigger_parse_string(record.accels.c_str());
    if (trigger == nullptr) continue;
    // gtk_shortcut_new takes over the trigger and the action, and the controller takes over the
    // shortcut, so nothing is released here.
    gtk_shortcut_controller_add_shortcut(
        controller, gtk_shortcut_new(trigger, focus_region_shortcut_action(record.target == 1)));
  }
}

namespace {

// The action is stored by name and resolved when the key is pressed, so it need not exist yet when
// the shortcut is added.
void add_joined(GtkShortcutController* controller, const std::string& accels,
                const std::string& action) {
  GtkShortcutTrigger* trigger = gtk_shortcut_trigger_parse_string(accels.c_str());
  if (trigger == nullptr) return;
  gtk_shortcut_controller_add_shortcut(controller,
                                       gtk_shortcut_new(trigger, gtk_named_action_new(action.c_str())));
}

}  // namespace

void install_selection_keys(GtkShortcutController* controller) {
  for (const auto& record : install_selection_accels(true))
    add_joined(controller, record.accels, record.target == 0 ? "win.select-all" : "win.select-none");
}

void install_history_keys(GtkShortcutController* controller) {
  for (const auto& record : install_history_accels(true))
    add_joined(controller, record.accels, "win." + std::string(record.target));
}

// The state is set on the list widgets themselves and covers just the current focus chain, which
// is why it is renewed before each key. Without a focused widget the loop does nothing.
void update_list_selection_keys(GtkWindow* window) {
  const bool free = text_selection_keys_free();
  for (GtkWidget* w = gtk_window_get_focus(window); w != nullptr; w = gtk_widget_get_parent(w)) {
    if (!GTK_IS_LIST_BASE(w)) continue;
    gtk_widget_action_set_enabled(w, "list.select-all", free);
    gtk_widget_action_set_enabled(w, "list.unselect-all", free);
  }
}

std::vector<GtkShortcut*> add_accel_shortcuts(GtkShortcutController* controller,
                                              GtkShortcutAction* action,
                                              std::span<const std::string> accels) {
  std::vector<GtkShortcut*> added;
  for (const std::string& text : accels) {
    GtkShortcutTrigger* trigger = gtk_shortcut_trigger_parse_string(text.c_str());
    if (trigger == nullptr) continue;
    // gtk_shortcut_new consumes a reference to the action, so each shortcut is given its own and
    // the caller keeps the one it had.
    GtkShortcut* shortcut = gtk_shortcut_new(trigger, GTK_SHORTCUT_ACTION(g_object_ref(action)));
    gtk_shortcut_controller_add_shortcut(controller, shortcut);
    // The returned pointers are borrowed from the controller and are valid while it holds the
    // shortcuts.
    added.push_back(shortcut);
  }
  return added;
}

namespace {

// Set when a registered controller goes: only then does a registration walk the list to drop the
// dead records (every window registers many, and each look is a weak-reference lock).
thread_local bool g_dead_installations = false;

// Sets a flag and leaves the list alone, because a controller can go while the list is borrowed;
// the erasing waits for the next registration.
void note_dead_installation(gpointer, GObject*) { g_dead_installations = true; }

}  // namespace

void register_installation(ShortcutInstallation installation) {
  ShortcutRegistry::set_installations_refresh(refresh_installations);
  Borrow borrow;
  auto& records = borrow.records();
  // The flag is cleared before the walk. Records whose controller is alive stay, even if they have
  // no shortcuts at the moment.
  if (std::exchange(g_dead_installations, false))
    std::erase_if(records, [](const ShortcutInstallation& record) { return !record.controller.lock(); });
  // A controller that is already gone will send no notice, so the flag is set by hand and the next
  // registration drops this record.
  if (Ref<GtkShortcutController> controller = installation.controller.lock())
    g_object_weak_ref(G_OBJECT(controller.get()), note_dead_installation, nullptr);
  else
    g_dead_installations = true;
  records.push_back(std::move(installation));
}

// An empty rebuild function installs no keys but still leaves a record. The function is called
// before it is moved into that record.
void install_refreshable(GtkShortcutController* controller, GtkShortcutAction* action,
                         AccelRebuild rebuild) {
  AccelList accels = rebuild ? rebuild() : AccelList{};
  ShortcutInstallation record;
  record.controller = WeakObject<GtkShortcutController>(controller);
  record.shortcuts = weak_list(add_accel_shortcuts(controller, action, accels));
  // The record holds the action strongly, since a refresh may need it long after the shortcuts
  // that used it have been removed.
  record.action = share(action);
  record.rebuild = std::move(rebuild);
  register_installation(std::move(record));
}

// Does not take a Borrow, so it can be called while another operation is using the list.
std::size_t registered_installations() { return installations().records.size(); }

// Works in two stages: matches are collected while the list is borrowed, and actions run after the
// borrow has ended. An action may open a window that registers installations, which would be a
// program fault during the walk.
bool run_focused_installation(GtkWidget* top, GdkEvent* event) {
  if (top == nullptr || event == nullptr || !GTK_IS_ROOT(top)) return false;
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(top));
  if (focus == nullptr) return false;
  // Strong references keep the widget and the shortcut alive while earlier matches are being
  // activated.
  struct Match {
    int depth;
    Ref<GtkWidget> owner;
    Ref<GtkShortcut> shortcut;
  };
  std::vector<Match> matches;
  {
    Borrow borrow;
    for (const ShortcutInstallation& record : borrow.records()) {
      Ref<GtkShortcutController> controller = record.controller.lock();
      if (!controller) continue;
      GtkWidget* owner = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller.get()));
      // Installations on the top widget itself are passed over, as are those on insensitive or
      // unmapped widgets.
      if (owner == nullptr || owner == top || !gtk_widget_is_sensitive(owner) || !gtk_widget_get_mapped(owner)) continue;
      // Counts the steps from the focus up to the owner: 0 for the focused widget, 1 for its
      // parent. If the climb runs out of parents, the owner is not on the focus chain and the
      // record is skipped.
      int depth = 0;
      GtkWidget* step = focus;
      while (step != nullptr && step != owner) {
        step = gtk_widget_get_parent(step);
        ++depth;
      }
      if (step == nullptr) continue;
      for (const auto& weak : record.shortcuts)
        if (Ref<GtkShortcut> shortcut = weak.lock())
          if (gtk_shortcut_trigger_trigger(gtk_shortcut_get_trigger(shortcut.get()), event, FALSE) == GDK_KEY_MATCH_EXACT)
            matches.push_back({depth, share(owner), std::move(shortcut)});
    }
  }
  // The widget nearest the focus answers first, as its own controller would in the bubble phase.
  std::ranges::stable_sort(matches, {}, &Match::depth);
  // An action that declines the key passes it on to the next match. Matches of equal depth keep
  // the order of registration, because the sort is stable.
  for (const Match& match : matches)
    if (gtk_shortcut_action_activate(gtk_shortcut_get_action(match.shortcut.get()), GTK_SHORTCUT_ACTION_EXCLUSIVE,
                                     match.owner.get(), gtk_shortcut_get_arguments(match.shortcut.get())))
      return true;
  return false;
}

// Old shortcuts are removed before the new ones are added, or a replaced key would go on working.
// The rebuild functions run while the list is borrowed, so they must not register or refresh
// installations.
void refresh_installations() {
  Borrow borrow;
  for (ShortcutInstallation& record : borrow.records()) {
    Ref<GtkShortcutController> controller = record.controller.lock();
    if (!controller) continue;  // pruned by the next registration
    for (const auto& weak : record.shortcuts)
      if (Ref<GtkShortcut> shortcut = weak.lock())
        gtk_shortcut_controller_remove_shortcut(controller.get(), shortcut.get());
    AccelList accels = record.rebuild ? record.rebuild() : AccelList{};
    record.shortcuts =
        weak_list(add_accel_shortcuts(controller.get(), record.action.get(), accels));
  }
}

// The names are indexed by the command's numeric value, so their order has to match the
// enumeration. The array is static and outlives this call, as the returned function needs.
AccelRebuild text_size_rebuild(TextSizeCommand command) {
  static constexpr const char* kNames[] = {"win.text-larger", "win.text-smaller", "win.text-reset"};
  return [command] {
    return ShortcutRegistry::accels_for_command(command, kNames[static_cast<int>(command)]);
  };
}

AccelRebuild picker_quit_rebuild() {
  return [] {
    // A custom entry counts even if it lists no keys: the default is used just when there is no
    // entry at all.
    if (auto custom = ShortcutRegistry::lookup("app.quit")) return expand_accelerators(*custom);
    const std::string quit = "<Primary>q";
    return extras_filtered(std::span(&quit, 1));
  };
}

// Keeps its own copies of the name and the defaults, and asks the registry anew on every call, so
// a refresh picks up changed keys.
AccelRebuild command_rebuild(std::string name, AccelList defaults) {
  return [name = std::move(name), defaults = std::move(defaults)] {
    return ShortcutRegistry::resolve_entry(name, defaults);
  };
}

void install_for_picker(GtkShortcutAction* quit, GtkShortcutController* controller) {
  install_refreshable(controller, quit, picker_quit_rebuild());
}

std::optional<std::string> view_mode_accels(ViewModeKind mode, std::size_t icon_size_index) {
  std::string_view name;
  switch (mode) {
    case ViewModeKind::Details: name = "details"; break;
    case ViewModeKind::Compact: name = "compact"; break;
    case ViewModeKind::Tiles: name = "tiles"; break;
    case ViewModeKind::Content: name = "content"; break;
    case ViewModeKind::Icons:
      // Four icon sizes have a view command of their own. Index 9 gives "win.view::large", while
      // an index between them, such as 8, gives no key.
      switch (icon_size_index) {
        case 13: name = "extra-large"; break;
        case 9: name = "large"; break;
        case 5: name = "medium"; break;
        case 0: name = "small"; break;
        default: return std::nullopt;
      }
      break;
  }
  const std::string command = "win.view::" + std::string(name);
  if (ShortcutRegistry::lookup(command)) return std::nullopt;
  // Gives the first key of the first row that has one; further alternatives in that row are not
  // reported.
  for (const AccelEntry& row : default_accel_table())
    if (row.action == command && !row.accels.empty()) return row.accels.front();
  return std::nullopt;
}

// A text that does not parse, lacks Shift or names something other than a digit adds nothing.
// "<Control><Shift>2" goes on to the lookup with digit 2, while "<Control>2" is skipped. The
// result holds the variants alone, without the original texts.
AccelList shifted_digit_variants(std::span<const std::string> accels) {
  AccelList out;
  GdkDisplay* display = gdk_display_get_default();
  for (const std::string& text : accels) {
    auto parsed = parse(text);
    if (!parsed || (parsed->second & GDK_SHIFT_MASK) == 0) continue;
    const gunichar ch = gdk_keyval_to_unicode(parsed->first);
    if (ch < '0' || ch > '9') continue;
    for (const std::string& name : shifted_digit_key_names(display, int(ch - '0'))) {
      const guint key = gdk_keyval_from_name(name.c_str());
      // GDK answers VoidSymbol for a key name it does not know, and such a name could never match
      // a key press.
      if (key == GDK_KEY_VoidSymbol) continue;
      // The modifiers are kept as parsed, Shift included. GTK allocates the text, so it is copied
      // into the list and then freed.
      char* accel = gtk_accelerator_name(key, parsed->second);
      out.emplace_back(accel);
      g_free(accel);
    }
  }
  return out;
}

}  // namespace tw
