#include "tw-app/window/file_drop/targets.hpp"

#include <memory>
#include <unordered_set>
#include <vector>

#include "tw-app/dialog/layer.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/activation/activation.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/crumb_drop.hpp"
#include "tw-app/window/folder_tree/folder_tree.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/file_drop/drop_hint.hpp"
#include "tw-app/window/file_drop/item_drag.hpp"
#include "tw-app/window/file_drop/program_probe.hpp"
#include "tw-app/window/file_drop/zip_drag_content.hpp"
#include "tw-app/window/file_drop/place_split.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-app/window/tab_strip/tab_strip.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/folder_pane/item_at_point.hpp"
#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/window/archive_edit.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

GdkContentFormats* item_drop_formats() {
  GdkContentFormats* formats = gdk_content_formats_new_for_gtype(GDK_TYPE_FILE_LIST);
  return gdk_content_formats_union_deserialize_mime_types(formats);
}

bool takes_drops(const std::string& address) {
  // Inside an archive only a folder of a local archive that may be changed takes items.
  if (address.starts_with("tw-zip:")) return archive_folder_accepts_changes(address);
  return !address.empty() && !address.starts_with("tw:") && !address.starts_with("trash:") &&
         !address.starts_with("recent:");
}

std::optional<DropSpot> place_drop_spot(const std::optional<std::string>& address) {
  if (!address || !takes_drops(*address)) return std::nullopt;
  const std::string name = GioNode::from_uri(item_uri(*address)).item_name();
  return DropSpot{*address, translate_format("Drop into {name}", {{"name", name}})};
}

bool is_smb_share(std::string_view address) {
  if (!address.starts_with("smb://")) return false;
  std::string_view rest = address.substr(6);
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return false;
  rest.remove_prefix(slash + 1);
  return !rest.empty() && rest != "/";
}

GdkContentProvider* drag_content_for_location(const std::string& address) {
  if (!address.starts_with("file:") && !address.starts_with("/") && !is_smb_share(address)) return nullptr;
  GFile* file = address.starts_with("/") ? g_file_new_for_path(address.c_str()) : g_file_new_for_uri(address.c_str());
  GSList* files = g_slist_prepend(nullptr, file);
  GdkFileList* list = gdk_file_list_new_from_list(files);
  GdkContentProvider* content = gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, list);
  g_boxed_free(GDK_TYPE_FILE_LIST, list);
  g_slist_free_full(files, g_object_unref);
  return content;
}

std::optional<DropSpot> items_drop_spot(const std::string& shown_folder, const std::optional<Entry>& under) {
  if (under && (under->is_dir || under->kind == EntryKind::Directory) && !under->uri.starts_with("tw:") &&
      !under->uri.starts_with("tw-zip:"))
    return DropSpot{under->uri, translate_format("Drop into {name}", {{"name", under->name}})};
  if (!takes_drops(shown_folder)) return std::nullopt;
  return DropSpot{shown_folder, {}};
}

namespace {

TwFolderTree* window_folder_tree(BrowserWindow& window) {
  TwSidebar* sidebar = window.parts().sidebar;
  return sidebar != nullptr ? Sidebar::folder_tree(sidebar) : nullptr;
}

// The tree row under a point of the widget that holds the target.
std::optional<FolderTree::RowAtY> tree_row_at(TwFolderTree* tree, GtkWidget* widget, double x, double y) {
  GtkWidget* view = GTK_WIDGET(FolderTree::view(tree));
  graphene_point_t in_view = GRAPHENE_POINT_INIT(float(x), float(y));
  const graphene_point_t point = in_view;
  if (view == nullptr || !gtk_widget_compute_point(widget, view, &point, &in_view)) return std::nullopt;
  if (in_view.x < 0 || in_view.x >= gtk_widget_get_width(view)) return std::nullopt;
  return FolderTree::row_at_y(tree, in_view.y);
}

// The folder of the drag-hover list's row under the point (its rows go to folders).
std::optional<std::string> hover_list_folder(BrowserWindow& window, double y) {
  TwMenuPopover* menu = crumb_drop_menu(window);
  if (menu == nullptr) return std::nullopt;
  const std::optional<MenuItem> entry = MenuPopover::of(menu).entry_at_y(y);
  if (!entry || !entry->target || !g_variant_is_of_type(entry->target.get(), G_VARIANT_TYPE_STRING))
    return std::nullopt;
  return std::string(g_variant_get_string(entry->target.get(), nullptr));
}

}  // namespace

