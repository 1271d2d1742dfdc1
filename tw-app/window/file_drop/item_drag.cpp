/*
 * Turns a press on an item, or on the search information strip, into a GTK drag, and tells the
 * drop side what is being dragged. A source's "prepare" notes the button, checks that a drag may
 * start, and turns the selection into addresses, a size-checked payload and a content provider,
 * leaving a PendingItemDrag on the window. "drag-begin" then moves the button and view slots into
 * the thread's CurrentItemDrag, and begin_item_drag reads the pending drag for the marks, icon and
 * announcement. "drag-end" clears both records again, so the pending state belongs to one window
 * while the current state is shared by the windows of the thread.
 */
#include "tw-app/window/file_drop/item_drag.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "tw-app/folder_view/cells/cell_icon.hpp"
#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/gallery/gallery_canvas_widget.hpp"
#include "tw-app/window/announce.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_drop/archive_copies.hpp"
#include "tw-app/window/file_drop/drag_icon.hpp"
#include "tw-app/window/file_drop/drag_source.hpp"
#include "tw-app/window/file_drop/zip_drag_content.hpp"
#include "tw-app/window/folder_pane/click_mode.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/pane_input.hpp"
#include "tw-app/window/folder_pane/pointer_triggers.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/quiet_tooltips.hpp"
#include "tw-app/window/file_drop/drop_plan.hpp"
#include "tw-core/archive/copy_out/copy_out.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/typed/typed.hpp"
#include "tw-core/recycle_bin/recycle_bin.hpp"

