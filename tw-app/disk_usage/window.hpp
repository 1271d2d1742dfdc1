// The disk-usage window: one scanned folder, shown one folder of its tree at a time as crumbs,
// a list by size and a treemap; rescanning, cancelling and an item menu whose commands run in
// the browser window that opened it.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/disk_usage/treemap_view.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/sizes/tree.hpp"

G_BEGIN_DECLS
#define TW_TYPE_DISK_USAGE_WINDOW (tw_disk_usage_window_get_type())
G_DECLARE_FINAL_TYPE(TwDiskUsageWindow, tw_disk_usage_window, TW, DISK_USAGE_WINDOW, GtkApplicationWindow)
G_END_DECLS

namespace tw {

// What the opening browser window lends the disk-usage window (it cannot be reached from here).
struct DiskUsageOwner {
  GtkWindow* window = nullptr;
  // The item menu in `parent` at (x, y); its entries name the window's own item actions.
  std::function<void(GtkWidget* parent, const std::string& location, bool is_folder, double x, double y)> item_menu;
  // The owner's delete command for one location; `done` runs once it has ended, whatever the outcome.
  std::function<void(const std::string& location, std::function<void()> done)> trash;
};

struct Crumb {
  std::string label;
  TreemapPath path;
};

struct UsageRow {
  std::string name;
  std::string share_text;
  std::size_t index = 0;
  std::uint64_t size = 0;
  std::uint64_t item_count = 0;
  double share = 0;
  bool partial = false;
  SizeNodeKind kind = SizeNodeKind::File;
};

[[nodiscard]] std::vector<UsageRow> usage_rows(const SizeNode& folder);
// The path of a location in the tree, by exact uri.
[[nodiscard]] std::optional<TreemapPath> size_tree_path_of(const SizeTree& tree, std::string_view location);
// Takes a node out, its size and count (and the folder itself) taken from every node above it.
void size_tree_remove_node(SizeTree& tree, const TreemapPath& path);
// The shown path once the node at `removed` is gone.
[[nodiscard]] TreemapPath shown_path_after_removal(TreemapPath shown, const TreemapPath& removed);
// The row index a cell widget name carries ("disk-usage-row-12").
[[nodiscard]] std::optional<std::uint64_t> usage_row_index_of_name(std::string_view name);

class DiskUsageWindow {
 public:
  static TwDiskUsageWindow* open(DiskUsageOwner owner, const std::string& location);
  static DiskUsageWindow& of(TwDiskUsageWindow* window);

  explicit DiskUsageWindow(TwDiskUsageWindow* self) : self_(self) { g_weak_ref_init(&owner_ref_, nullptr); }
  ~DiskUsageWindow() { g_weak_ref_clear(&owner_ref_); }
  DiskUsageWindow(const DiskUsageWindow&) = delete;
  DiskUsageWindow& operator=(const DiskUsageWindow&) = delete;

  void start_scan();
  void cancel_scan();
  void scanning_status_text(std::uint64_t items, std::uint64_t bytes);
  void finish_scan(std::expected<SizeTree, SizeScanError> result, std::optional<std::string> return_to);
  void show_folder(const TreemapPath& path);
  void set_crumbs(const std::vector<Crumb>& crumbs);
  void go_up();
  void enter(const TreemapPath& relative);
  void fill_list(const SizeNode* folder);
  void select_row(std::size_t index);
  void item_menu_at(const TreemapPath& relative, GtkWidget* source, double x, double y);
  void keyboard_item_menu();
  void run_item_command(std::string_view action, const std::string& location);
  void remove_item(const std::string& location);

  [[nodiscard]] const std::string& location() const { return location_; }
  [[nodiscard]] const TreemapPath& shown_path() const { return shown_path_; }
  [[nodiscard]] bool scanning() const { return scan_.get() != nullptr; }
  [[nodiscard]] std::uint64_t scan_generation() const { return scan_generation_; }
  [[nodiscard]] const SizeTreeSlot& tree() const { return tree_; }
  [[nodiscard]] TwTreemapView* treemap() const { return treemap_; }
  [[nodiscard]] GtkLabel* total_label() const { return total_label_; }
  [[nodiscard]] GtkLabel* status_label() const { return status_label_; }
  [[nodiscard]] GtkLabel* title_label() const { return title_label_; }
  [[nodiscard]] GtkWidget* up_button() const { return up_button_; }
  [[nodiscard]] GtkWidget* rescan_button() const { return rescan_button_; }
  [[nodiscard]] GtkWidget* cancel_button() const { return cancel_button_; }
  [[nodiscard]] GtkWidget* crumb_box() const { return crumb_box_; }
  [[nodiscard]] GtkPaned* paned() const { return paned_; }
  [[nodiscard]] GtkColumnView* column_view() const { return column_view_; }
  [[nodiscard]] GtkSingleSelection* selection() const { return selection_; }
  [[nodiscard]] GListStore* list_store() const { return list_store_; }

 private:
  friend struct DiskUsageWindowAccess;
  void build();
  void build_list();
  [[nodiscard]] const SizeNode* resolve(const TreemapPath& full) const;
  void set_title(const std::string& name);
  void select_from_view(const TreemapPath& relative);

  TwDiskUsageWindow* self_;
  SizeTreeSlot tree_ = std::make_shared<std::optional<SizeTree>>();
  DiskUsageOwner owner_;
  GWeakRef owner_ref_{};
  GtkLabel* title_label_ = nullptr;
  GtkWidget* content_ = nullptr;
  GtkWidget* up_button_ = nullptr;
  GtkWidget* crumb_box_ = nullptr;
  GtkLabel* total_label_ = nullptr;
  GtkLabel* status_label_ = nullptr;
  GtkWidget* rescan_button_ = nullptr;
  GtkWidget* cancel_button_ = nullptr;
  GtkPaned* paned_ = nullptr;
  TwTreemapView* treemap_ = nullptr;
  std::string location_;
  TreemapPath shown_path_;
  Ref<GCancellable> scan_;
  std::uint64_t scan_generation_ = 0;
  std::string note_;
  GListStore* list_store_ = nullptr;
  GtkSingleSelection* selection_ = nullptr;
  GtkColumnView* column_view_ = nullptr;
  bool syncing_ = false;
  bool allocated_once_ = false;
};

}  // namespace tw
