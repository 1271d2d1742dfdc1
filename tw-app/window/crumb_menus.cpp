/*
 * Lists the subfolders of a folder on a worker and shows them as a popover menu anchored at a
 * breadcrumb. start_crumb_subfolders calls list_subfolders, whose result is turned into rows by
 * crumb_subfolder_items and placed by show_crumb_menu_for. Local folders are read straight from
 * the kernel, other folders through GIO, and archives through their own listing followed by a
 * separate sort. Two things hold back outdated results: dropping the SubfolderListing cancels the
 * read, and a generation kept per window turns down a result that arrives after a newer request.
 * An unreadable folder ends as an empty list, for which no menu is shown.
 */
#include "tw-app/window/crumb_menus.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <memory>

#include "tw-core/base/handoff.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-core/archive/browse.hpp"
#include "tw-core/base/saturate.hpp"
#include "tw-core/archive/zip_location.hpp"
#include "tw-core/entry/colour_tags.hpp"
#include "tw-core/entry/local_listing.hpp"
#include "tw-core/entry/sort_key.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/crumbs.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

constexpr const char* kStateKey = "tw-crumb-menu-listing";

// One listing per window: a newer request replaces (and so stops) the older one.
struct CrumbListing {
  // Raised by start_crumb_subfolders and compared when a result arrives.
  std::uint64_t generation = 0;
  std::unique_ptr<SubfolderListing> task;
};

// Made on first use and deleted with the window's widget, which also cancels a listing that is
// still running.
CrumbListing& listing_of(BrowserWindow& window) {
  GObject* object = G_OBJECT(window.widget());
  if (auto* state = static_cast<CrumbListing*>(g_object_get_data(object, kStateKey))) return *state;
  auto* made = new CrumbListing;
  g_object_set_data_full(object, kStateKey, made, +[](gpointer data) { delete static_cast<CrumbListing*>(data); });
  return *made;
}

MenuItem go_to_item(std::string label, std::string_view glyph, const std::string& address) {
  MenuItem item = MenuItem::create(label, glyph, WindowAction::GoTo);
  item.target = MenuItem::make_parameter(g_variant_new_string(address.c_str()));
  return item;
}

// Shared by the worker and the completion callback without a lock: the worker is done with found
// before the callback reads it.
struct Sorting {
  std::vector<Subfolder> found;
  std::function<void(std::vector<Subfolder>)> done;
};

// Sorting runs on a worker; nothing keeps it from ending, and its result goes on as it is.
void sort_then_hand_on(std::shared_ptr<Sorting> sorting) {
  GTask* task = tw::task_new(nullptr, nullptr, +[](GObject*, GAsyncResult* result, gpointer) {
    auto& s = *static_cast<std::shared_ptr<Sorting>*>(g_task_get_task_data(G_TASK(result)));
    if (!g_task_propagate_boolean(G_TASK(result), nullptr)) s->found.clear();
    // The callback is moved out before it is called, so it runs at most once and stays alive
    // through the call even if its receiver drops the listing.
    if (s->done) std::exchange(s->done, nullptr)(std::move(s->found));
  }, nullptr);
  g_task_set_task_data(task, new std::shared_ptr<Sorting>(std::move(sorting)),
                       +[](gpointer data) { delete static_cast<std::shared_ptr<Sorting>*>(data); });
  tw::task_run_in_thread(task, +[](GTask* t, gpointer, gpointer data, GCancellable*) {
    sort_subfolders((*static_cast<std::shared_ptr<Sorting>*>(data))->found);
    tw::task_return_boolean(t, TRUE);
  });
  // The running task keeps itself alive until its callback has run; only the creator's reference
  // ends here.
  g_object_unref(task);
}

// Names that are not UTF-8 are shown with their bad bytes replaced.
std::string shown_name(const char* name) {
  // Only the text shown is altered; addresses are built from the name's own bytes.
  if (g_utf8_validate(name, -1, nullptr)) return name;
  GLibPtr<char> shown{g_utf8_make_valid(name, -1)};
  return shown.get();
}