std::optional<DropSpot> drop_target_spot(BrowserWindow& window, DropTargetKind kind, GtkWidget* widget, double x,
                                         double y) {
  if (widget == nullptr) return std::nullopt;
  const BrowserWindowParts& parts = window.parts();
  // The sidebar's list, the crumbs, the tabs, the tree's rows and the hover list's rows say
  // which place lies under the pointer.
  if (kind == DropTargetKind::FolderTree) {
    TwFolderTree* tree = window_folder_tree(window);
    if (tree == nullptr) return std::nullopt;
    const auto row = tree_row_at(tree, widget, x, y);
    return place_drop_spot(row ? row->address : std::nullopt);
  }
  if (kind == DropTargetKind::HoverList) return place_drop_spot(hover_list_folder(window, y));
  if (kind == DropTargetKind::Sidebar)
    return parts.sidebar != nullptr ? place_drop_spot(Sidebar::location_at_y(parts.sidebar, y)) : std::nullopt;
  if (kind == DropTargetKind::AddressBar)
    return parts.address_bar != nullptr ? place_drop_spot(AddressBar::crumb_address_at(parts.address_bar, x, y))
                                        : std::nullopt;
  if (kind == DropTargetKind::TabStrip) {
    if (parts.tab_strip == nullptr) return std::nullopt;
    const auto tab = TabStrip::tab_at(parts.tab_strip, x, y);
    if (!tab) return DropSpot{{}, {}, true};
    return place_drop_spot(std::optional<std::string>(tab->address));
  }
  if (kind != DropTargetKind::Items) return std::nullopt;
  std::string shown;
  for (TwFolderPane* pane : window.panes())
    if (GTK_WIDGET(pane) == widget || gtk_widget_is_ancestor(widget, GTK_WIDGET(pane)))
      shown = FolderPane::of(pane).listed_address();
  if (shown.empty()) shown = window.current_location();
  const std::optional<Entry> under = item_at_point(widget, x, y);
  // A program under the pointer takes the items once its probe has answered.
  if (under && takes_drops(shown))
    if (std::optional<DropProgram> program = program_drop_target(window, *under))
      return DropSpot{under->uri, {}, false, std::move(program)};
  return items_drop_spot(shown, under);
}

namespace {

// The pane whose items view takes a drop at `widget` (the pane itself or inside it).
TwFolderPane* pane_of_drop_widget(BrowserWindow& window, GtkWidget* widget) {
  for (TwFolderPane* pane : window.panes())
    if (GTK_WIDGET(pane) == widget || gtk_widget_is_ancestor(widget, GTK_WIDGET(pane))) return pane;
  return nullptr;
}

// The folder under the pointer that a drop goes into shows it; elsewhere no row does.
void highlight_items_drop_row(BrowserWindow& window, GtkWidget* widget, const std::optional<DropSpot>& spot,
                              double x, double y) {
  for (TwFolderPane* pane : window.panes()) {
    std::shared_ptr<CellOwners> owners = FolderPaneWidget::cell_owners(pane);
    if (!owners) continue;
    std::optional<std::uint32_t> position;
    if (pane == pane_of_drop_widget(window, widget) && spot) {
      GtkWidget* picked = gtk_widget_pick(widget, x, y, GTK_PICK_DEFAULT);
      const std::optional<Entry> under = item_at_point(widget, x, y);
      if (picked != nullptr && under && under->uri == spot->destination) position = owners->item_at_widget(picked);
    }
    owners->set_drop_row(position.has_value(), position.value_or(0));
  }
}

}  // namespace

GdkDragAction drop_target_autoscroll(BrowserWindow& window, DropTargetKind kind, GtkWidget* widget, GdkDrop* drop,
                                     double x, double y) {
  if (kind == DropTargetKind::FolderTree) {
    // The row under the pointer shows that it takes the drop; resting on a collapsed one opens it.
    if (TwFolderTree* tree = window_folder_tree(window)) {
      const auto row = tree_row_at(tree, widget, x, y);
      const bool takes = row && place_drop_spot(row->address).has_value();
      FolderTree::highlight_drop_row(tree, takes, row ? row->position : 0);
      FolderTree::drag_hover(tree, row.has_value(), row ? row->position : 0);
    }
  }
  // Lists scroll while the pointer rests near their edges, whatever lies under it; a pane
  // takes drops around its items view, so its scroller lies inside it.
  if (kind == DropTargetKind::Items) {
    TwFolderPane* pane = pane_of_drop_widget(window, widget);
    GtkWidget* view = pane != nullptr ? FolderPane::of(pane).items_view() : nullptr;
    GtkWidget* scroller = view != nullptr ? gtk_widget_get_ancestor(view, GTK_TYPE_SCROLLED_WINDOW) : nullptr;
    if (scroller != nullptr && gtk_widget_is_ancestor(scroller, GTK_WIDGET(pane)))
      autoscroll_step(window, widget, y, scroller);
  } else if (kind == DropTargetKind::Sidebar || kind == DropTargetKind::FolderTree) {
    autoscroll_step(window, widget, y);
  }
  const std::optional<DropSpot> spot = drop_target_spot(window, kind, widget, x, y);
  if (kind == DropTargetKind::Items) highlight_items_drop_row(window, widget, spot, x, y);
  if (!spot) {
    update_drop_hint(window, std::nullopt, drop, DropActionCode::Refuse);
    return GdkDragAction(0);
  }
  const DropActionCode code = choose_drop_action(window, drop);
  const bool folder = !spot->new_tab && !spot->program;
  update_drop_hint(window, folder ? std::optional<std::string>(spot->destination) : std::nullopt, drop, code);
  return answered_drag_action(code, gdk_drop_get_actions(drop));
}

