// The breadcrumbs' menus of subfolders: a folder listed off the main context, sorted on a
// worker, at most 1,000 rows with the next folder of the path in bold. A newer request drops
// the older one.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tw-app/menu_item/menu_item.hpp"
#include "tw-core/location/crumbs.hpp"

typedef struct _TwMenuPopover TwMenuPopover;

namespace tw {

class BrowserWindow;

inline constexpr std::size_t kCrumbMenuRows = 1000;

struct Subfolder {
  std::string name;
  std::string address;
};

// A running subfolder listing; dropping it stops the listing, and nothing is handed on.
class SubfolderListing {
 public:
  explicit SubfolderListing(GCancellable* cancellable) : cancellable_(cancellable) {}
  ~SubfolderListing() {
    if (cancellable_ == nullptr) return;
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
  }
  SubfolderListing(const SubfolderListing&) = delete;
  SubfolderListing& operator=(const SubfolderListing&) = delete;

 private:
  GCancellable* cancellable_ = nullptr;  // owned
};

// One child of a folder as the slim read gives it.
struct SlimChild {
  std::string name;     // bad UTF-8 replaced
  std::string address;  // its target address when it has one
  bool is_folder = false;
  bool hidden = false;
};
// Reads a folder's children with names, types and the hidden mark only (no full listing
// attributes), for callers already on a worker; none when the folder cannot be read. Without
// `addresses` a child's address is left empty unless it has a target of its own.
std::optional<std::vector<SlimChild>> read_children_slim(const std::string& folder, bool folders_only,
                                                         GCancellable* cancellable, bool addresses = true);

// Lists the folders of a folder (hidden ones only when asked) with a slim read of names and
// types, sorts them on the same worker and hands them on; an unreadable folder gives none. Inside an archive ("tw-zip:") the member
// folders of the folder are listed, of a member's folder for a member that is a file.
std::unique_ptr<SubfolderListing> list_subfolders(const std::string& folder, bool show_hidden,
                                                  std::function<void(std::vector<Subfolder>)> done);

// Natural order of the folded names (case and accents aside), ties by bytes; stable.
void sort_subfolders(std::vector<Subfolder>& folders);
// The first 1,000 as rows, then "Show all {count} folders" when there are more.
std::vector<MenuItem> crumb_subfolder_items(const std::vector<Subfolder>& sorted, const std::string& folder,
                                            const std::string& next);

// The « menu: every crumb before the built ones, the collapsed crumbs among `crumbs` (in strip
// order), a separator when there was one, then the places as they are given.
std::vector<MenuItem> strip_menu_items(std::span<const Crumb> earlier, const std::vector<GtkWidget*>& crumbs,
                                       std::vector<MenuItem> places);
TwMenuPopover* show_crumb_menu(BrowserWindow& window, GtkWidget* anchor, std::vector<MenuItem> items, bool autohide);
// Anchored at the crumb whose folder is the address; nothing when it is no longer shown.
TwMenuPopover* show_crumb_menu_for(BrowserWindow& window, const std::string& address, std::vector<MenuItem> items,
                                   bool autohide);
// Lists the folder and shows its menu.
void start_crumb_subfolders(BrowserWindow& window, const std::string& folder, const std::string& next, bool show_hidden,
                            bool autohide = true);
// The generation of crumb menu listings of the window (raised by each request).
std::uint64_t crumb_menu_generation(BrowserWindow& window);

}  // namespace tw