// A local folder read with getdents64 and the type each entry carries (GIO makes and frees
// an object per child, and its hidden mark costs more than the rest of the read). Links are
// followed, as GIO does; hidden names are the dot names and what ".hidden" lists, read once;
// local files carry no target address.
std::optional<std::vector<SlimChild>> read_local_children(int fd, const char* folder_uri, bool folders_only,
                                                          bool addresses, GCancellable* cancellable) {
  const std::unordered_set<std::string> listed_hidden = read_dot_hidden_names(fd);
  std::vector<SlimChild> out;
  std::vector<char> buffer(1 << 16);
  while (true) {
    // Looked at once per buffer rather than per entry. A cancelled or failed read gives none,
    // never the part read so far.
    if (g_cancellable_is_cancelled(cancellable)) return std::nullopt;
    const long n = syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    // Records vary in length and d_reclen leads to the next: records of 24 and 32 bytes start at 0
    // and 24, and the third at 56.
    for (long offset = 0; offset < n;) {
      const auto* d = reinterpret_cast<const LinuxDirent64*>(buffer.data() + offset);
      offset += d->d_reclen;
      const std::string_view name(d->d_name);
      if (name == "." || name == "..") continue;
      bool is_folder = d->d_type == DT_DIR;
      // A link, or an entry whose file system gives no type, needs a stat. Flags of 0 follow the
      // link, so a link to a directory counts as a folder, while a dangling link fails the stat
      // and counts as a file.
      if (d->d_type == DT_LNK || d->d_type == DT_UNKNOWN) {
        struct stat st{};
        is_folder = fstatat(fd, d->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
      }
      if (!is_folder && folders_only) continue;
      SlimChild child;
      child.is_folder = is_folder;
      // ".git" is hidden by its dot, "build" only when the folder's \".hidden\" file names it.
      child.hidden = name.front() == '.' || listed_hidden.contains(std::string(name));
      // Uses the raw name, not the shown one: with its bad bytes replaced the address would lead
      // to a different file.
      if (addresses) child.address = child_uri(folder_uri, name);
      child.name = shown_name(d->d_name);
      out.push_back(std::move(child));
    }
  }
  return out;
}

}  // namespace