void drop_target_label(BrowserWindow& window, DropTargetKind kind, const std::optional<std::string>& hint) {
  if (kind == DropTargetKind::Items && !hint)
    for (TwFolderPane* pane : window.panes())
      if (std::shared_ptr<CellOwners> owners = FolderPaneWidget::cell_owners(pane)) owners->set_drop_row(false, 0);
  // Hook: the hints of the other targets show here once drag and drop words them.
  if (kind != DropTargetKind::FolderTree || hint) return;
  if (TwFolderTree* tree = window_folder_tree(window)) {
    FolderTree::highlight_drop_row(tree, false, 0);
    FolderTree::drag_hover(tree, false, 0);
  }
}

DropRefusal drop_blocked_by_dialog(BrowserWindow& window) {
  if (window.file_operations_running()) return DropRefusal::OperationRunning;
  TwDialogLayer* layer = DialogLayer::of_window(GTK_WINDOW(window.widget()));
  if (layer != nullptr && DialogLayer::of(layer).frame() != nullptr) return DropRefusal::DialogOpen;
  return DropRefusal::None;
}

std::string drop_refusal_text(DropRefusal refusal) {
  switch (refusal) {
    case DropRefusal::OperationRunning: return translate("Finish the current operation before dropping files.");
    case DropRefusal::DialogOpen:
      return translate("Close the dialog and finish the current operation before dropping files.");
    case DropRefusal::ItemCount: return translate("Select between 1 and 100,000 items.");
    case DropRefusal::NotFiles: return translate("Drop files or folders, rather than links or text.");
    case DropRefusal::None: break;
  }
  return {};
}