namespace tw {

// The tests run from the cheapest exclusion to the finest: gallery, no pick, group heading, column
// titles, the free area beside cells, and last the item under the point. The order matters,
// because the final return takes whatever is left as background.
bool pointer_on_blank_space(BrowserWindow&, TwFolderPane* pane, GtkWidget* view, double x,
                              double y) {
  // The gallery's background is wherever no tile stands.
  if (is_gallery_canvas(view)) return !gallery_canvas::tile_at(TW_GALLERY_CANVAS(view), x, y);
  std::shared_ptr<CellOwners> owners = FolderPaneWidget::cell_owners(pane);
  if (!owners) return false;
  GtkWidget* picked = gtk_widget_pick(view, x, y, GTK_PICK_DEFAULT);
  // A null pick means the point lies outside the view, which must not count as background.
  if (picked == nullptr || heading_slot_at_widget(picked) != nullptr) return false;
  // The column titles are no background: a press there sorts, resizes or moves a column.
  for (GtkWidget* w = picked; w != nullptr && w != view; w = gtk_widget_get_parent(w))
    if (GtkWidget* parent = gtk_widget_get_parent(w);
        parent != nullptr && GTK_IS_COLUMN_VIEW(parent) && std::string_view(gtk_widget_get_css_name(w)) == "header")
      return false;
  // A row's free area (beside its cells) draws a band like the background does.
  if (owners->is_beside_cell_at(view, x, y)) return true;
  // A pick that belongs to an item is blank only past the end of its name; a pick that belongs to
  // none is the view's own background.
  if (owners->position_at_pick(view, picked).has_value())
    return point_past_name_end(view, *owners, FolderPane::of(pane).model(), x, y);
  return true;
}

CurrentItemDrag& current_item_drag() {
  // One record for each thread, made at first use. Callers get a reference, so what the drag
  // source writes is what the drop side reads.
  thread_local CurrentItemDrag drag;
  return drag;
}

DragButtonSlot& drag_button_slot() {
  thread_local DragButtonSlot slot = DragButtonSlot::Other;
  return slot;
}

void set_drag_button_slot(guint button) {
  // Buttons other than these two become Other, so a middle press never leaves an earlier Secondary
  // in the slot.
  drag_button_slot() = button == GDK_BUTTON_PRIMARY     ? DragButtonSlot::Primary
                       : button == GDK_BUTTON_SECONDARY ? DragButtonSlot::Secondary
                                                        : DragButtonSlot::Other;
}

bool is_own_secondary_drag(GdkDrop* drop) {
  // gdk_drop_get_drag gives null when the drag comes from another program, so such a drop is never
  // taken for our own.
  GdkDrag* drag = drop != nullptr ? gdk_drop_get_drag(drop) : nullptr;
  if (drag == nullptr) return false;
  Ref<GdkDrag> secondary = current_item_drag().secondary_drag.lock();
  return secondary && secondary.get() == drag;
}

bool& view_drag_slot() {
  thread_local bool slot = false;
  return slot;
}

bool is_own_view_drag(GdkDrop* drop) {
  GdkDrag* drag = drop != nullptr ? gdk_drop_get_drag(drop) : nullptr;
  // The weak reference is locked before the comparison: a drag that has ended gives an empty Ref
  // and cannot match a later drag allocated at the same address.
  Ref<GdkDrag> current = current_item_drag().drag.lock();
  return drag != nullptr && current && current.get() == drag && current_item_drag().of_view_items;
}

bool item_drag_under_way() { return bool(current_item_drag().drag.lock()); }

std::vector<std::string> dragged_uris() {
  const auto& uris = current_item_drag().dragged_uris;
  return {uris.begin(), uris.end()};
}

bool dragged_uris_contains(std::string_view address) {
  // The set is keyed by std::string and has no lookup by view, so a temporary string is built for
  // each question.
  return current_item_drag().dragged_uris.contains(std::string(address));
}

std::uint64_t dragged_generation() { return current_item_drag().generation; }

// Reads the addresses straight from the drag's content provider, without a transfer. A provider
// that cannot give DraggedItems makes the call fail, and the result stays empty (nullopt), which
// differs from a drag that carries an empty list.
std::optional<std::vector<std::string>> own_drag_items(GdkDrop* drop) {
  GdkDrag* drag = drop != nullptr ? gdk_drop_get_drag(drop) : nullptr;
  GdkContentProvider* content = drag != nullptr ? gdk_drag_get_content(drag) : nullptr;
  if (content == nullptr) return std::nullopt;
  GValue value = G_VALUE_INIT;
  g_value_init(&value, dragged_items_get_type());
  GError* error = nullptr;
  std::optional<std::vector<std::string>> out;
  if (gdk_content_provider_get_value(content, &value, &error)) out = dragged_items_of(&value);
  // The error is freed here because a failed read is an ordinary answer, not something to report.
  g_clear_error(&error);
  g_value_unset(&value);
  return out;
}

namespace {

// The set and its generation change together, so a reader that keeps results for one generation
// can tell when they are stale. The count also grows when the set is emptied at drag end.
void replace_dragged_uris(const std::vector<std::string>& uris) {
  CurrentItemDrag& current = current_item_drag();
  current.dragged_uris = std::unordered_set<std::string>(uris.begin(), uris.end());
  ++current.generation;
}

}  // namespace

// The optional hangs on the window's widget and is created at the first request, so it is deleted
// with the widget. The returned reference must not outlive that widget.
std::optional<PendingItemDrag>& pending_item_drag(BrowserWindow& window) {
  static constexpr const char* kKey = "tw-pending-item-drag";
  auto* pending = static_cast<std::optional<PendingItemDrag>*>(g_object_get_data(G_OBJECT(window.widget()), kKey));
  if (pending == nullptr) {
    pending = new std::optional<PendingItemDrag>;
    g_object_set_data_full(G_OBJECT(window.widget()), kKey, pending,
                           +[](gpointer p) { delete static_cast<std::optional<PendingItemDrag>*>(p); });
  }
  return *pending;
}

void begin_item_drag(BrowserWindow& window, GdkDrag* drag) {
  // Done even when nothing is pending; all that follows needs the pending payload.
  cancel_slow_click(window);
  std::optional<PendingItemDrag>& pending_drag = pending_item_drag(window);
  if (!pending_drag) return;
  cancel_type_to_select(window);
  // The release that ends a short drag opens nothing.
  suppress_clicks_for(window, kSuppressAfterDragBegin);
  // A reference into the pending drag, not a copy: the pending drag must not be replaced or reset
  // before the icon is made at the end of this function.
  const std::vector<std::string>& addresses = pending_drag->payload.addresses;
  replace_dragged_uris(addresses);
  current_item_drag().has_non_folder = pending_drag->has_non_folder;
  // Tooltips go quiet once the drag has really begun, and only while it lasts.
  g_idle_add_full(
      200,
      [](gpointer data) -> gboolean {
        // Both the window and its pending drag are checked again, since the drag may end before
        // the idle callback runs. Without that, tooltips would be silenced after end_item_drag had
        // already turned them back on.
        Ref<TwBrowserWindow> w = static_cast<WeakObject<TwBrowserWindow>*>(data)->lock();
        if (w && pending_item_drag(BrowserWindow::of(w.get()))) QuietTooltips::set_all_windows(true);
        return G_SOURCE_REMOVE;
      },
      new WeakObject<TwBrowserWindow>(window.widget()),
      [](gpointer data) { delete static_cast<WeakObject<TwBrowserWindow>*>(data); });
  if (TwFolderPane* active = active_pane(window))
    if (std::shared_ptr<CellOwners> owners = FolderPaneWidget::cell_owners(active))
      owners->set_dragged_uris(std::unordered_set<std::string>(addresses.begin(), addresses.end()));
  // Counts addresses with neither a local path nor a mounted one. The drag still goes on, offering
  // their plain addresses.
  if (pending_drag->payload.no_local_path_count != 0)
    window.show_toast(translate("This network item needs an app that supports SMB addresses. For a local-only "
                         "editor, open it through an existing local mount."));
  announce_to_screen_reader(GTK_WIDGET(window.widget()), drag_icon_label(addresses), GTK_ACCESSIBLE_ANNOUNCEMENT_PRIORITY_MEDIUM);
  // Without a drag object only the icon is left out; the marks, toast and announcement above have
  // already been made.
  if (drag == nullptr) return;
  GtkWidget* icon = gtk_drag_icon_get_for_drag(drag);
  gtk_drag_icon_set_child(GTK_DRAG_ICON(icon), new_drag_icon(pending_drag->art, addresses.size()));
}

void end_item_drag(BrowserWindow& window) {
  // std::exchange empties the pending drag and tells whether there was one, so "Drag ended" is
  // spoken once at most. The clean-up below runs either way.
  if (std::exchange(pending_item_drag(window), std::nullopt))
    announce_to_screen_reader(GTK_WIDGET(window.widget()), translate("Drag ended"), GTK_ACCESSIBLE_ANNOUNCEMENT_PRIORITY_MEDIUM);
  replace_dragged_uris({});
  current_item_drag().has_non_folder = false;
  QuietTooltips::set_all_windows(false);
  // begin_item_drag marks only the pane active at that moment. Another pane may be active by now,
  // so the marks are taken off in all of them.
  for (TwFolderPane* pane : window.panes())
    if (std::shared_ptr<CellOwners> owners = FolderPaneWidget::cell_owners(pane)) owners->set_dragged_uris({});
  suppress_clicks_for(window, kSuppressAfterDragEnd);
}

std::string drag_refusal_text(DragRefusal refusal) {
  switch (refusal) {
    case DragRefusal::Count: return translate("Select between 1 and 100,000 items.");
    case DragRefusal::NotDraggable: return translate("Extract the archive before dragging items out of it.");
    case DragRefusal::TooLarge: return translate("This file selection is too large to drag.");
  }
  // Reached only by a value outside the enumeration; the switch returns for each named refusal.
  return {};
}

namespace {

// Replaces invalid byte sequences with the Unicode replacement character. A file name that is not
// UTF-8 therefore changes in the text form, while the file list keeps the exact name in escaped
// form.
std::string valid_utf8(const char* text) {
  gchar* valid = g_utf8_make_valid(text, -1);
  std::string out = valid;
  g_free(valid);
  return out;
}

// The text form of a local path: the path itself, or its escaped file URI when a control
// character would split it or reach a terminal.
std::string path_text(const std::string& path) {
  if (std::ranges::any_of(path, [](unsigned char c) { return c < 0x20 || c == 0x7f; })) {
    gchar* escaped = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (escaped != nullptr) {
      std::string out = escaped;
      g_free(escaped);
      return out;
    }
  }
  return valid_utf8(path.c_str());
}

}  // namespace

// There are three outcomes. An SMB address with a local or mounted path is listed as that path's
// file URI; another address that GIO can map to a path keeps its own address in the list and gives
// the path as text; anything else uses the address for both and sets no_local_path.
DragItemForms drag_item_forms(const std::string& address) {
  const auto scheme = address_scheme(address);
  if (scheme && location_scheme_kind(scheme->scheme) == SchemeKind::Smb) {
    if (std::optional<std::string> path = local_or_fuse_path(address))
      return DragItemForms{file_uri_of_path(*path), path_text(*path), false};
  } else {
    Ref<GFile> file = adopt(g_file_new_for_uri(address.c_str()));
    // g_file_get_path returns a new string or null, so it is freed once the forms have been built
    // from it.
    if (gchar* path = g_file_get_path(file.get())) {
      DragItemForms forms{address, path_text(path), false};
      g_free(path);
      return forms;
    }
  }
  return DragItemForms{address, address, true};
}

// The first address that brings the total above the limit refuses the whole drag, so no shortened
// payload is ever returned. The total counts each address, list form and text form but not the
// line ends, and a total of exactly the limit still passes.
std::expected<DragPayload, DragRefusal> drag_payload(std::vector<std::string> addresses) {
  DragPayload payload;
  std::size_t bytes = 0;
  payload.list_uris.reserve(addresses.size());
  for (const std::string& address : addresses) {
    DragItemForms forms = drag_item_forms(address);
    bytes += address.size() + forms.list_uri.size() + forms.text.size();
    if (bytes > kDragPayloadLimit) return std::unexpected(DragRefusal::TooLarge);
    // The line end goes before each item but the first. list_uris is asked as well as text, so an
    // empty first text would still be followed by its separator. Two items "/a" and "/b" give
    // "/a", a line feed and "/b".
    if (!payload.text.empty() || !payload.list_uris.empty()) payload.text += '\n';
    payload.text += forms.text;
    payload.list_uris.push_back(std::move(forms.list_uri));
    if (forms.no_local_path) ++payload.no_local_path_count;
  }
  // Moved only after the loop, which reads the addresses by reference.
  payload.addresses = std::move(addresses);
  return payload;
}

// All or nothing: one entry that cannot be dragged refuses the whole selection. The count is taken
// before duplicates are dropped, so 100,001 entries are refused even if many of them point to the
// same file.
std::expected<std::vector<std::string>, DragRefusal> item_drag_addresses(std::span<const Entry> entries) {
  if (entries.empty() || entries.size() > 100'000) return std::unexpected(DragRefusal::Count);
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const Entry& entry : entries) {
    const bool recent = entry.meta.recent_target.has_value();
    // Only a reference is bound, either to the recent item's target or to the entry's own address;
    // the checks and the duplicate test below then work on the address that will be dragged.
    const std::string& address = recent ? *entry.meta.recent_target : entry.uri;
    const EntryKind kind = entry.kind;
    // A recent item that GIO lists as a plain folder drags as one; a shortcut only as a recent item.
    const bool kind_drags =
        (!entry.is_virtual && (kind == EntryKind::Directory || kind == EntryKind::File || kind == EntryKind::Symlink)) ||
        (recent && (kind == EntryKind::File || kind == EntryKind::Symlink || kind == EntryKind::Shortcut));
    // Normalising serves only as a test here: the address goes out as it was given. A top-level
    // Recycle Bin item skips it and is accepted as it stands.
    const LocationResult normal = is_top_level_trash_item(address) ? LocationResult(address) : normalise_location(address);
    const bool address_drags = is_top_level_trash_item(address) || (normal && is_item_address(*normal));
    if (!kind_drags || !address_drags) return std::unexpected(DragRefusal::NotDraggable);
    // The set only answers whether the address was seen, while the vector keeps the order of the
    // selection. Two recent items with the same target give one address, at the place of the
    // first.
    if (seen.insert(address).second) out.push_back(address);
  }
  return out;
}

// Builds four providers from one payload and joins them. Each takes its own copy or reference of
// its data, so the locals are released before returning, and the caller owns the result.
GdkContentProvider* item_drag_formats(const DragPayload& payload) {
  // A stack object is enough: the typed provider copies it through the boxed type's copy function.
  DraggedItems items{payload.addresses};
  GValue text = G_VALUE_INIT;
  g_value_init(&text, G_TYPE_STRING);
  g_value_set_string(&text, payload.text.c_str());
  GSList* files = nullptr;
  // Walking backwards and prepending gives the list in payload order without a walk to its end for
  // each file.
  for (auto it = payload.list_uris.rbegin(); it != payload.list_uris.rend(); ++it)
    files = g_slist_prepend(files, g_file_new_for_uri(it->c_str()));
  GdkFileList* list = gdk_file_list_new_from_list(files);
  g_slist_free_full(files, g_object_unref);
  std::string kde;
  for (const std::string& uri : payload.addresses) kde += (kde.empty() ? "" : "\r\n") + uri;
  GBytes* kde_bytes = g_bytes_new(kde.data(), kde.size());
  // A union asks its providers in this order and uses the first that supports the wanted type, so
  // DraggedItems comes first for drops inside this process.
  GdkContentProvider* forms[] = {gdk_content_provider_new_typed(dragged_items_get_type(), &items),
                                 gdk_content_provider_new_for_value(&text),
                                 gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, list),
                                 gdk_content_provider_new_for_bytes("application/x-kde4-urilist", kde_bytes)};
  g_bytes_unref(kde_bytes);
  g_boxed_free(GDK_TYPE_FILE_LIST, list);
  g_value_unset(&text);
  // The union takes over the four references, so they are not released here. The number must match
  // the length of the array.
  return gdk_content_provider_new_union(forms, 4);
}