void sort_subfolders(std::vector<Subfolder>& folders) {
  // Keys once per name, and the order sorted as indices: the records move once, at the end.
  std::vector<SortKey> keys;
  // These are views into the records of folders, so the records must stay in place until the order
  // is settled.
  std::vector<std::string_view> names;
  keys.reserve(folders.size());
  names.reserve(folders.size());
  for (const Subfolder& f : folders) {
    keys.push_back(fold_for_sort(f.name));
    names.push_back(f.name);
  }
  // Holds positions in folders: for the names b, a, c it starts as 0, 1, 2 and ends as 1, 0, 2.
  // Positions are 32 bits wide, which bounds the number of folders.
  std::vector<std::uint32_t> order(folders.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = std::uint32_t(i);
  sort_by_names(order, keys, names);
  std::vector<Subfolder> sorted;
  sorted.reserve(folders.size());
  // The name views stop being usable from here on, as the strings they point into are moved away.
  for (std::uint32_t i : order) sorted.push_back(std::move(folders[i]));
  folders = std::move(sorted);
}

std::vector<MenuItem> crumb_subfolder_items(const std::vector<Subfolder>& sorted, const std::string& folder,
                                            const std::string& next) {
  std::vector<MenuItem> items;
  for (std::size_t i = 0; i < sorted.size() && i < kCrumbMenuRows; ++i) {
    MenuItem item = go_to_item(sorted[i].name, "Folder", sorted[i].address);
    // The divider at the end of the strip has no next folder, so no row is bold there.
    item.bold = !next.empty() && same_place(sorted[i].address, next);
    items.push_back(std::move(item));
  }
  // With 1,200 folders the menu has 1,000 rows, a separator and a last row that counts all 1,200
  // and goes to the folder itself. With exactly 1,000 nothing is added.
  if (sorted.size() > kCrumbMenuRows) {
    items.push_back(MenuItem::make_separator());
    items.push_back(go_to_item(translate_format("Show all {count} folders", {{"count", std::to_string(sorted.size())}}),
                               "More", folder));
  }
  return items;
}

std::vector<MenuItem> strip_menu_items(std::span<const Crumb> earlier, const std::vector<GtkWidget*>& crumbs,
                                       std::vector<MenuItem> places) {
  std::vector<MenuItem> items;
  // However deep the location, every folder above it stays reachable from here.
  for (const Crumb& crumb : earlier) {
    if (crumb.search) continue;
    MenuItem item = MenuItem::create(crumb.label, "Folder", WindowAction::GoTo);
    item.target = MenuItem::make_parameter(g_variant_new_string(crumb.address.c_str()));
    items.push_back(std::move(item));
  }
  for (GtkWidget* crumb : crumbs) {
    // A crumb button whose child-visible flag is off is one the strip has collapsed; crumbs still
    // on show and widgets that are not crumbs get no row.
    if (!GTK_IS_BUTTON(crumb) || !gtk_widget_has_css_class(crumb, "crumb") || gtk_widget_get_child_visible(crumb)) continue;
    const char* label = gtk_button_get_label(GTK_BUTTON(crumb));
    GVariant* target = gtk_actionable_get_action_target_value(GTK_ACTIONABLE(crumb));
    if (label == nullptr || target == nullptr || !g_variant_is_of_type(target, G_VARIANT_TYPE_STRING)) continue;
    MenuItem item = MenuItem::create(label, "Folder", WindowAction::GoTo);
    // The button owns its target, so the menu item gets a new variant with its own copy of the
    // string.
    item.target = MenuItem::make_parameter(g_variant_new_string(g_variant_get_string(target, nullptr)));
    items.push_back(std::move(item));
  }
  // Added only after at least one folder row, so the menu does not start with a separator.
  if (!items.empty()) items.push_back(MenuItem::make_separator());
  for (MenuItem& place : places) items.push_back(std::move(place));
  return items;
}

// The caller gets null when there is nothing to list or when the anchor's bounds cannot be
// expressed in the bar's coordinates. The popover is attached to the bar, so the rectangle it
// points at has to be in those coordinates.
TwMenuPopover* show_crumb_menu(BrowserWindow& window, GtkWidget* anchor, std::vector<MenuItem> items, bool autohide) {
  if (items.empty()) return nullptr;
  GtkWidget* bar = GTK_WIDGET(window.parts().address_bar);
  graphene_rect_t bounds;
  if (!gtk_widget_compute_bounds(anchor, bar, &bounds)) return nullptr;
  TwMenuPopover* popover = MenuPopover::attached_to(bar, "crumb-menu");
  MenuPopover& menu = MenuPopover::of(popover);
  menu.set_items(std::move(items));
  // Set at each showing, since a drag asks for no autohide while start_crumb_subfolders asks for
  // it by default.
  gtk_popover_set_autohide(GTK_POPOVER(popover), autohide);
  // The focused widget is read before the menu pops up, because opening it can move the focus.
  if (GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window.widget())))
    menu.refocus_on_close(GTK_WINDOW(window.widget()), focus);
  menu.popup_at_rect(GdkRectangle{saturated_int(bounds.origin.x), saturated_int(bounds.origin.y),
                                  saturated_int(bounds.size.width), saturated_int(bounds.size.height)},
                     false);
  return popover;
}

// The crumb is looked up by address when the menu is shown, not when the listing starts, as the
// bar may have changed in between. The match is on the exact string, and the items go to the first
// crumb that fits.
TwMenuPopover* show_crumb_menu_for(BrowserWindow& window, const std::string& address, std::vector<MenuItem> items,
                                   bool autohide) {
  for (GtkWidget* crumb : AddressBar::crumb_buttons(window.parts().address_bar)) {
    GVariant* target = gtk_actionable_get_action_target_value(GTK_ACTIONABLE(crumb));
    if (target != nullptr && g_variant_is_of_type(target, G_VARIANT_TYPE_STRING) &&
        address == g_variant_get_string(target, nullptr))
      return show_crumb_menu(window, crumb, std::move(items), autohide);
  }
  return nullptr;
}