std::expected<std::vector<std::string>, DropRefusal> check_dropped_items(const std::vector<std::string>& uris) {
  if (uris.empty() || uris.size() > 100'000) return std::unexpected(DropRefusal::ItemCount);
  for (const std::string& uri : uris) {
    const std::string scheme(uri.substr(0, uri.find(':')));
    GLibPtr<char> lower{g_ascii_strdown(scheme.c_str(), -1)};
    if (scheme.empty() || (g_strcmp0(lower.get(), "file") != 0 && g_strcmp0(lower.get(), "smb") != 0))
      return std::unexpected(DropRefusal::NotFiles);
  }
  std::vector<std::string> out;
  std::unordered_set<std::string_view> seen;
  seen.reserve(uris.size());
  for (const std::string& uri : uris)
    if (seen.insert(uri).second) out.push_back(uri);
  return out;
}

namespace {

struct DropRead {
  WeakObject<TwBrowserWindow> window;
  Ref<GdkDrop> drop;
  DropSpot spot;
  DropActionCode code;
};

}  // namespace

void perform_drop(BrowserWindow& window, std::vector<std::string> uris, const std::string& destination,
                  GdkDragAction action) {
  // Items dropped into an archive are added as copies, whatever the drag asked: the originals stay.
  if (destination.starts_with("tw-zip:")) return add_to_archive(window, std::move(uris), destination);
  // Dropped drives become shortcuts first; the other items follow only once that is agreed.
  PlaceSplit split = destination_place_name(window, uris);
  if (!split.places.empty())
    return create_links_task(
        window, std::move(split.places), destination,
        [destination, action, others = std::move(split.others)](BrowserWindow& w, bool agreed) mutable {
          if (agreed && !others.empty()) perform_drop(w, std::move(others), destination, action);
        });
  if (action == GDK_ACTION_LINK) {
    // Off the main loop, under free names, each item on its own.
    LinksRequest request{{}, destination, window_shortcut_naming(window)};
    for (std::string& uri : uris) request.items.push_back({std::move(uri), ""});
    return run_links_job(window, std::move(request));
  }
  transfer_items_task(window, std::move(uris), destination,
                      action == GDK_ACTION_MOVE ? TransferMode::Move : TransferMode::Copy);
}

std::vector<std::string> dropped_uris(const GValue* value) { return dragged_items_of(value); }

namespace {

// The dropped addresses have arrived (none when reading them failed).
void dropped_items_arrived(std::unique_ptr<DropRead> read, std::vector<std::string> uris) {
        Ref<TwBrowserWindow> alive = read->window.lock();
        if (!alive || uris.empty()) {
          // Nothing done: the source keeps its items.
          gdk_drop_finish(read->drop.get(), GdkDragAction(0));
          return;
        }
        BrowserWindow& w = BrowserWindow::of(alive.get());
        auto checked = check_dropped_items(uris);
        if (!checked) {
          gdk_drop_finish(read->drop.get(), GdkDragAction(0));
          return w.show_toast(drop_refusal_text(checked.error()));
        }
        uris = std::move(*checked);
        if (read->spot.new_tab) {
          gdk_drop_finish(read->drop.get(), GDK_ACTION_COPY);
          return open_dropped_in_tabs(w, uris);
        }
        if (read->spot.program) {
          // The program gets the items; the source keeps them.
          gdk_drop_finish(read->drop.get(), GDK_ACTION_COPY);
          return drop_on_program_task(w, *read->spot.program, std::move(uris),
                                      [](BrowserWindow& window, std::optional<std::string> failure) {
                                        if (failure) window.show_toast(*failure);
                                      });
        }
        // The source learns the action now; the copy or move itself runs on as a job. An asked
        // or defaulted drop is ours to carry out, so the source is told "copy" and keeps its items.
        const GdkDragAction settled = drop_code_action(read->code);
        gdk_drop_finish(read->drop.get(), settled != 0 ? settled : GDK_ACTION_COPY);
        if (read->code == DropActionCode::AskLocal || read->code == DropActionCode::AskExternal)
          return start_drop_menu(w, std::move(uris), read->spot.destination, read->code);
        std::vector<std::string> dragged = uris;
        default_drop_action(w, read->code, std::move(dragged), read->spot.destination,
                            [uris = std::move(uris), destination = read->spot.destination](
                                BrowserWindow& window, DropActionCode code) mutable {
                              if (const GdkDragAction action = drop_code_action(code); action != 0)
                                perform_drop(window, std::move(uris), destination, action);
                            });
}

}  // namespace

void drop_task(BrowserWindow& window, GdkDrop* drop, DropSpot spot, DropActionCode code) {
  auto read = std::make_unique<DropRead>(
      DropRead{WeakObject<TwBrowserWindow>(window.widget()), Ref<GdkDrop>::share(drop), std::move(spot), code});
  // Members of an archive dragged here arrive as their copies, made once for the whole drag.
  if (TwZipDragContent* zip = zip_drag_content_of_drop(drop)) {
    return await_zip_copies(zip, [read = std::move(read)](CopyOutResult result) mutable {
      if (result.kind == CopyOutResult::Kind::Copies) return dropped_items_arrived(std::move(read), std::move(result.uris));
      gdk_drop_finish(read->drop.get(), GdkDragAction(0));
      Ref<TwBrowserWindow> alive = read->window.lock();
      if (alive && result.kind == CopyOutResult::Kind::Failure) BrowserWindow::of(alive.get()).show_toast(result.failure);
    });
  }
  // Drags of this process hand their addresses over as they are; others as a file list.
  GdkContentFormats* formats = gdk_drop_get_formats(drop);
  const GType type = gdk_content_formats_contain_gtype(formats, dragged_items_get_type()) ? dragged_items_get_type()
                                                                                        : GDK_TYPE_FILE_LIST;
  gdk_drop_read_value_async(
      drop, type, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<DropRead> read(static_cast<DropRead*>(data));
        const GValue* value = gdk_drop_read_value_finish(GDK_DROP(source), result, nullptr);
        dropped_items_arrived(std::move(read), dropped_uris(value));
      },
      read.release());
}

void open_dropped_in_tabs(BrowserWindow& window, const std::vector<std::string>& uris) {
  std::vector<std::string> folders;
  for (const std::string& uri : uris) {
    Ref<GFile> file = adopt(g_file_new_for_uri(uri.c_str()));
    if (g_file_query_file_type(file.get(), G_FILE_QUERY_INFO_NONE, nullptr) == G_FILE_TYPE_DIRECTORY)
      folders.push_back(uri);
  }
  if (folders.empty()) return;
  const std::size_t count = folders.size();
  confirm_open_several(window, count, [weak = WeakObject<TwBrowserWindow>(window.widget()), folders = std::move(folders)] {
    if (Ref<TwBrowserWindow> alive = weak.lock()) BrowserWindow::of(alive.get()).open_locations(folders);
  });
}

bool drag_may_start(BrowserWindow& window) {
  return !window.file_operations_running() && drop_blocked_by_dialog(window) == DropRefusal::None;
}

}  // namespace tw
