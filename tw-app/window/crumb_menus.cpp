#include "tw-app/window/crumb_menus.hpp"

#include <algorithm>
#include <memory>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-core/archive/archive_listing.hpp"
#include "tw-core/archive/zip_location.hpp"
#include "tw-core/entry/listing.hpp"
#include "tw-core/entry/sort_key.hpp"
#include "tw-core/location/crumbs.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

constexpr const char* kStateKey = "tw-crumb-menu-listing";

// One listing per window: a newer request replaces (and so stops) the older one.
struct CrumbListing {
  std::uint64_t generation = 0;
  std::unique_ptr<SubfolderListing> task;
};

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

struct Sorting {
  std::vector<Subfolder> found;
  std::function<void(std::vector<Subfolder>)> done;
};

// Sorting runs on a worker; nothing keeps it from ending, and its result goes on as it is.
void sort_then_hand_on(std::shared_ptr<Sorting> sorting) {
  GTask* task = g_task_new(nullptr, nullptr, +[](GObject*, GAsyncResult* result, gpointer) {
    auto& s = *static_cast<std::shared_ptr<Sorting>*>(g_task_get_task_data(G_TASK(result)));
    if (!g_task_propagate_boolean(G_TASK(result), nullptr)) s->found.clear();
    if (s->done) std::exchange(s->done, nullptr)(std::move(s->found));
  }, nullptr);
  g_task_set_task_data(task, new std::shared_ptr<Sorting>(std::move(sorting)),
                       +[](gpointer data) { delete static_cast<std::shared_ptr<Sorting>*>(data); });
  g_task_run_in_thread(task, +[](GTask* t, gpointer, gpointer data, GCancellable*) {
    sort_subfolders((*static_cast<std::shared_ptr<Sorting>*>(data))->found);
    g_task_return_boolean(t, TRUE);
  });
  g_object_unref(task);
}

}  // namespace

void sort_subfolders(std::vector<Subfolder>& folders) {
  struct Keyed {
    SortKey key;
    Subfolder folder;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(folders.size());
  for (Subfolder& f : folders) keyed.push_back({fold_for_sort(f.name), std::move(f)});
  std::ranges::stable_sort(keyed, [](const Keyed& a, const Keyed& b) {
    return compare_names(a.key, a.folder.name, b.key, b.folder.name) == std::strong_ordering::less;
  });
  folders.clear();
  for (Keyed& k : keyed) folders.push_back(std::move(k.folder));
}

std::vector<MenuItem> crumb_subfolder_items(const std::vector<Subfolder>& sorted, const std::string& folder,
                                            const std::string& next) {
  std::vector<MenuItem> items;
  for (std::size_t i = 0; i < sorted.size() && i < kCrumbMenuRows; ++i) {
    MenuItem item = go_to_item(sorted[i].name, "Folder", sorted[i].address);
    item.bold = !next.empty() && same_place(sorted[i].address, next);
    items.push_back(std::move(item));
  }
  if (sorted.size() > kCrumbMenuRows) {
    items.push_back(MenuItem::make_separator());
    items.push_back(go_to_item(translate_format("Show all {count} folders", {{"count", std::to_string(sorted.size())}}),
                               "More", folder));
  }
  return items;
}

TwMenuPopover* show_crumb_menu(BrowserWindow& window, GtkWidget* anchor, std::vector<MenuItem> items, bool autohide) {
  if (items.empty()) return nullptr;
  GtkWidget* bar = GTK_WIDGET(window.parts().address_bar);
  graphene_rect_t bounds;
  if (!gtk_widget_compute_bounds(anchor, bar, &bounds)) return nullptr;
  TwMenuPopover* popover = MenuPopover::attached_to(bar, "crumb-menu");
  MenuPopover& menu = MenuPopover::of(popover);
  menu.set_items(std::move(items));
  gtk_popover_set_autohide(GTK_POPOVER(popover), autohide);
  if (GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window.widget())))
    menu.refocus_on_close(GTK_WINDOW(window.widget()), focus);
  menu.popup_at_rect(GdkRectangle{int(bounds.origin.x), int(bounds.origin.y), int(bounds.size.width), int(bounds.size.height)},
                     false);
  return popover;
}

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

std::unique_ptr<SubfolderListing> list_subfolders(const std::string& folder, bool show_hidden,
                                                  std::function<void(std::vector<Subfolder>)> done) {
  auto sorting = std::make_shared<Sorting>(Sorting{{}, std::move(done)});
  if (auto parsed = parse_zip_location(folder)) {
    if (!*parsed) {
      sort_then_hand_on(sorting);  // an archive address that does not parse lists nothing
      return std::make_unique<SubfolderListing>(static_cast<GCancellable*>(nullptr));
    }
    ZipLocation place = **parsed;
    if (!place.is_folder()) place = place.parent().value_or(ZipLocation{place.archive, {}});
    GCancellable* cancellable = g_cancellable_new();
    list_archive_async(
        ArchiveListRequest{place.archive, place.member, share(cancellable)},
        [sorting, show_hidden, place, cancellable = share(cancellable)](ArchiveListingResult result) {
          if (g_cancellable_is_cancelled(cancellable.get())) return;  // dropped: hand nothing on
          if (result)
            for (const ArchiveMember& member : result->members) {
              if (member.size || !member.path.ends_with('/')) continue;  // files
              if (!show_hidden && member.name.starts_with('.')) continue;
              sorting->found.push_back(
                  {member.name, collapse_slashes(ZipLocation{place.archive, place.member + member.name + "/"})});
            }
          sort_then_hand_on(sorting);
        });
    return std::make_unique<SubfolderListing>(cancellable);
  }
  return std::make_unique<SubfolderListing>(ListingTask::start(
      folder,
      [sorting, show_hidden](std::vector<Entry> batch) {
        for (Entry& entry : batch) {
          if (!entry.is_dir || (!show_hidden && entry.is_hidden)) continue;
          sorting->found.push_back({entry.name, entry.target_uri.value_or(entry.uri)});
        }
      },
      [sorting](ListingResult result) {
        if (!result) sorting->found.clear();
        sort_then_hand_on(sorting);
      }));
}

void start_crumb_subfolders(BrowserWindow& window, const std::string& folder, const std::string& next, bool show_hidden,
                            bool autohide) {
  CrumbListing& state = listing_of(window);
  const std::uint64_t generation = ++state.generation;
  // Replacing the task drops the older listing at once; an older sort still running ends
  // quietly on the generation.
  state.task = list_subfolders(
      folder, show_hidden,
      [weak = WeakObject<TwBrowserWindow>(window.widget()), generation, folder, next, autohide](std::vector<Subfolder> found) {
        Ref<TwBrowserWindow> alive = weak.lock();
        if (!alive) return g_debug("Failed to upgrade `window`");
        BrowserWindow& w = BrowserWindow::of(alive.get());
        if (listing_of(w).generation != generation) return;
        show_crumb_menu_for(w, folder, crumb_subfolder_items(found, folder, next), autohide);
      });
}

std::uint64_t crumb_menu_generation(BrowserWindow& window) { return listing_of(window).generation; }

}  // namespace tw