// Gives the one place where a refusal becomes a toast. On a refusal the window's pending drag is
// left untouched, and the null result keeps GTK from starting a drag.
GdkContentProvider* offer_item_drag(BrowserWindow& window, std::expected<DragPayload, DragRefusal> payload,
                                    std::uint32_t art, bool has_non_folder) {
  if (!payload) {
    window.show_toast(drag_refusal_text(payload.error()));
    return nullptr;
  }
  // The content must be built first, because the next line moves the payload away.
  GdkContentProvider* content = item_drag_formats(*payload);
  pending_item_drag(window) = PendingItemDrag{std::move(*payload), has_non_folder, art};
  return content;
}

// Selecting comes first, as everything after it reads the model's selection rather than
// `position`. Pressing an unselected item while three others are selected therefore drags that one
// item.
GdkContentProvider* item_drag_content(BrowserWindow& window, TwFolderPane* pane, guint position) {
  if (!drag_may_start(window)) return nullptr;
  FolderModel& model = FolderPane::of(pane).model();
  if (!gtk_selection_model_is_selected(model.selection(), position))
    gtk_selection_model_select_item(model.selection(), position, TRUE);
  const std::vector<TwFileItem*> items = model.selected_items();
  std::vector<Entry> entries;
  entries.reserve(items.size());
  for (TwFileItem* item : items) entries.push_back(file_item::entry(item).entry);
  // The art is that of the first selected item, which need not be the one under the pointer.
  const std::uint32_t art = items.empty() ? 7u : shown_art_code(items.front());
  const bool has_non_folder = std::ranges::any_of(entries, [](const Entry& e) { return !e.is_dir; });
  std::vector<std::string> uris;
  for (const Entry& entry : entries) uris.push_back(entry.uri);
  // Members of an archive go out as copies made when the drop asks for them.
  if (!uris.empty()) {
    // The members are worked out from `uris` before the list is moved into the pending drag. This
    // path passes neither item_drag_addresses nor drag_payload, so their limits on count, kind and
    // size do not apply to it.
    if (auto members = archive_members_of(uris)) {
      pending_item_drag(window) = PendingItemDrag{DragPayload{std::move(uris), {}, {}, 0}, has_non_folder, art};
      return GDK_CONTENT_PROVIDER(
          zip_drag_content::create(zip_drag_content::window_preparer(window, std::move(*members))));
    }
  }
  // Both steps can refuse, and both refusals end in offer_item_drag: the first for count or kind,
  // the second for size.
  auto addresses = item_drag_addresses(entries);
  if (!addresses) return offer_item_drag(window, std::unexpected(addresses.error()), art, has_non_folder);
  return offer_item_drag(window, drag_payload(std::move(*addresses)), art, has_non_folder);
}