std::optional<std::vector<SlimChild>> read_children_slim(const std::string& folder, bool folders_only,
                                                         GCancellable* cancellable, bool addresses) {
  // Takes both forms: text with a scheme is read as a URI, the rest as a plain path.
  GFile* dir = address_scheme(folder) ? g_file_new_for_uri(folder.c_str()) : g_file_new_for_path(folder.c_str());
  if (GLibPtr<char> path{g_file_get_path(dir)}) {
    // O_DIRECTORY makes the open fail for anything but a directory. A failed open falls through to
    // GIO, but a read that fails after a good open gives none without a second try.
    const int fd = open(path.get(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      GLibPtr<char> folder_uri{g_file_get_uri(dir)};
      g_object_unref(dir);
      auto out = read_local_children(fd, folder_uri.get(), folders_only, addresses, cancellable);
      close(fd);
      return out;
    }
  }
  // What GIO says of a folder it cannot read locally (an error, or a remote folder).
  const char* attributes =
      G_FILE_ATTRIBUTE_STANDARD_NAME "," G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_TARGET_URI;
  GError* error = nullptr;
  GFileEnumerator* e = g_file_enumerate_children(dir, attributes, G_FILE_QUERY_INFO_NONE, cancellable, &error);
  std::vector<SlimChild> out;
  while (e != nullptr) {
    GFileInfo* info = g_file_enumerator_next_file(e, cancellable, &error);
    // Null means either the end or an error; the error variable tells them apart after the loop.
    if (info == nullptr) break;
    const GFileType type = g_file_info_get_file_type(info);
    const char* target = g_file_info_get_attribute_string(info, G_FILE_ATTRIBUTE_STANDARD_TARGET_URI);
    // A mountable entry with a target address, such as a share in a network listing, can be opened
    // like a folder and counts as one.
    const bool is_folder = type == G_FILE_TYPE_DIRECTORY || (target != nullptr && type == G_FILE_TYPE_MOUNTABLE);
    if (is_folder || !folders_only) {
      const char* name = g_file_info_get_name(info);
      SlimChild child;
      child.is_folder = is_folder;
      GFile* item = g_file_get_child(dir, name);
      child.hidden = item_is_hidden(item, name);
      g_object_unref(item);
      // A target address replaces the child's own and is kept even when the caller asked for no
      // addresses.
      if (target != nullptr) {
        child.address = target;
      } else if (addresses) {
        GFile* file = g_file_get_child(dir, name);
        GLibPtr<char> uri{g_file_get_uri(file)};
        g_object_unref(file);
        child.address = uri.get();
      }
      child.name = shown_name(name);
      out.push_back(std::move(child));
    }
    g_object_unref(info);
  }
  // A failed start, an error midway and a cancelled read all end as none, so a partial list is not
  // taken for the whole.
  const bool ok = e != nullptr && error == nullptr;
  g_clear_error(&error);
  if (e != nullptr) g_object_unref(e);
  g_object_unref(dir);
  if (!ok) return std::nullopt;
  return out;
}

std::unique_ptr<SubfolderListing> list_subfolders(const std::string& folder, bool show_hidden,
                                                  std::function<void(std::vector<Subfolder>)> done) {
  auto sorting = std::make_shared<Sorting>(Sorting{{}, std::move(done)});
  // Two levels of optional: an empty outer one means the text is no archive address and is read as
  // a folder below; an empty inner one means an archive address that does not parse.
  if (auto parsed = parse_zip_location(folder)) {
    if (!*parsed) {
      sort_then_hand_on(sorting);  // an archive address that does not parse lists nothing
      return std::make_unique<SubfolderListing>(nullptr);
    }
    ZipLocation place = **parsed;
    // A file inside an archive is replaced by the folder that holds it, or by an empty member path
    // when it has no parent.
    if (!place.is_folder()) place = place.parent().value_or(ZipLocation{place.archive, {}});
    // This first reference goes to the SubfolderListing returned below, which cancels and releases
    // it when dropped.
    GCancellable* cancellable = g_cancellable_new();
    list_archive_async(
        default_archive_access(), place.archive, place.member, share(cancellable),
        [sorting, show_hidden, place, cancellable = share(cancellable)](ArchiveBrowseResult result) {
          if (g_cancellable_is_cancelled(cancellable.get())) return;  // dropped: hand nothing on
          // A failed listing adds nothing and still goes on to the sort, so the receiver gets an
          // empty list rather than silence.
          if (result)
            for (const ArchiveEntry& entry : result->entries) {
              if (!entry.folder) continue;
              // Inside an archive only the leading dot marks a hidden folder; no \".hidden\" file
              // is looked up.
              if (!show_hidden && entry.name.starts_with('.')) continue;
              sorting->found.push_back({entry.name, collapse_slashes(ZipLocation{place.archive, entry.path})});
            }
          sort_then_hand_on(sorting);
        });
    return std::make_unique<SubfolderListing>(cancellable);
  }
  // A slim read: names, types and the hidden mark only, listed and sorted on one worker.
  struct Slim {
    // A copy, since the caller's string may be gone by the time the worker reads it.
    std::string folder;
    bool show_hidden;
    std::shared_ptr<Sorting> sorting;
  };
  GCancellable* cancellable = g_cancellable_new();
  GTask* task = tw::task_new(nullptr, cancellable, +[](GObject*, GAsyncResult* result, gpointer) {
    auto* slim = static_cast<Slim*>(g_task_get_task_data(G_TASK(result)));
    // This also catches a listing dropped after the worker finished but before this callback ran.
    // The receiver is not called, and its captures are freed with the task data.
    if (g_cancellable_is_cancelled(g_task_get_cancellable(G_TASK(result)))) return;  // dropped
    if (!g_task_propagate_boolean(G_TASK(result), nullptr)) slim->sorting->found.clear();
    if (slim->sorting->done) std::exchange(slim->sorting->done, nullptr)(std::move(slim->sorting->found));
  }, nullptr);
  g_task_set_task_data(task, new Slim{folder, show_hidden, std::move(sorting)}, +[](gpointer data) { delete static_cast<Slim*>(data); });
  tw::task_run_in_thread(task, +[](GTask* t, gpointer, gpointer data, GCancellable* cancel) {
    auto* slim = static_cast<Slim*>(data);
    std::optional<std::vector<SlimChild>> children = read_children_slim(slim->folder, true, cancel);
    if (children) {
      for (SlimChild& child : *children)
        if (slim->show_hidden || !child.hidden) slim->sorting->found.push_back({std::move(child.name), std::move(child.address)});
      // Sorted while still on the worker, so a long list does not hold up the window.
      sort_subfolders(slim->sorting->found);
    }
    // False for an unreadable folder, which the completion callback turns into an empty list.
    tw::task_return_boolean(t, children.has_value());
  });
  g_object_unref(task);
  return std::make_unique<SubfolderListing>(cancellable);
}

void start_crumb_subfolders(BrowserWindow& window, const std::string& folder, const std::string& next, bool show_hidden,
                            bool autohide) {
  CrumbListing& state = listing_of(window);
  // Raised before the listing starts and captured with it. If a first request gets 1 and a second
  // gets 2, a late result of the first finds 2 and shows nothing.
  const std::uint64_t generation = ++state.generation;
  // Replacing the task drops the older listing at once; an older sort still running ends
  // quietly on the generation.
  state.task = list_subfolders(
      folder, show_hidden,
      [weak = WeakObject<TwBrowserWindow>(window.widget()), generation, folder, next, autohide](std::vector<Subfolder> found) {
        // The window may have closed while the worker ran, so it is held weakly and checked before
        // its state is touched.
        Ref<TwBrowserWindow> alive = weak.lock();
        if (!alive) return g_debug("Failed to upgrade `window`");
        BrowserWindow& w = BrowserWindow::of(alive.get());
        if (listing_of(w).generation != generation) return;
        // Nothing appears when the folder has no subfolders to show or its crumb has left the bar.
        show_crumb_menu_for(w, folder, crumb_subfolder_items(found, folder, next), autohide);
      });
}

std::uint64_t crumb_menu_generation(BrowserWindow& window) { return listing_of(window).generation; }

}  // namespace tw
