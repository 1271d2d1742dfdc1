// The treemap of one folder of a finished size scan: rectangles by size, nested under their
// folders' name strips, coloured by kind from the stylesheet's swatches, painted into one
// texture; the pointer hovers, selects, activates and asks for a menu.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>

#include "tw-app/disk_usage/treemap_paint.hpp"
#include "tw-core/sizes/tree.hpp"

G_BEGIN_DECLS
#define TW_TYPE_TREEMAP_VIEW (tw_treemap_view_get_type())
G_DECLARE_FINAL_TYPE(TwTreemapView, tw_treemap_view, TW, TREEMAP_VIEW, GtkWidget)
G_END_DECLS

namespace tw {

// The host's slot for the last scan's tree; empty while the host has taken the tree out.
using SizeTreeSlot = std::shared_ptr<std::optional<SizeTree>>;

struct TreemapRenderKey {
  int width = 0, height = 0;
  TreemapPalette palette{};
  std::optional<TreemapPath> hover, selected;
  friend bool operator==(const TreemapRenderKey&, const TreemapRenderKey&) = default;
};

class TreemapView {
 public:
  static TwTreemapView* create();
  static TreemapView& of(TwTreemapView* view);

  explicit TreemapView(TwTreemapView* owner) : owner_(owner) {}

  void show(SizeTreeSlot tree, TreemapPath shown_path);
  void clear();
  void set_selected_path(std::optional<TreemapPath> path);
  [[nodiscard]] const std::optional<TreemapPath>& selected_path() const { return selected_path_; }
  [[nodiscard]] const std::optional<TreemapPath>& hover_path() const { return hover_path_; }
  [[nodiscard]] const std::vector<TreemapViewCell>& cells() const { return cells_; }
  [[nodiscard]] GtkPicture* picture() const { return picture_; }
  [[nodiscard]] GtkWidget* label_layer() const { return label_layer_; }
  void set_labels(const std::vector<TreemapLabel>& labels);

  std::function<void(const TreemapPath&)> on_cell_selected;
  std::function<void(const TreemapPath&)> on_cell_activated;
  std::function<void(const TreemapPath&, double, double)> on_cell_menu;

  // What the pointer does at a point of the view.
  void pointer_moved(std::optional<double> x, double y);
  void pressed(unsigned button, int presses, double x, double y);
  [[nodiscard]] std::optional<std::string> tooltip_at(double x, double y) const;

  [[nodiscard]] TreemapPalette read_palette() const;
  void render();

 private:
  friend struct TreemapViewAccess;
  [[nodiscard]] const SizeNode* shown_node() const;
  void allocate(int width, int height);
  void check_palette();

  TwTreemapView* owner_;
  SizeTreeSlot tree_;
  TreemapPath shown_path_;
  std::vector<TreemapViewCell> cells_;
  std::optional<TreemapPath> hover_path_, selected_path_;
  GtkPicture* picture_ = nullptr;
  GtkWidget* label_layer_ = nullptr;
  std::vector<GtkWidget*> swatches_;
  std::optional<TreemapRenderKey> render_key_;
  bool laid_out_ = false;
  bool idle_pending_ = false;
  int width_ = 0, height_ = 0;
};

}  // namespace tw