// The address is tested before the window, and either failure gives no content and no toast. The
// pending drag is recorded as holding a folder only.
GdkContentProvider* info_strip_location_content(BrowserWindow& window, const std::string& address) {
  if (!is_item_address(address) || !drag_may_start(window)) return nullptr;
  return offer_item_drag(window, drag_payload({address}), 0x5205u, false);
}

GdkContentProvider* info_strip_drag_prepare(GtkDragSource* source) {
  // Recorded before any early return, since the source accepts every button and "drag-begin" later
  // takes the slot. The view slot is not set here, so the drag does not count as one of view
  // items.
  set_drag_button_slot(gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(source)));
  GtkWidget* strip = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(source));
  GtkRoot* root = strip != nullptr ? gtk_widget_get_root(strip) : nullptr;
  if (root == nullptr || !TW_IS_BROWSER_WINDOW(root)) return nullptr;
  BrowserWindow& window = BrowserWindow::of(TW_BROWSER_WINDOW(root));
  // The strip stands for the folder that was searched.
  GdkContentProvider* content = info_strip_location_content(window, window.current_location());
  gtk_drag_source_set_actions(source, GDK_ACTION_LINK);
  return content;
}

void install_info_strip_drag_source(BrowserWindow& window, GtkWidget* strip) {
  GtkDragSource* source = new_drag_source();
  // Button 0 makes the gesture accept any button; which one it was is read in "prepare".
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(source), 0);
  gtk_drag_source_set_actions(source, GDK_ACTION_LINK);
  g_signal_connect(source, "prepare", G_CALLBACK(+[](GtkDragSource* s, double, double, gpointer) {
    return info_strip_drag_prepare(s);
  }), nullptr);
  connect_item_drag_ends(window, source);
  gtk_widget_add_controller(strip, GTK_EVENT_CONTROLLER(source));
}

bool drag_may_start(BrowserWindow& window) { return drop_blocked_by_dialog(window) == DropRefusal::None; }

// A GType name may be registered only once in a process, and the static local sees to that. The
// copy and free functions pair new with delete, as GObject copies the value whenever it is placed
// in or taken out of a provider.
GType dragged_items_get_type() {
  static const GType type = g_boxed_type_register_static(
      "TwDraggedItems", +[](gpointer p) -> gpointer { return new DraggedItems(*static_cast<DraggedItems*>(p)); },
      +[](gpointer p) { delete static_cast<DraggedItems*>(p); });
  return type;
}

namespace {

// GIO's own local files have the "file" scheme: their type is compared, not their scheme asked.
GType local_file_type() {
  static const GType type = G_OBJECT_TYPE(adopt(g_file_new_for_path("/")).get());
  return type;
}

// The files of a drop mostly share a folder: once its path is found plain, a later path in it
// needs only the rest looked at.
class PlainFolder {
 public:
  bool plain(std::string_view path) {
    // After "/home/a/b.txt" was found plain the folder is "/home/a/", so for "/home/a/c.txt" only
    // "c.txt" is tested. This holds only while are_address_path_bytes judges each byte without
    // regard to its place in the path.
    if (!folder_.empty() && path.size() > folder_.size() && path.starts_with(folder_))
      return are_address_path_bytes(path.substr(folder_.size()));
    // A path that fails leaves the remembered folder as it was, so one odd name does not slow down
    // its neighbours.
    if (!are_address_path_bytes(path)) return false;
    // Adding 1 keeps the slash, so "/home/a" cannot match "/home/ab/c". Without any slash, npos +
    // 1 wraps to 0 and the folder is empty.
    folder_.assign(path.substr(0, path.rfind('/') + 1));
    return true;
  }

 private:
  std::string folder_;  // up to and with the last slash
};

std::string address_of_file(GFile* file, PlainFolder& folder) {
  // A local path that needs no escapes is its own address after "file://", as GIO writes it:
  // a drop from another program names thousands, each once a copied, escaped string.
  if (G_OBJECT_TYPE(file) == local_file_type() || g_file_has_uri_scheme(file, "file"))
    if (const char* path = g_file_peek_path(file); path != nullptr && path[0] == '/') {
      // The view borrows the path held by the GFile and is used only while `file` lives.
      const std::string_view view(path);
      if (folder.plain(view)) {
        std::string address;
        address.reserve(7 + view.size());
        address.append("file://").append(view);
        return address;
      }
    }
  // Taken by files that are not local and by paths that need escapes. A null result becomes an
  // empty address.
  GLibPtr<char> uri{g_file_get_uri(file)};
  return uri != nullptr ? std::string(uri.get()) : std::string();
}

}  // namespace

std::vector<std::string> dragged_items_of(const GValue* value) {
  if (value == nullptr) return {};
  if (G_VALUE_HOLDS(value, dragged_items_get_type())) {
    // The boxed pointer is borrowed from the value, so the vector is copied and stays valid after
    // the value is unset.
    const auto* items = static_cast<const DraggedItems*>(g_value_get_boxed(value));
    return items != nullptr ? items->uris : std::vector<std::string>{};
  }
  std::vector<std::string> out;
  // A value of any other type gives an empty list, not an error.
  if (!G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) return out;
  auto* list = static_cast<GdkFileList*>(g_value_get_boxed(value));
  GSList* files = list != nullptr ? gdk_file_list_get_files(list) : nullptr;
  out.reserve(g_slist_length(files));
  // One PlainFolder serves the whole list; a new one for each file would test every path in full.
  PlainFolder folder;
  for (GSList* l = files; l != nullptr; l = l->next) out.push_back(address_of_file(G_FILE(l->data), folder));
  // The list's links belong to the caller but the files belong to the GdkFileList, so only the
  // links are freed.
  g_slist_free(files);
  return out;
}

std::string address_of_dropped_file(GFile* file) {
  PlainFolder folder;
  // The folder starts empty, so a single file has its whole path tested.
  return address_of_file(file, folder);
}

void connect_item_drag_ends(BrowserWindow& window, GtkDragSource* source) {
  // Both handlers hold the window weakly, so the source does not keep it alive; if it is gone they
  // only log. Releasing the connections leaves them in place for as long as the source lives.
  WeakObject<TwBrowserWindow> weak(window.widget());
  connect(source, "drag-begin", [weak](GtkDragSource*, GdkDrag* drag) {
    Ref<TwBrowserWindow> w = weak.lock();
    if (!w) {
      g_debug("Failed to upgrade `window`");
      return;
    }
    // Taking the slot also resets it to Other, so a button from this press cannot leak into a
    // later drag. The view slot below is taken the same way and returns to false.
    const DragButtonSlot slot = std::exchange(drag_button_slot(), DragButtonSlot::Other);
    CurrentItemDrag& current = current_item_drag();
    current.secondary_drag = slot == DragButtonSlot::Secondary ? WeakObject<GdkDrag>(drag) : WeakObject<GdkDrag>();
    current.drag = WeakObject<GdkDrag>(drag);
    current.of_view_items = std::exchange(view_drag_slot(), false);
    // Called last, so code reached from begin_item_drag already finds the current drag filled in.
    begin_item_drag(BrowserWindow::of(w.get()), drag);
  }).release();
  connect(source, "drag-end", [weak](GtkDragSource*, GdkDrag* drag, gboolean) {
    Ref<TwBrowserWindow> w = weak.lock();
    if (!w) {
      g_debug("Failed to upgrade `window`");
      return;
    }
    // A late read of the drag's content still finds it for a moment.
    g_timeout_add_once(1000, [](gpointer held) { g_object_unref(held); }, g_object_ref(drag));
    // The drag is forgotten before end_item_drag runs, so item_drag_under_way already answers
    // false during the clean-up.
    CurrentItemDrag& current = current_item_drag();
    current.secondary_drag = WeakObject<GdkDrag>();
    current.drag = WeakObject<GdkDrag>();
    current.of_view_items = false;
    forget_drag_hint_row();
    end_item_drag(BrowserWindow::of(w.get()));
  }).release();
}

bool item_drag_escape(guint keyval) {
  if (keyval != GDK_KEY_Escape) return false;
  Ref<GdkDrag> drag = current_item_drag().drag.lock();
  if (!drag) return false;
  // Cleared before the signal, so another Escape finds no drag and is left to others. The local
  // Ref keeps the object alive while its handlers run.
  current_item_drag().drag = WeakObject<GdkDrag>();
  g_signal_emit_by_name(drag.get(), "cancel", GDK_DRAG_CANCEL_USER_CANCELLED);
  return true;
}

void install_item_drag_escape(BrowserWindow& window) {
  GtkEventController* keys = gtk_event_controller_key_new();
  // Before the focused widget, which would take Escape as its own.
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed",
                   G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType, gpointer) -> gboolean {
                     return item_drag_escape(keyval);
                   }),
                   nullptr);
  gtk_widget_add_controller(GTK_WIDGET(window.widget()), keys);
}

// Copy is always offered. A primary press adds a link with Shift and Control, a move with Shift
// alone, and nothing with Control alone. A secondary press adds the question whatever keys are
// held. For archive members, Shift and Control together leave only copy.
GdkDragAction item_drag_actions(guint button, GdkModifierType keys, bool archive_members) {
  const bool shift = (keys & GDK_SHIFT_MASK) != 0, control = (keys & GDK_CONTROL_MASK) != 0;
  int actions = GDK_ACTION_COPY;
  if (button == GDK_BUTTON_SECONDARY) actions |= GDK_ACTION_ASK;
  else if (shift && control) actions |= GDK_ACTION_LINK;
  else if (shift) actions |= GDK_ACTION_MOVE;
  // A link to a member or a question about one would mean nothing.
  if (archive_members) actions &= ~(GDK_ACTION_LINK | GDK_ACTION_ASK);
  return GdkDragAction(actions);
}

void install_item_drag_source(BrowserWindow& window, TwFolderPane* pane, GtkWidget* view) {
  GtkDragSource* source = new_drag_source();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(source), 0);
  // In the capture phase the view's source sees a press before the widgets inside its cells do.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(source), GTK_PHASE_CAPTURE);
  // Only a starting value: "prepare" replaces it for each drag.
  gtk_drag_source_set_actions(source, GDK_ACTION_COPY);
  WeakObject<TwBrowserWindow> weak(window.widget());
  WeakObject<TwFolderPane> weak_pane(pane);
  connect(source, "prepare",
          [weak, weak_pane](GtkDragSource* s, double x, double y) -> GdkContentProvider* {
            Ref<TwBrowserWindow> w = weak.lock();
            Ref<TwFolderPane> p = weak_pane.lock();
            // The view is asked from the gesture, so the handler keeps no pointer of its own to
            // it.
            GtkWidget* view = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(s));
            if (!w || !p) {
              g_debug(!w ? "Failed to upgrade `window`" : "Failed to upgrade `view`");
              return nullptr;
            }
            BrowserWindow& browser = BrowserWindow::of(w.get());
            const guint button = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(s));
            set_drag_button_slot(button);
            // Only the primary and secondary buttons drag items.
            if (button != GDK_BUTTON_PRIMARY && button != GDK_BUTTON_SECONDARY) return nullptr;
            // On blank space a primary press is left for the rubber band. A secondary press skips
            // this test and needs only an item at the point.
            if (button == GDK_BUTTON_PRIMARY && pointer_on_blank_space(browser, p.get(), view, x, y)) return nullptr;
            std::shared_ptr<CellOwners> owners = FolderPaneWidget::cell_owners(p.get());
            if (!owners) return nullptr;
            const auto position = item_position_at_point(view, *owners, x, y);
            if (!position) return nullptr;
            // This may change the selection and set the window's pending drag, so it comes after
            // every test that can turn the press away.
            GdkContentProvider* content = item_drag_content(browser, p.get(), *position);
            if (content == nullptr) return nullptr;
            // The keys held as the drag starts choose what it offers.
            const GdkModifierType keys = gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(s));
            // The type of the content tells whether archive members are dragged, as only that path
            // returns a zip provider.
            gtk_drag_source_set_actions(s, item_drag_actions(button, keys, TW_IS_ZIP_DRAG_CONTENT(content)));
            // Set only once content exists, so a refused press leaves no mark for a later drag to
            // pick up.
            view_drag_slot() = true;
            return content;
          })
      .release();
  connect_item_drag_ends(window, source);
  gtk_widget_add_controller(view, GTK_EVENT_CONTROLLER(source));
}

}  // namespace tw
