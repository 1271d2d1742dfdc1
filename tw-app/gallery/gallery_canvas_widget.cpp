/*
 * Lays out photos in justified rows inside a scrollable GTK widget and keeps tile widgets just for
 * the rows near the view. Model changes update the aspect ratios and the cached layout; the next
 * allocation then settles the scroll range, hands tiles to photos and starts their thumbnail
 * loads, with a sharp picture for tiles in sight. Pointer and key input is resolved against the
 * same layout to change selection, focus and anchor. CanvasState, which lives inside the widget
 * instance, holds what these steps share. Picture loads carry a cancellable and weak references,
 * because a tile may move on to another photo meanwhile.
 */
#include "tw-app/gallery/gallery_canvas_widget.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <new>
#include <utility>

#include "tw-app/folder_view/cells/cell_icon.hpp"
#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/gallery/gallery_loading.hpp"
#include "tw-app/gallery/gallery_tile.hpp"
#include "tw-app/gallery/gallery_tooltip.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/picture_guard/guard.hpp"
#include "tw-app/thumbnails/generate.hpp"
#include "tw-app/picture_guard/trace.hpp"
#include "tw-app/thumbnails/kept.hpp"
#include "tw-app/thumbnails/slots.hpp"
#include "tw-app/thumbnails/thumbnails.hpp"
#include "tw-app/thumbnails/worker.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/location/address.hpp"

namespace tw {

namespace {

constexpr double kPendingClickSlop = 4.0;
// Goes into each layout computation here, full or patched. A different value in one of them would
// give heights and rows that no longer agree with the cached layout.
constexpr std::int32_t kGap = 4;
// The layout key of a layout emptied for the loading state; (0, 0) is no valid layout.
constexpr std::pair<int, int> kNoLayout{0, 0}, kLoadingLayout{-1, -1};

// What a tile last asked the thumbnail service for.
struct ThumbnailKey {
  // Part of the key so that a file rewritten under the same address counts as a new picture and is
  // loaded again.
  std::optional<std::int64_t> modified;
  std::string uri;
  std::int32_t size = 0;
  friend bool operator==(const ThumbnailKey&, const ThumbnailKey&) = default;
};

// What a tile last asked a sharp picture of: the photo at its size in device pixels.
struct SharpKey {
  // The size is part of the key: a tile that grows, or a window that moves to a screen of another
  // scale, asks anew, while another allocation at the same size does not.
  std::string uri;
  std::int32_t width = 0, height = 0;
  friend bool operator==(const SharpKey&, const SharpKey&) = default;
};

// One tile widget, made once and used again for whichever photo needs a place; spare while its
// slot holds no photo.
struct Tile {
  GtkWidget* widget = nullptr;  // a child of the canvas
  TwGalleryPicture* picture = nullptr;  // the tile's child
  // Shared with the owners' registry through register_slot, so a tile changes the slot's contents
  // in place and never swaps in another slot after make_tile.
  std::shared_ptr<CellSlot> slot;  // position meaningful only while it holds an item
  std::optional<ThumbnailKey> thumbnail_key;
  Ref<GCancellable> thumbnail_load;
  std::optional<SharpKey> sharp_key;
  Ref<GCancellable> sharp_load;

  // Cancels the load it replaces, so at most one thumbnail load per tile stays live; an empty
  // reference just cancels. The result of a cancelled load is dropped in the callback, which tests
  // the same cancellable.
  void set_thumbnail_load(Ref<GCancellable> load) {
    if (thumbnail_load) g_cancellable_cancel(thumbnail_load.get());
    thumbnail_load = std::move(load);
  }
  void set_sharp_load(Ref<GCancellable> load) {
    if (sharp_load) g_cancellable_cancel(sharp_load.get());
    sharp_load = std::move(load);
  }
  // Clearing the key along with the load matters: with the key left in place,
  // request_sharp_picture would take the picture as loaded or loading and not ask again for this
  // photo at this size.
  void cancel_sharp() {
    set_sharp_load({});
    sharp_key.reset();
  }
  [[nodiscard]] bool shows(guint position) const { return slot->item && slot->position == position; }
};

// Converting a double outside the target range is undefined in C++, hence the clamp, and NaN
// passes through a clamp, hence the test before it. The fraction is cut towards zero: 99.5 gives
// 99 and -3.7 gives -3.
std::int32_t truncate_to_i32(double value) {
  if (std::isnan(value)) return 0;
  return std::int32_t(std::clamp(value, double(std::numeric_limits<std::int32_t>::min()),
                                 double(std::numeric_limits<std::int32_t>::max())));
}

}  // namespace

struct CanvasState;

// The canvas as the gallery's listing road sees it.
class CanvasListing final : public GalleryCanvas {
 public:
  explicit CanvasListing(TwGalleryCanvas* canvas) : canvas_(canvas) {}
  GtkAdjustment* vertical_adjustment() override;
  int top_offset() override;
  std::optional<VisibleDates> visible_date_range() override;
  bool fills_visible_height() override;
  void set_listing(bool on) override { gallery_canvas::set_loading(canvas_, on); }
  void set_fresh(bool on) override { gallery_canvas::set_anchored(canvas_, on); }

 private:
  TwGalleryCanvas* canvas_;
};

struct CanvasState {
  explicit CanvasState(TwGalleryCanvas* canvas) : self(canvas), listing(canvas) {}
  TwGalleryCanvas* self;
  CanvasListing listing;
  JustifiedLayout layout;
  // One entry for each model row, in model order, with nothing where the size is unknown.
  // items_changed and set_model keep it in step even during loading, so a layout can be rebuilt
  // from it at any time.
  std::vector<std::optional<double>> aspects;
  Ref<GtkAdjustment> hadjustment, vadjustment;
  gulong hadjustment_handler = 0, vadjustment_handler = 0;
  GtkScrollablePolicy hpolicy = GTK_SCROLL_MINIMUM, vpolicy = GTK_SCROLL_MINIMUM;
  Ref<GtkSelectionModel> model;
  gulong items_handler = 0, selection_handler = 0;
  std::vector<std::function<void()>> listeners;
  // The width and row height that `layout` was computed for, or one of the two marker keys.
  // Whoever changes the aspects must patch the layout or reset this key, or layout_for would go on
  // returning rows for the old list.
  std::pair<int, int> layout_key = kNoLayout;
  int row_height = 160;
  // Pixels by which kept rows moved in the content since the scroll value was last set. It adds up
  // over several model changes and is spent in configure; until then the true top of the view is
  // the scroll value plus this.
  std::int32_t scroll_correction = 0;
  bool loading = false, anchored = false, sync_scheduled = false;
  // `focus` is where the keys start from, `anchor` the fixed end of a range, `pending_click` a
  // press on a selected photo that waits for its release, and `pending_scroll` a target asked for
  // before the canvas had a width. Model changes shift the first three.
  std::optional<guint> focus, anchor, pending_click, pending_scroll;
  // The focused photo's address: a reload that replaces its row finds the same photo again.
  std::string focus_uri;
  // Every tile made for the canvas: the placed ones in layout order, then the hidden spares.
  std::vector<Tile> tiles;
  std::shared_ptr<CellOwners> owners;

  [[nodiscard]] guint count() const { return model ? g_list_model_get_n_items(G_LIST_MODEL(model.get())) : 0; }
  [[nodiscard]] int width() const { return std::max(1, gtk_widget_get_width(GTK_WIDGET(self))); }
  [[nodiscard]] double scroll() const { return vadjustment ? gtk_adjustment_get_value(vadjustment.get()) : 0.0; }
  [[nodiscard]] bool rtl() const { return gtk_widget_get_direction(GTK_WIDGET(self)) == GTK_TEXT_DIR_RTL; }
  [[nodiscard]] std::optional<guint> usable_focus() const {
    return focus && *focus < count() ? focus : std::nullopt;
  }
  // The visible part of the content: value and page size.
  [[nodiscard]] std::pair<double, double> viewport() const {
    // A page size of 0 means the adjustment has not been configured yet; the widget's height then
    // stands in, with the view at the top.
    if (vadjustment && gtk_adjustment_get_page_size(vadjustment.get()) > 0)
      return {gtk_adjustment_get_value(vadjustment.get()), gtk_adjustment_get_page_size(vadjustment.get())};
    return {0.0, double(gtk_widget_get_height(GTK_WIDGET(self)))};
  }

  const JustifiedLayout& layout_for(int for_width);
  [[nodiscard]] const JustifiedLayout& current_layout() { return layout_for(width()); }
  [[nodiscard]] std::optional<std::pair<std::size_t, std::size_t>> visible_rows() const;
  // The correction goes too, since it describes a move within the layout being dropped. The resize
  // makes GTK measure and allocate again, which computes the new layout; the sync is for the
  // listeners.
  void reset_layout() {
    layout_key = kNoLayout;
    scroll_correction = 0;
    gtk_widget_queue_resize(GTK_WIDGET(self));
    schedule_sync();
  }
  void schedule_sync();
  void rebuild_aspects();

  void drop_tiles() {
    for (Tile& tile : tiles) {
      tile.set_thumbnail_load({});
      tile.cancel_sharp();
      gtk_widget_unparent(tile.widget);
    }
    tiles.clear();
  }
  // Every bound tile binds again at the next allocation.
  void unbind_tiles() {
    // A position no photo can have makes the early return in bind fail, though the item is still
    // there. The thumbnail key stays, so an unchanged photo is not loaded again; tile_showing
    // finds no such tile until then.
    for (Tile& tile : tiles) tile.slot->position = G_MAXUINT32;
  }
  [[nodiscard]] Tile* tile_showing(guint position) {
    auto it = std::ranges::find_if(tiles, [&](const Tile& tile) { return tile.shows(position); });
    return it != tiles.end() ? &*it : nullptr;
  }
  void drop_adjustment(bool vertical) {
    Ref<GtkAdjustment>& held = vertical ? vadjustment : hadjustment;
    gulong& handler = vertical ? vadjustment_handler : hadjustment_handler;
    if (held && handler != 0) g_signal_handler_disconnect(held.get(), std::exchange(handler, 0));
    held = {};
  }
  void disconnect_model() {
    if (!model) return;
    if (items_handler != 0) g_signal_handler_disconnect(model.get(), std::exchange(items_handler, 0));
    if (selection_handler != 0) g_signal_handler_disconnect(model.get(), std::exchange(selection_handler, 0));
    model = {};
  }
  void set_adjustment(bool vertical, GtkAdjustment* adjustment);
  void configure(int width, int height);
  void sync_tiles(int width);
  void bind(Tile& tile, guint position);
  void unbind(Tile& tile);
  Tile make_tile();
  // Twice the row height in device pixels, so that a thumbnail is sharp enough to scale down.
  [[nodiscard]] std::int32_t thumbnail_size() const {
    return row_height * gtk_widget_get_scale_factor(GTK_WIDGET(self)) * 2;
  }
  [[nodiscard]] std::optional<ThumbnailRequest> thumbnail_request(const Tile& tile, const Entry& entry);
  void start_thumbnail_load(Tile& tile, const Entry& entry);
  void connect_tile_tooltip(GtkWidget* tile);
  void request_sharp_picture(Tile& tile, int width, int height);
  void look(Tile& tile, guint position);
  void items_changed(guint position, guint removed, guint added);
  void scroll_to(guint position);
};

}  // namespace tw

// GObject allocates the instance as zeroed raw memory and runs no C++ constructors. The state is
// therefore built by hand in `storage` by the init function and destroyed by hand in finalize;
// `state` points into the same instance.
struct _TwGalleryCanvas {
  GtkWidget parent_instance;
  tw::CanvasState* state;
  alignas(tw::CanvasState) unsigned char storage[sizeof(tw::CanvasState)];
};

using tw::CanvasState;

enum { PROP_0, PROP_HADJUSTMENT, PROP_VADJUSTMENT, PROP_HSCROLL_POLICY, PROP_VSCROLL_POLICY };
enum { SIGNAL_ACTIVATE, N_SIGNALS };
static guint canvas_signals[N_SIGNALS];

G_DEFINE_FINAL_TYPE_WITH_CODE(TwGalleryCanvas, tw_gallery_canvas, GTK_TYPE_WIDGET,
                              G_IMPLEMENT_INTERFACE(GTK_TYPE_SCROLLABLE, nullptr))

namespace tw {

namespace {

CanvasState& state_of(TwGalleryCanvas* canvas) { return *canvas->state; }

// The object at a position as a file item (a tree row gives its item).
Ref<TwFileItem> file_item_at(GtkSelectionModel* model, guint position) {
  if (model == nullptr) return {};
  // g_list_model_get_item gives a new reference, which adopt takes over, and null past the end, so
  // an out-of-range position comes back as an empty reference.
  Ref<GObject> held = adopt(static_cast<GObject*>(g_list_model_get_item(G_LIST_MODEL(model), position)));
  if (held && GTK_IS_TREE_LIST_ROW(held.get()))
    held = adopt(static_cast<GObject*>(gtk_tree_list_row_get_item(GTK_TREE_LIST_ROW(held.get()))));
  if (!held || !TW_IS_FILE_ITEM(held.get())) return {};
  return share(TW_FILE_ITEM(held.get()));
}

void make_tile_widgets(Tile& tile) {
  TwGalleryTile* made = gallery_tile::create();
  tile.widget = GTK_WIDGET(made);
  tile.picture = gallery_tile::picture(made);
}

bool shows_focus_rings(GtkWidget* widget) {
  GtkRoot* root = gtk_widget_get_root(widget);
  return root != nullptr && GTK_IS_WINDOW(root) && gtk_window_get_focus_visible(GTK_WINDOW(root));
}

}  // namespace

// The pixel size comes from the entry's metadata: 3000 by 2000 gives 1.5. An unknown size or a
// height of 0, which would divide by zero, gives nothing and leaves the shape to the layout.
std::optional<double> gallery_aspect_ratio(TwFileItem* item) {
  if (item == nullptr) return std::nullopt;
  const std::optional<PixelSize>& size = file_item::entry(item).entry.meta.pixel_size;
  if (!size || size->height == 0) return std::nullopt;
  return double(size->width) / double(size->height);
}

// Returns the one cached layout by reference, so a later call with another width, or a model
// change, replaces what an earlier caller still reads. While loading it empties the layout once
// and then hands out the same empty one whatever the width; reset_layout clears the key so that
// the real one is computed afterwards.
const JustifiedLayout& CanvasState::layout_for(int for_width) {
  if (loading) {
    if (layout_key != kLoadingLayout) {
      layout = JustifiedLayout{};
      layout_key = kLoadingLayout;
    }
    return layout;
  }
  if (layout_key != std::pair{for_width, row_height}) {
    layout = JustifiedLayout::compute(aspects, for_width, row_height, kGap, false);
    layout_key = {for_width, row_height};
  }
  return layout;
}

// Answers from the cached layout and never computes one, because items_changed needs the rows as
// they were laid out before the change. It gives nothing unless the canvas is anchored, and
// nothing when the cache is for another width or row height. Both marker keys fail the first test,
// their widths being 0 and -1.
std::optional<std::pair<std::size_t, std::size_t>> CanvasState::visible_rows() const {
  if (!anchored || loading || layout_key.first <= 0) return std::nullopt;
  if (layout_key != std::pair{width(), row_height}) return std::nullopt;
  const auto [value, page] = viewport();
  // Rows may already have moved in a patched layout that configure has not yet applied, so the
  // correction counts as part of the scroll value.
  const double top = value + scroll_correction;
  // Rounds outwards so that a row showing a fraction of a pixel is included: a top of 99.5 with a
  // page of 400 asks for the band from 99 to 500.
  const auto rows = layout.rows_in_band(truncate_to_i32(top), truncate_to_i32(std::ceil(top + page)));
  if (rows.first >= rows.second) return std::nullopt;
  return rows;
}

// Many changes in a row end in one run of the listeners: the flag stays set until the idle
// callback starts. The callback holds the canvas weakly, so a canvas destroyed meanwhile is
// neither kept alive nor touched.
void CanvasState::schedule_sync() {
  if (sync_scheduled) return;
  sync_scheduled = true;
  auto* weak = g_new0(GWeakRef, 1);
  g_weak_ref_init(weak, self);
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        Ref<GObject> canvas = adopt(static_cast<GObject*>(g_weak_ref_get(static_cast<GWeakRef*>(data))));
        if (!canvas) {
          g_debug("Failed to upgrade `canvas`");
          return G_SOURCE_REMOVE;
        }
        CanvasState& s = state_of(TW_GALLERY_CANVAS(canvas.get()));
        // Cleared before the listeners run, so that one of them can schedule the next round.
        s.sync_scheduled = false;
        // A listener may add another; run the ones there were.
        const std::vector<std::function<void()>> now = s.listeners;
        for (const auto& listener : now) listener();
        return G_SOURCE_REMOVE;
      },
      weak,
      +[](gpointer data) {
        g_weak_ref_clear(static_cast<GWeakRef*>(data));
        g_free(data);
      });
}

void CanvasState::rebuild_aspects() {
  aspects.clear();
  const guint n = count();
  aspects.reserve(n);
  for (guint i = 0; i < n; ++i) aspects.push_back(gallery_aspect_ratio(file_item_at(model.get(), i).get()));
}

GtkAdjustment* CanvasListing::vertical_adjustment() { return state_of(canvas_).vadjustment.get(); }

int CanvasListing::top_offset() { return state_of(canvas_).scroll_correction; }

std::optional<VisibleDates> CanvasListing::visible_date_range() {
  CanvasState& s = state_of(canvas_);
  const auto rows = s.visible_rows();
  if (!rows) return std::nullopt;
  // `end` is one past a row's last photo. With the first visible row starting at photo 12 and the
  // last one ending at 30, the dates of photos 12 and 29 are returned.
  const std::size_t newest = s.layout.rows[rows->first].start, oldest = s.layout.rows[rows->second - 1].end - 1;
  const auto date_at = [&](std::size_t position) -> std::optional<std::int64_t> {
    Ref<TwFileItem> item = position <= G_MAXUINT32 ? file_item_at(s.model.get(), guint(position)) : Ref<TwFileItem>();
    return item ? photo_date(file_item::entry(item.get()).entry) : std::nullopt;
  };
  return VisibleDates{date_at(newest), date_at(oldest)};
}

bool CanvasListing::fills_visible_height() {
  CanvasState& s = state_of(canvas_);
  const double page = s.vadjustment ? gtk_adjustment_get_page_size(s.vadjustment.get()) : 0.0;
  const int width = gtk_widget_get_width(GTK_WIDGET(canvas_));
  if (width <= 1 || page <= 0) return false;
  // The whole list's layout, whatever the loading state shows.
  return JustifiedLayout::compute(s.aspects, width, s.row_height, kGap, false).height >= page;
}

void CanvasState::set_adjustment(bool vertical, GtkAdjustment* adjustment) {
  Ref<GtkAdjustment>& held = vertical ? vadjustment : hadjustment;
  gulong& handler = vertical ? vadjustment_handler : hadjustment_handler;
  // Setting the adjustment already held changes nothing. Null is let through even so, and each
  // time brings a fresh, empty adjustment, so that the canvas has one in both directions outside a
  // scrolled window as well.
  if (adjustment != nullptr && held.get() == adjustment) return;
  drop_adjustment(vertical);
  held = adjustment != nullptr ? share(adjustment) : adopt(g_object_ref_sink(gtk_adjustment_new(0, 0, 0, 0, 0, 0)));
  // Scrolling needs no new measure, since the content keeps its size: an allocation alone moves
  // the tiles and picks new ones.
  handler = g_signal_connect_swapped(held.get(), "value-changed", G_CALLBACK(gtk_widget_queue_allocate), self);
  g_object_notify(G_OBJECT(self), vertical ? "vadjustment" : "hadjustment");
}

// Runs at the start of each allocation, before sync_tiles, which reads the scroll value and page
// size set here.
void CanvasState::configure(int width, int height) {
  const JustifiedLayout& laid = layout_for(std::max(width, 1));
  if (hadjustment)
    gtk_adjustment_configure(hadjustment.get(), 0, 0, width, width * 0.1, width * 0.9, width);
  if (!vadjustment) return;
  // The range is never shorter than the page, so content that does not fill the view has 0 as its
  // one valid scroll value.
  const double upper = std::max<double>(laid.height, height);
  // Rows kept by an incremental relayout stay where they are on screen.
  const double corrected = gtk_adjustment_get_value(vadjustment.get()) + std::exchange(scroll_correction, 0);
  // With a value of 500, a correction of 120, content 1000 high and a page of 400, the corrected
  // 620 is held back to 600, the last place with a full page.
  const double value = std::clamp(corrected, 0.0, std::max(0.0, upper - height));
  // The canvas's own handler would queue another allocation from inside this one; other listeners
  // of the adjustment still hear the change.
  g_signal_handler_block(vadjustment.get(), vadjustment_handler);
  gtk_adjustment_configure(vadjustment.get(), value, 0, upper, std::max(1.0, row_height / 4.0), height * 0.9, height);
  g_signal_handler_unblock(vadjustment.get(), vadjustment_handler);
}

void CanvasState::bind(Tile& tile, guint position) {
  Ref<TwFileItem> item = file_item_at(model.get(), position);
  if (!item) return unbind(tile);
  // Needs both to match: after a model change the same item can sit elsewhere, and the same
  // position can hold another item.
  if (tile.slot->position == position && tile.slot->item.get() == item.get()) return;
  tile.slot->position = position;
  tile.slot->item = item;
  const Entry* entry = &file_item::entry(item.get()).entry;
  // The cut, dragged and hidden looks go where the registry's own refreshes put them.
  if (owners) owners->apply_marks(tile.widget, item.get());
  const std::string label = file_item::shown_name(item.get(), owners && owners->shows_extensions());
  gtk_accessible_update_property(GTK_ACCESSIBLE(tile.widget), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
  // The size follows row height and display scale, so a change of either asks for a new thumbnail
  // even for the same photo.
  ThumbnailKey key{entry->modified, entry->uri, thumbnail_size()};
  if (tile.thumbnail_key == key) return;
  const bool same_photo =
      tile.thumbnail_key && tile.thumbnail_key->uri == key.uri && tile.thumbnail_key->modified == key.modified;
  tile.thumbnail_key = std::move(key);
  // The same photo keeps its picture while a thumbnail of the new size comes.
  if (!same_photo) {
    gallery_picture::clear(tile.picture);
    tile.cancel_sharp();
  }
  start_thumbnail_load(tile, *entry);
}

void CanvasState::unbind(Tile& tile) {
  tile.slot->item = {};
  tile.set_thumbnail_load({});
  // The key goes with the load, so that the same photo bound here later is asked for again instead
  // of matching a key whose picture was cleared.
  tile.thumbnail_key.reset();
  tile.cancel_sharp();
  gallery_picture::clear(tile.picture);
  for (const char* look : {"cut", "drag-source", "hidden-item"}) gtk_widget_remove_css_class(tile.widget, look);
}

Tile CanvasState::make_tile() {
  Tile tile;
  make_tile_widgets(tile);
  tile.slot = std::make_shared<CellSlot>();
  tile.slot->position = G_MAXUINT32;
  gtk_widget_set_parent(tile.widget, GTK_WIDGET(self));
  if (owners) owners->register_slot(tile.widget, tile.slot);
  connect_tile_tooltip(tile.widget);
  return tile;
}

namespace {

bool shows_popover(GtkWidget* canvas) {
  for (GtkWidget* child = gtk_widget_get_first_child(canvas); child != nullptr; child = gtk_widget_get_next_sibling(child))
    if (GTK_IS_POPOVER(child) && gtk_widget_get_visible(child)) return true;
  return false;
}

}  // namespace

void CanvasState::connect_tile_tooltip(GtkWidget* tile) {
  gtk_widget_set_has_tooltip(tile, TRUE);
  g_signal_connect_data(
      tile, "query-tooltip",
      G_CALLBACK(+[](GtkWidget* widget, int, int, gboolean, GtkTooltip* tooltip, gpointer data) -> gboolean {
        Ref<TwGalleryCanvas> canvas = static_cast<WeakObject<TwGalleryCanvas>*>(data)->lock();
        if (!canvas) {
          g_debug("Failed to upgrade `canvas`");
          return FALSE;
        }
        // No tooltip over a context menu of the gallery.
        if (shows_popover(GTK_WIDGET(canvas.get()))) return FALSE;
        CanvasState& s = state_of(canvas.get());
        // Tile records move within the vector at each sync, so the handler looks its tile up by
        // widget instead of keeping a pointer to the record.
        for (Tile& live : s.tiles) {
          if (live.widget != widget) continue;
          if (!live.slot->item) return FALSE;
          const std::optional<std::string> text = gallery_tooltip_text(s.owners, live.slot->item.get());
          if (!text) return FALSE;
          gtk_tooltip_set_text(tooltip, text->c_str());
          return TRUE;
        }
        return FALSE;
      }),
      new WeakObject<TwGalleryCanvas>(self),
      +[](gpointer data, GClosure*) { delete static_cast<WeakObject<TwGalleryCanvas>*>(data); }, GConnectFlags(0));
}

namespace {

// A sharp picture on its way to a tile's picture, at the tile's size in device pixels.
struct SharpLoad {
  Ref<GCancellable> load;
  SharpPictureKey key;
  std::int32_t bound = 0, width = 0, height = 0;
  WeakObject<TwGalleryPicture> picture;

  // Keeps the texture even when the load was cancelled: the work is done, and the next tile to
  // show this photo at this size finds it in kept_sharp_picture. A cancelled load just never
  // reaches its tile, which may show another photo by now.
  void finish(Ref<GdkTexture> texture) const {
    if (!texture) return;
    keep_sharp_picture(key, texture.get());
    record_thumbnail_activity();
    if (g_cancellable_is_cancelled(load.get())) return;
    if (Ref<TwGalleryPicture> shown = picture.lock()) gallery_picture::show_sharp(shown.get(), texture.get());
  }
  // Runs `work` in a worker once a slot of the stored-thumbnail pool is free, before any
  // background work.
  void in_slot(std::function<Ref<GdkTexture>(GCancellable*)> work, std::function<void(Ref<GdkTexture>)> then) const {
    // The slot is captured by the completion callback as well, so it stays taken until the worker
    // has finished and the callback is gone.
    ThumbnailSlots::stored()->acquire_shared([] { return true; }, load.get(), [load = load, work, then](ThumbnailSlot slot) {
      run_worker<Ref<GdkTexture>>(load.get(), work, [slot, then](Ref<GdkTexture> texture) { then(std::move(texture)); });
    });
  }
  void decode() const {
    in_slot(
        [uri = key.uri, bound = bound, width = width, height = height](GCancellable* cancellable) -> Ref<GdkTexture> {
          if (g_cancellable_is_cancelled(cancellable)) return {};
          Ref<GFile> source = adopt(g_file_new_for_uri(uri.c_str()));
          PictureResult decoded =
              decode_picture(PictureSource::file(source.get()), bound, bound, kPictureLimits, cancellable);
          if (!decoded || !decoded->pixbuf) return {};
          Ref<GdkPixbuf> covered = cover_crop_pixbuf(decoded->pixbuf.get(), width, height);
          return covered ? adopt(gdk_texture_new_for_pixbuf(covered.get())) : Ref<GdkTexture>();
        },
        [self = *this](Ref<GdkTexture> texture) { self.finish(std::move(texture)); });
  }
  // Scaled down from a thumbnail that covers the tile, else decoded after all.
  void from_thumbnail(Ref<GdkTexture> thumbnail) const {
    picture_trace("sharp-from-thumbnail", key.uri);
    in_slot(
        [thumbnail, width = width, height = height](GCancellable* cancellable) -> Ref<GdkTexture> {
          if (g_cancellable_is_cancelled(cancellable)) return {};
          GdkTextureDownloader* downloader = gdk_texture_downloader_new(thumbnail.get());
          // GdkPixbuf takes RGBA bytes with unpremultiplied alpha, which is what this format is;
          // the downloader's default has another channel order and premultiplied alpha.
          gdk_texture_downloader_set_format(downloader, GDK_MEMORY_R8G8B8A8);
          gsize stride = 0;
          GBytes* bytes = gdk_texture_downloader_download_bytes(downloader, &stride);
          gdk_texture_downloader_free(downloader);
          Ref<GdkPixbuf> pixbuf = adopt(gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8,
                                                                  gdk_texture_get_width(thumbnail.get()),
                                                                  gdk_texture_get_height(thumbnail.get()), int(stride)));
          g_bytes_unref(bytes);
          Ref<GdkPixbuf> covered = pixbuf ? cover_crop_pixbuf(pixbuf.get(), width, height) : Ref<GdkPixbuf>();
          return covered ? adopt(gdk_texture_new_for_pixbuf(covered.get())) : Ref<GdkTexture>();
        },
        [self = *this](Ref<GdkTexture> texture) {
          if (texture) return self.finish(std::move(texture));
          if (!g_cancellable_is_cancelled(self.load.get())) self.decode();
        });
  }
};

}  // namespace

// An entry can have a local address and still lead to a target on a server, so the targets count
// as well as the address. An address without a scheme counts as local.
bool address_is_remote(const Entry& entry) {
  const auto remote = [](std::string_view address) {
    std::optional<SchemeSplit> scheme = address_scheme(address);
    if (!scheme) return false;
    const SchemeKind kind = location_scheme_kind(scheme->scheme);
    return kind == SchemeKind::Smb || kind == SchemeKind::Device || kind == SchemeKind::Server ||
           kind == SchemeKind::Cloud;
  };
  return remote(entry.uri) || (entry.target_uri && remote(*entry.target_uri)) ||
         (entry.meta.recent_target && remote(*entry.meta.recent_target));
}

// Both the thumbnail and the sharp picture pass through here, the second using just whether there
// is an answer. The network facts blanked in the policy copy are put back on the request:
// local_only is set when the policy refuses remote previews, and assume_remote when the folder is
// on a network or the address is remote.
std::optional<ThumbnailRequest> gallery_picture_request(const PreviewPolicy& policy, const Entry& entry,
                                                        std::uint32_t size) {
  if (!entry.content_type) return std::nullopt;
  const bool remote = address_is_remote(entry);
  if (remote && !policy.remote) return std::nullopt;
  // The views' rule with its own remote test left out: the gallery's is the one above.
  PreviewPolicy any_address = policy;
  any_address.remote = true;
  any_address.folder_on_network = false;
  std::optional<ThumbnailRequest> request = thumbnail_request_for_entry(any_address, entry, size);
  if (!request) return std::nullopt;
  request->local_only = !policy.remote;
  request->assume_remote = policy.folder_on_network || remote;
  return request;
}

std::optional<ThumbnailRequest> CanvasState::thumbnail_request(const Tile& tile, const Entry& entry) {
  std::optional<ThumbnailRequest> request =
      owners ? gallery_picture_request(owners->previews(), entry, std::uint32_t(thumbnail_size())) : std::nullopt;
  if (!request) return std::nullopt;
  // Foreground work while the tile is in sight.
  request->urgency = std::make_shared<std::function<bool()>>(
      [canvas_ref = WeakObject<TwGalleryCanvas>(self), tile_ref = WeakObject<GtkWidget>(tile.widget)] {
        // Asked while the request waits, perhaps when the canvas or the tile is gone; a lost one
        // counts as out of sight.
        Ref<TwGalleryCanvas> canvas = canvas_ref.lock();
        Ref<GtkWidget> widget = tile_ref.lock();
        return canvas && widget && gallery_canvas::tile_in_view(canvas.get(), widget.get());
      });
  return request;
}

// Tries the cheapest source first: a kept picture, then for a JPEG a thumbnail that is ready and
// large enough, then a decode of the local file. It is called at each allocation for each tile in
// sight, so the key test has to stop it early when nothing changed.
void CanvasState::request_sharp_picture(Tile& tile, int width, int height) {
  if (!tile.slot->item || !owners || width <= 0 || height <= 0) return;
  const Entry& entry = file_item::entry(tile.slot->item.get()).entry;
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(self));
  const std::int32_t device_width = width * scale, device_height = height * scale;
  SharpKey key{entry.uri, device_width, device_height};
  if (tile.sharp_key == key) return;  // loaded or loading
  // The long side of a picture of the photo's shape that covers the tile both ways.
  const double wide = double(width) * std::max(scale, 1), high = double(height) * std::max(scale, 1);
  const std::optional<double> aspect = gallery_aspect_ratio(tile.slot->item.get());
  const double a = aspect && std::isfinite(*aspect) && *aspect > 0 ? *aspect : wide / std::max(high, 1.0);
  // For a tile of 200 by 100 at scale 2, wide is 400 and high 200. A photo of ratio 3 must be 600
  // by 200 to cover it, so its long side is a * high = 600, the largest of the four values. Asking
  // for 400 would give a height of about 133 and leave part of the tile uncovered.
  const std::int32_t size = std::max(round_to_i32(std::ceil(std::max({wide / a, a * high, wide, high}))), 1);
  if (!gallery_picture_request(owners->previews(), entry, std::uint32_t(size))) return;
  std::optional<ThumbnailRequest> thumbnail = thumbnail_request(tile, entry);
  tile.sharp_key = key;
  // Packs both sides into one number, the width above the lower 16 bits: 300 by 200 becomes 300 *
  // 65536 + 200 = 19661000. The modification time is in the key too, so a changed file does not
  // find its old picture.
  const SharpPictureKey kept_key{entry.modified, entry.uri, device_width << 16 | (device_height & 0xFFFF)};
  record_thumbnail_activity();
  if (Ref<GdkTexture> kept = kept_sharp_picture(kept_key)) {
    // Stops a load still under way for the former size, which would otherwise replace this picture
    // when it arrives.
    tile.set_sharp_load({});
    gallery_picture::show_sharp(tile.picture, kept.get());
    return;
  }
  Ref<GFile> file = adopt(g_file_new_for_uri(entry.uri.c_str()));
  char* path = g_file_get_path(file.get());
  if (path == nullptr) return;  // no sharp picture without a local file
  g_free(path);
  Ref<GCancellable> load = adopt(g_cancellable_new());
  tile.set_sharp_load(load);
  const bool jpeg = entry.content_type == "image/jpeg";
  // JPEGs decode at twice the needed size at most; other pictures within the general bound.
  SharpLoad sharp{load, kept_key, jpeg ? round_to_i32(2.0 * double(size)) : std::int32_t(16384), device_width,
                  device_height, WeakObject<TwGalleryPicture>(tile.picture)};
  if (!jpeg) thumbnail.reset();
  Thumbnails::check_remote(entry.uri, entry.target_uri, [sharp, thumbnail = std::move(thumbnail)](bool remote) mutable {
    if (remote || g_cancellable_is_cancelled(sharp.load.get())) return;
    // A JPEG whose thumbnail is at hand and covers the tile is not decoded at all.
    if (!thumbnail || (!KeptThumbnails::get().lookup(*thumbnail) && !thumbnails::has_cached_file(*thumbnail)))
      return sharp.decode();
    Ref<GCancellable> load = sharp.load;
    Thumbnails::request(std::move(*thumbnail), load.get(), [sharp](Ref<GdkTexture> texture) {
      if (g_cancellable_is_cancelled(sharp.load.get())) return;
      // Both sides must reach the tile's: for a tile of 400 by 200 device pixels, a thumbnail of
      // 640 by 180 would have to be stretched, so the file is decoded.
      if (!texture || gdk_texture_get_width(texture.get()) < sharp.width ||
          gdk_texture_get_height(texture.get()) < sharp.height)
        return sharp.decode();
      sharp.from_thumbnail(std::move(texture));
    });
  });
}

// Replaces the running load in both outcomes, also when there is no request, so that the former
// photo's thumbnail cannot arrive on this tile.
void CanvasState::start_thumbnail_load(Tile& tile, const Entry& entry) {
  std::optional<ThumbnailRequest> request = thumbnail_request(tile, entry);
  if (!request) {
    tile.set_thumbnail_load({});
    return;
  }
  Ref<GCancellable> load = adopt(g_cancellable_new());
  tile.set_thumbnail_load(load);
  Thumbnails::request(std::move(*request), load.get(),
                      [canvas_ref = WeakObject<TwGalleryCanvas>(self), tile_ref = WeakObject<GtkWidget>(tile.widget),
                       picture_ref = WeakObject<TwGalleryPicture>(tile.picture), load](Ref<GdkTexture> texture) {
                        if (!texture || g_cancellable_is_cancelled(load.get())) return;
                        Ref<TwGalleryPicture> picture = picture_ref.lock();
                        if (!picture) return;
                        // A tile in sight whose sharp picture is on its way changes picture once.
                        Ref<TwGalleryCanvas> canvas = canvas_ref.lock();
                        Ref<GtkWidget> widget = tile_ref.lock();
                        if (canvas && widget && gallery_canvas::tile_in_view(canvas.get(), widget.get())) {
                          for (const Tile& live : state_of(canvas.get()).tiles)
                            if (live.widget == widget.get() && live.sharp_key &&
                                gdk_texture_get_width(texture.get()) >= live.sharp_key->width &&
                                gdk_texture_get_height(texture.get()) >= live.sharp_key->height)
                              return;
                        }
                        gallery_picture::set_thumbnail(picture.get(), texture.get());
                      });
}

void CanvasState::look(Tile& tile, guint position) {
  const bool selected = model && gtk_selection_model_is_selected(model.get(), position);
  if (selected)
    gtk_widget_set_state_flags(tile.widget, GTK_STATE_FLAG_SELECTED, FALSE);
  else
    gtk_widget_unset_state_flags(tile.widget, GTK_STATE_FLAG_SELECTED);
  gtk_accessible_update_state(GTK_ACCESSIBLE(tile.widget), GTK_ACCESSIBLE_STATE_SELECTED, selected, -1);
  // The ring shows only while the window shows focus rings and the canvas itself has the focus.
  const bool ring = shows_focus_rings(GTK_WIDGET(self)) && gtk_widget_has_focus(GTK_WIDGET(self)) &&
                    focus == position;
  widget_set_css_class(tile.widget, "keyboard-focus", ring);
}

// Called from size_allocate after configure. Tiles are matched with photos in three steps: those
// that still show a wanted photo stay with it, the others serve the photos left over, and new ones
// are made last. Keeping a tile on its photo avoids clearing and loading its picture again when
// the list shifts.
void CanvasState::sync_tiles(int width) {
  const JustifiedLayout& laid = layout_for(std::max(width, 1));
  // The tiles of three pages: the view, one page above and one below.
  const auto [value, page] = viewport();
  // At a scroll value of 1000 with a page of 600 the band runs from 400 to 2200. The tiles outside
  // the view have their thumbnails asked for early.
  const auto [first_row, end_row] = laid.rows_in_band(truncate_to_i32(value - page), truncate_to_i32(value + 2 * page));
  const std::size_t first = first_row < end_row ? laid.rows[first_row].start : 0;
  const std::size_t end = std::min(first_row < end_row ? laid.rows[end_row - 1].end : 0, std::size_t(G_MAXUINT32));
  // Photos by identity: a tile still showing one of them keeps it, wherever it moved to.
  std::unordered_map<TwFileItem*, guint> wanted;
  // The raw pointers serve for comparison with the items that tiles hold and are never followed,
  // so no reference needs to be kept. If an item occurs twice, the first position is the one
  // recorded.
  for (std::size_t at = first; at < end; ++at)
    if (Ref<TwFileItem> item = file_item_at(model.get(), guint(at))) wanted.emplace(item.get(), guint(at));
  std::unordered_map<guint, Tile> kept;
  std::vector<Tile> spare;
  for (Tile& tile : std::exchange(tiles, {})) {
    auto it = tile.slot->item ? wanted.find(tile.slot->item.get()) : wanted.end();
    if (it != wanted.end() && !kept.contains(it->second))
      kept.emplace(it->second, std::move(tile));
    else
      spare.push_back(std::move(tile));
  }
  for (std::size_t at = first; at < end; ++at) {
    const auto position = guint(at);
    Tile tile;
    if (auto it = kept.find(position); it != kept.end()) {
      tile = std::move(it->second);
      kept.erase(it);
    } else if (!spare.empty()) {
      tile = std::move(spare.back());
      spare.pop_back();
    } else {
      tile = make_tile();
    }
    bind(tile, position);
    look(tile, position);
    const TileRect& r = laid.tiles[at];
    // The layout counts from the left edge; right-to-left mirrors it. In a width of 800, a tile at
    // x 0 and 200 wide goes to 600.
    const int x = rtl() ? width - r.x - r.width : r.x;
    gtk_widget_set_child_visible(tile.widget, TRUE);
    int minimum = 0;
    // GTK requires a widget to be measured before it is allocated, and to get no less than its
    // minimum, so a rectangle smaller than that is enlarged.
    gtk_widget_measure(tile.widget, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, nullptr, nullptr, nullptr);
    const int tile_width = std::max(r.width, minimum);
    gtk_widget_measure(tile.widget, GTK_ORIENTATION_VERTICAL, tile_width, &minimum, nullptr, nullptr, nullptr);
    GtkAllocation allocation{x, int(std::lround(r.y - value)), tile_width, std::max(r.height, minimum)};
    gtk_widget_size_allocate(tile.widget, &allocation, -1);
    // A sharp picture only for the tiles in sight.
    if (value < double(r.y) + r.height && value + page > r.y)
      request_sharp_picture(tile, gtk_widget_get_width(GTK_WIDGET(tile.picture)),
                            gtk_widget_get_height(GTK_WIDGET(tile.picture)));
    else
      tile.cancel_sharp();
    tiles.push_back(std::move(tile));
  }
  for (auto& [position, tile] : kept) spare.push_back(std::move(tile));
  // Unbinding cancels the loads and lets go of the photo; the widget is hidden rather than
  // destroyed, ready for the next scroll.
  for (Tile& tile : spare) {
    if (tile.slot->item) unbind(tile);
    gtk_widget_set_child_visible(tile.widget, FALSE);
    tiles.push_back(std::move(tile));
  }
}

// The order matters. First the stored indexes follow the change, then the rows in sight are read
// from the layout as it still is, and after that the aspects take in the new list. With rows to
// keep, the layout is patched around them; without, or when the patch fails, it is computed anew.
void CanvasState::items_changed(guint position, guint removed, guint added) {
  // Tiles show positions: they bind again.
  unbind_tiles();
  auto shift = [&](std::optional<guint>& index) {
    // For a change at 2 that removes 1 row and adds 3, index 1 stays, index 2 is lost and index 5
    // becomes 5 - 1 + 3 = 7.
    if (!index || *index < position) return;
    if (*index < position + removed)
      index.reset();
    else
      *index = *index - removed + added;
  };
  const bool had_focus = focus.has_value();
  shift(focus);
  shift(anchor);
  shift(pending_click);
  if (!model) return;
  // A reload can come as a removal with an insertion, and the focus would be lost with the old
  // row. The address last seen by refresh_tiles finds the photo among the rows this same change
  // added.
  if (had_focus && !focus && !focus_uri.empty())
    for (guint i = 0; i < added; ++i)
      if (Ref<TwFileItem> item = file_item_at(model.get(), position + i);
          item && file_item::entry(item.get()).entry.uri == focus_uri) {
        focus = position + i;
        break;
      }
  const std::optional<std::pair<std::size_t, std::size_t>> kept = visible_rows();
  const std::size_t at = std::min<std::size_t>(position, aspects.size());
  aspects.erase(aspects.begin() + std::ptrdiff_t(at),
                aspects.begin() + std::ptrdiff_t(std::min<std::size_t>(at + removed, aspects.size())));
  std::vector<std::optional<double>> arrived;
  arrived.reserve(added);
  for (guint i = 0; i < added; ++i) arrived.push_back(gallery_aspect_ratio(file_item_at(model.get(), position + i).get()));
  aspects.insert(aspects.begin() + std::ptrdiff_t(at), arrived.begin(), arrived.end());
  if (kept) {
    if (auto patch = JustifiedLayout::relayout_around(layout, kept->first, kept->second, aspects,
                                                      PhotoListChange{position, removed, added}, layout_key.first,
                                                      layout_key.second, kGap)) {
      layout = std::move(patch->layout);
      // Added to what earlier changes left: 40 pending and a shift of 160 give 200, which the next
      // configure applies in one go.
      scroll_correction = truncate_to_i32(double(scroll_correction) + patch->shift);
      gtk_widget_queue_resize(GTK_WIDGET(self));
      schedule_sync();
      return;
    }
  }
  reset_layout();
}

// Scrolls no further than needed: a row fully in sight stays put, one above comes to the top edge,
// one below to the bottom edge.
void CanvasState::scroll_to(guint position) {
  if (!vadjustment) return;
  if (gtk_widget_get_width(GTK_WIDGET(self)) <= 1) {
    pending_scroll = position;  // done once the canvas is laid out
    gtk_widget_queue_allocate(GTK_WIDGET(self));
    return;
  }
  pending_scroll.reset();
  const JustifiedLayout& laid = current_layout();
  // Finds the first row whose end lies past the position. With rows ending at 3, 7 and 12,
  // position 7 is in the third, as `end` is not part of a row.
  const auto row = std::size_t(std::partition_point(laid.rows.begin(), laid.rows.end(),
                                                    [&](const JustifiedRow& r) { return r.end <= position; }) -
                               laid.rows.begin());
  if (row >= laid.rows.size()) return;
  const double value = gtk_adjustment_get_value(vadjustment.get());
  const double page = gtk_adjustment_get_page_size(vadjustment.get());
  const double y = laid.rows[row].y, height = laid.rows[row].height;
  if (value > y)
    gtk_adjustment_set_value(vadjustment.get(), y);
  else if (y + height > value + page)
    gtk_adjustment_set_value(vadjustment.get(), std::min(y, y + height - page));  // never past the row's top
}

}  // namespace tw

static void tw_gallery_canvas_measure(GtkWidget* widget, GtkOrientation orientation, int for_size, int* minimum,
                                      int* natural, int*, int*) {
  CanvasState& s = *TW_GALLERY_CANVAS(widget)->state;
  if (orientation == GTK_ORIENTATION_HORIZONTAL) {
    *minimum = *natural = 1;
    return;
  }
  const int width = for_size > 0 ? for_size : 800;
  std::int32_t height = 0;
  // With nothing cached, or a cache for this width, the result is the one an allocation will use
  // and may be stored. GTK can also ask about widths it does not choose; storing those would
  // replace the layout that the visible tiles and the anchored rows depend on.
  if (s.loading || s.layout_key == tw::kNoLayout || s.layout_key.first == width) {
    height = s.layout_for(width).height;
  } else {
    // Measuring for another width leaves the cached layout alone.
    height = tw::JustifiedLayout::compute(s.aspects, width, s.row_height, tw::kGap, false).height;
  }
  *minimum = *natural = std::max(height, 1);
}

static void tw_gallery_canvas_size_allocate(GtkWidget* widget, int width, int height, int) {
  CanvasState& s = *TW_GALLERY_CANVAS(widget)->state;
  s.configure(width, height);
  s.sync_tiles(width);
  // A menu opened on the gallery is a popover child: it follows the canvas as it moves.
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr; child = gtk_widget_get_next_sibling(child))
    if (GTK_IS_POPOVER(child)) gtk_popover_present(GTK_POPOVER(child));
  if (s.pending_scroll && width >= 2) {
    // The adjustment may not change during an allocation.
    auto* weak = g_new0(GWeakRef, 1);
    g_weak_ref_init(weak, widget);
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        +[](gpointer data) -> gboolean {
          tw::Ref<GObject> canvas = tw::adopt(static_cast<GObject*>(g_weak_ref_get(static_cast<GWeakRef*>(data))));
          if (!canvas) {
            g_debug("Failed to upgrade `canvas`");
            return G_SOURCE_REMOVE;
          }
          CanvasState& state = *TW_GALLERY_CANVAS(canvas.get())->state;
          if (const std::optional<guint> position = std::exchange(state.pending_scroll, std::nullopt))
            state.scroll_to(*position);
          return G_SOURCE_REMOVE;
        },
        weak,
        +[](gpointer data) {
          g_weak_ref_clear(static_cast<GWeakRef*>(data));
          g_free(data);
        });
  }
}

static void tw_gallery_canvas_get_property(GObject* object, guint id, GValue* value, GParamSpec* spec) {
  CanvasState& s = *TW_GALLERY_CANVAS(object)->state;
  switch (id) {
    case PROP_HADJUSTMENT: g_value_set_object(value, s.hadjustment.get()); break;
    case PROP_VADJUSTMENT: g_value_set_object(value, s.vadjustment.get()); break;
    case PROP_HSCROLL_POLICY: g_value_set_enum(value, s.hpolicy); break;
    case PROP_VSCROLL_POLICY: g_value_set_enum(value, s.vpolicy); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
  }
}

static void tw_gallery_canvas_set_property(GObject* object, guint id, const GValue* value, GParamSpec* spec) {
  CanvasState& s = *TW_GALLERY_CANVAS(object)->state;
  switch (id) {
    case PROP_HADJUSTMENT: s.set_adjustment(false, GTK_ADJUSTMENT(g_value_get_object(value))); break;
    case PROP_VADJUSTMENT: s.set_adjustment(true, GTK_ADJUSTMENT(g_value_get_object(value))); break;
    case PROP_HSCROLL_POLICY: s.hpolicy = GtkScrollablePolicy(g_value_get_enum(value)); break;
    case PROP_VSCROLL_POLICY: s.vpolicy = GtkScrollablePolicy(g_value_get_enum(value)); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec); return;
  }
  gtk_widget_queue_resize(GTK_WIDGET(object));
}

// Runs before any property can be set, so the state is built first, and both adjustments exist
// from the start.
static void tw_gallery_canvas_init(TwGalleryCanvas* self) {
  self->state = new (self->storage) CanvasState(self);
  GtkWidget* widget = GTK_WIDGET(self);
  gtk_widget_set_focusable(widget, TRUE);
  gtk_widget_set_focus_on_click(widget, TRUE);
  gtk_widget_set_overflow(widget, GTK_OVERFLOW_HIDDEN);
  gtk_widget_add_css_class(widget, "files");
  self->state->set_adjustment(false, nullptr);
  self->state->set_adjustment(true, nullptr);

  // The canvas's own input: presses on tiles, the keys, and the focus look.
  GtkGesture* click = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_PRIMARY);
  g_signal_connect(click, "pressed", G_CALLBACK(+[](GtkGestureClick* g, int n, double x, double y, gpointer data) {
                     const auto mods = gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(g));
                     tw::gallery_canvas::pressed(TW_GALLERY_CANVAS(data), n, x, y, mods);
                   }),
                   self);
  g_signal_connect(click, "released", G_CALLBACK(+[](GtkGestureClick*, int, double, double, gpointer data) {
                     tw::gallery_canvas::released(TW_GALLERY_CANVAS(data));
                   }),
                   self);
  g_signal_connect(click, "cancel", G_CALLBACK(+[](GtkGesture*, GdkEventSequence*, gpointer data) {
                     tw::gallery_canvas::drop_pending_click(TW_GALLERY_CANVAS(data));
                   }),
                   self);
  gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(click));
  // A press that moves on is a drag: it keeps the selection it carries.
  GtkGesture* drag = gtk_gesture_drag_new();
  g_signal_connect(drag, "drag-update", G_CALLBACK(+[](GtkGestureDrag*, double dx, double dy, gpointer data) {
                     if (std::hypot(dx, dy) > tw::kPendingClickSlop)
                       tw::gallery_canvas::drop_pending_click(TW_GALLERY_CANVAS(data));
                   }),
                   self);
  gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(drag));
  GtkEventController* keys = gtk_event_controller_key_new();
  g_signal_connect(keys, "key-pressed",
                   G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) {
                     return gboolean(tw::gallery_canvas::key_pressed(TW_GALLERY_CANVAS(data), keyval, state));
                   }),
                   self);
  gtk_widget_add_controller(widget, keys);
  GtkEventController* focus = gtk_event_controller_focus_new();
  // Swapped, so refresh_tiles gets the canvas as its first argument; the further arguments of the
  // signal are ignored. The ring appears or goes as the focus enters or leaves.
  g_signal_connect_swapped(focus, "notify::contains-focus", G_CALLBACK(tw::gallery_canvas::refresh_tiles), self);
  gtk_widget_add_controller(widget, focus);
}

// GObject may run dispose more than once, so the steps before the parent's do nothing the second
// time. The model goes first, so that no change of it reaches a canvas whose tiles are gone.
static void tw_gallery_canvas_dispose(GObject* object) {
  CanvasState& s = *TW_GALLERY_CANVAS(object)->state;
  s.disconnect_model();
  s.drop_tiles();
  s.drop_adjustment(false);
  s.drop_adjustment(true);
  G_OBJECT_CLASS(tw_gallery_canvas_parent_class)->dispose(object);
}

// Matches the placement new of the init function: the destructor runs by hand, and the memory goes
// with the instance in the parent's finalize.
static void tw_gallery_canvas_finalize(GObject* object) {
  TW_GALLERY_CANVAS(object)->state->~CanvasState();
  G_OBJECT_CLASS(tw_gallery_canvas_parent_class)->finalize(object);
}

static void tw_gallery_canvas_class_init(TwGalleryCanvasClass* klass) {
  GObjectClass* object = G_OBJECT_CLASS(klass);
  object->dispose = tw_gallery_canvas_dispose;
  object->finalize = tw_gallery_canvas_finalize;
  object->get_property = tw_gallery_canvas_get_property;
  object->set_property = tw_gallery_canvas_set_property;
  g_object_class_override_property(object, PROP_HADJUSTMENT, "hadjustment");
  g_object_class_override_property(object, PROP_VADJUSTMENT, "vadjustment");
  g_object_class_override_property(object, PROP_HSCROLL_POLICY, "hscroll-policy");
  g_object_class_override_property(object, PROP_VSCROLL_POLICY, "vscroll-policy");
  GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
  widget->measure = tw_gallery_canvas_measure;
  // The height depends on how many photos fit in a row, so GTK has to fix the width before it asks
  // for the height.
  widget->get_request_mode = +[](GtkWidget*) { return GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH; };
  widget->size_allocate = tw_gallery_canvas_size_allocate;
  gtk_widget_class_set_css_name(widget, "gallery");
  gtk_widget_class_set_accessible_role(widget, GTK_ACCESSIBLE_ROLE_GRID);
  canvas_signals[SIGNAL_ACTIVATE] = g_signal_new("activate", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr,
                                                 nullptr, nullptr, G_TYPE_NONE, 1, G_TYPE_UINT);
}

namespace tw {

bool is_gallery_canvas(GtkWidget* widget) { return widget != nullptr && TW_IS_GALLERY_CANVAS(widget); }

void gallery_item_activated(TwGalleryCanvas* canvas, guint position) {
  g_signal_emit(canvas, canvas_signals[SIGNAL_ACTIVATE], 0, position);
}

namespace gallery_canvas {

// Tiles are made at allocation, so the owners set after construction are in place before the first
// tile registers. Without owners, tiles get no marks and no pictures.
TwGalleryCanvas* create(std::shared_ptr<CellOwners> owners) {
  auto* canvas = static_cast<TwGalleryCanvas*>(g_object_new(TW_TYPE_GALLERY_CANVAS, nullptr));
  state_of(canvas).owners = std::move(owners);
  return canvas;
}

void set_model(TwGalleryCanvas* canvas, GtkSelectionModel* model) {
  CanvasState& s = state_of(canvas);
  if (s.model.get() == model) return;
  s.disconnect_model();
  s.drop_tiles();
  // Positions of the old model mean nothing in the new one, so the stored ones are dropped. A null
  // model leaves an empty canvas.
  s.focus.reset();
  s.anchor.reset();
  s.pending_click.reset();
  s.pending_scroll.reset();
  if (model != nullptr) {
    s.model = share(model);
    s.items_handler = g_signal_connect_swapped(
        model, "items-changed", G_CALLBACK(+[](TwGalleryCanvas* c, guint position, guint removed, guint added) {
          state_of(c).items_changed(position, removed, added);
        }),
        canvas);
    s.selection_handler = g_signal_connect_swapped(model, "selection-changed", G_CALLBACK(refresh_tiles), canvas);
  }
  s.rebuild_aspects();
  if (s.vadjustment) gtk_adjustment_set_value(s.vadjustment.get(), 0);
  s.reset_layout();
}

GtkSelectionModel* model(TwGalleryCanvas* canvas) { return state_of(canvas).model.get(); }

void set_tile_height(TwGalleryCanvas* canvas, int height) {
  CanvasState& s = state_of(canvas);
  if (s.row_height == height || height < 1) return;
  s.row_height = height;
  s.unbind_tiles();  // drawn again at the new size
  s.reset_layout();
}

int tile_height(TwGalleryCanvas* canvas) { return state_of(canvas).row_height; }

const JustifiedLayout& layout(TwGalleryCanvas* canvas) { return state_of(canvas).current_layout(); }

// The aspects go on following the model while loading is on, so turning it off needs no more than
// a new layout.
void set_loading(TwGalleryCanvas* canvas, bool on) {
  CanvasState& s = state_of(canvas);
  if (s.loading == on) return;
  s.loading = on;
  s.reset_layout();
}

bool loading(TwGalleryCanvas* canvas) { return state_of(canvas).loading; }

void set_anchored(TwGalleryCanvas* canvas, bool on) { state_of(canvas).anchored = on; }

std::optional<std::pair<std::size_t, std::size_t>> visible_rows(TwGalleryCanvas* canvas) {
  return state_of(canvas).visible_rows();
}

void add_listener(TwGalleryCanvas* canvas, std::function<void()> listener) {
  state_of(canvas).listeners.push_back(std::move(listener));
}

void schedule_sync(TwGalleryCanvas* canvas) { state_of(canvas).schedule_sync(); }

std::optional<guint> focus(TwGalleryCanvas* canvas) { return state_of(canvas).usable_focus(); }

void set_focus(TwGalleryCanvas* canvas, guint position) {
  CanvasState& s = state_of(canvas);
  if (position >= s.count()) return;
  s.focus = position;
  refresh_tiles(canvas);
}

std::optional<guint> anchor(TwGalleryCanvas* canvas) { return state_of(canvas).anchor; }

// The anchor is stored before the check, so it may lie past the end of the list; the range
// functions below cap it at the last photo.
void select_only(TwGalleryCanvas* canvas, guint position) {
  CanvasState& s = state_of(canvas);
  s.anchor = position;
  if (!s.model || position >= s.count()) return;
  s.focus = position;
  gtk_selection_model_select_item(s.model.get(), position, TRUE);
  refresh_tiles(canvas);
}

namespace {

void select_between(CanvasState& s, guint from, guint to, bool extend) {
  const guint first = std::min(from, to);
  // Ranges are given as first and count: from 5 to 2 selects 4 items starting at 2. The last
  // argument says whether the rest is unselected, hence the inverted `extend`.
  gtk_selection_model_select_range(s.model.get(), first, std::max(from, to) - first + 1, !extend);
}

}  // namespace

// The anchor stays where it was, so repeated calls pivot around it: with the anchor at 5 and
// `extend` off, going to 8 and then to 3 selects 5 to 8 and then 3 to 5. Without an anchor the
// target becomes one.
void select_range_to(TwGalleryCanvas* canvas, guint position, bool extend) {
  CanvasState& s = state_of(canvas);
  if (!s.model || position >= s.count()) return;
  const guint from = s.anchor.value_or(position);
  select_between(s, std::min(from, s.count() - 1), position, extend);
  s.anchor = from;
}

// Starts from the focus and uses the anchor only when there is none, so a caller has to move the
// focus after this call, not before.
void extend_selection_to(TwGalleryCanvas* canvas, guint position) {
  CanvasState& s = state_of(canvas);
  if (!s.model || position >= s.count()) return;
  const guint from = s.usable_focus().value_or(s.anchor.value_or(position));
  select_between(s, std::min(from, s.count() - 1), position, false);
  if (!s.anchor) s.anchor = from;
}

void toggle(TwGalleryCanvas* canvas, guint position) {
  CanvasState& s = state_of(canvas);
  if (!s.model || position >= s.count()) return;
  if (gtk_selection_model_is_selected(s.model.get(), position))
    gtk_selection_model_unselect_item(s.model.get(), position);
  else
    gtk_selection_model_select_item(s.model.get(), position, FALSE);
  s.anchor = position;
}

void scroll_to_item(TwGalleryCanvas* canvas, guint position) { state_of(canvas).scroll_to(position); }

void refresh_tiles(TwGalleryCanvas* canvas) {
  CanvasState& s = state_of(canvas);
  // Stores the focused photo's address while its row still exists; once a reload has removed the
  // row, items_changed could no longer ask for it.
  if (const std::optional<guint> at = s.usable_focus())
    if (Ref<TwFileItem> item = file_item_at(s.model.get(), *at)) s.focus_uri = file_item::entry(item.get()).entry.uri;
  for (Tile& tile : s.tiles)
    if (tile.slot->item) s.look(tile, tile.slot->position);
  gtk_widget_queue_draw(GTK_WIDGET(canvas));
}

std::vector<guint> visible_items(TwGalleryCanvas* canvas) {
  CanvasState& s = state_of(canvas);
  const auto [value, page] = s.viewport();
  const JustifiedLayout& laid = s.current_layout();
  const auto [first, last] = laid.rows_in_band(truncate_to_i32(value), truncate_to_i32(value + page));
  std::vector<guint> out;
  for (std::size_t row = first; row < last; ++row) {
    const JustifiedRow& r = laid.rows[row];
    const double centre = r.y + r.height / 2.0;
    // A row counts when its middle is in the page, so one cut by more than half is left out: a row
    // from 0 to 160 has its middle at 80 and drops out at a scroll value of 100.
    if (centre < value || centre >= value + page) continue;
    for (std::size_t i = r.start; i < r.end && i <= G_MAXUINT32; ++i) out.push_back(guint(i));
  }
  return out;
}

// Takes canvas coordinates and turns them into the layout's: x is mirrored for right-to-left, y
// gets the scroll value added.
std::optional<guint> tile_at(TwGalleryCanvas* canvas, double x, double y) {
  CanvasState& s = state_of(canvas);
  if (s.rtl()) x = s.width() - x;
  const std::optional<std::size_t> hit = s.current_layout().tile_at(x, y + s.scroll());
  if (!hit || *hit > G_MAXUINT32) return std::nullopt;
  return guint(*hit);
}

TileRect tile_bounds(TwGalleryCanvas* canvas, guint position) {
  CanvasState& s = state_of(canvas);
  const JustifiedLayout& laid = s.current_layout();
  if (position >= laid.tiles.size()) return {};
  TileRect r = laid.tiles[position];
  if (s.rtl()) r.x = s.width() - r.x - r.width;
  r.y = truncate_to_i32(std::round(r.y - s.scroll()));
  return r;
}

namespace {

// Whether [start, start + size) meets [cell, cell + cell_size); a size of 0 is a point.
bool meets(double start, double size, double cell, double cell_size) {
  if (size > 0) return start < cell + cell_size && cell < start + size;
  return cell <= start && start < cell + cell_size;
}

}  // namespace

// Unlike tile_at, it adds no scroll value: y is already measured in the content, so a selection
// rectangle may reach beyond the view.
std::vector<guint> tiles_meeting(TwGalleryCanvas* canvas, double x, double y, double width, double height) {
  CanvasState& s = state_of(canvas);
  if (s.rtl()) x = s.width() - x - width;
  const JustifiedLayout& laid = s.current_layout();
  // The extra 1 keeps the band from being empty for a point: y 10.5 with height 0 gives 10 to 11.
  const auto [first, last] =
      laid.rows_in_band(truncate_to_i32(std::floor(y)), truncate_to_i32(std::floor(y + std::max(height, 0.0))) + 1);
  std::vector<guint> out;
  for (std::size_t row = first; row < last; ++row) {
    for (std::size_t i = laid.rows[row].start; i < laid.rows[row].end && i <= G_MAXUINT32; ++i) {
      const TileRect& r = laid.tiles[i];
      if (meets(x, width, r.x, r.width) && meets(y, height, r.y, r.height)) out.push_back(guint(i));
    }
  }
  return out;
}

bool tile_in_view(TwGalleryCanvas* canvas, GtkWidget* tile) {
  graphene_rect_t bounds;
  // Spare tiles keep their last place but are hidden as children, so that has to be tested before
  // the bounds.
  if (!gtk_widget_get_child_visible(tile) || !gtk_widget_compute_bounds(tile, GTK_WIDGET(canvas), &bounds))
    return false;
  // The canvas draws its tiles moved by the scroll value: its own top is the viewport's.
  const double page = state_of(canvas).viewport().second;
  return bounds.origin.y < page && bounds.origin.y + bounds.size.height > 0;
}

TwGalleryPicture* tile_picture(TwGalleryCanvas* canvas, guint position) {
  const Tile* tile = state_of(canvas).tile_showing(position);
  return tile != nullptr ? tile->picture : nullptr;
}

GalleryCanvas* listing(TwGalleryCanvas* canvas) { return &state_of(canvas).listing; }

GtkWidget* tile_widget(TwGalleryCanvas* canvas, guint position) {
  const Tile* tile = state_of(canvas).tile_showing(position);
  return tile != nullptr ? tile->widget : nullptr;
}

void pressed(TwGalleryCanvas* canvas, int presses, double x, double y, GdkModifierType modifiers) {
  CanvasState& s = state_of(canvas);
  gtk_widget_grab_focus(GTK_WIDGET(canvas));
  const std::optional<guint> photo = tile_at(canvas, x, y);
  // A press between or below the tiles keeps the selection.
  if (!photo || !s.model) return;
  // GTK reports a double click as a press with count 1, then one with count 2. The first has
  // already dealt with the selection, so the second just activates the photo.
  if (presses == 2) return gallery_item_activated(canvas, *photo);
  s.focus = *photo;
  const bool shift = (modifiers & GDK_SHIFT_MASK) != 0, control = (modifiers & GDK_CONTROL_MASK) != 0;
  if (shift) {
    select_range_to(canvas, *photo, control);
  } else if (control) {
    toggle(canvas, *photo);
  } else if (gtk_selection_model_is_selected(s.model.get(), *photo)) {
    // Kept until the release, so that a drag carries every selected photo.
    s.pending_click = *photo;
    s.anchor = *photo;
  } else {
    select_only(canvas, *photo);
  }
  refresh_tiles(canvas);
}

// The release of a press that did not become a drag: the pending photo now becomes the sole
// selection. It is taken out before the selection changes, so it is handled once.
void released(TwGalleryCanvas* canvas) {
  CanvasState& s = state_of(canvas);
  if (const std::optional<guint> photo = std::exchange(s.pending_click, std::nullopt)) select_only(canvas, *photo);
}

void drop_pending_click(TwGalleryCanvas* canvas) { state_of(canvas).pending_click.reset(); }

namespace {

// The photo a page up or down from the focused one, in the row a page away, nearest its centre.
guint page_target(CanvasState& s, const JustifiedLayout& layout, guint focused, bool up) {
  const double page = s.viewport().second;
  const bool has_tile = focused < layout.tiles.size();
  const double y = has_tile ? layout.tiles[focused].y : 0.0;
  const double centre = has_tile ? layout.tiles[focused].x + layout.tiles[focused].width / 2.0 : 0.0;
  const double highest = layout.height < 2 ? 0.0 : double(layout.height - 1);
  // Kept inside the content: from a tile at y 900 with a page of 600 the goal is 1500, but in a
  // layout 1300 high it becomes 1299, so the last row is reached instead of nothing.
  const std::int32_t goal = round_to_i32(std::clamp(up ? y - page : y + page, 0.0, highest));
  const std::size_t row = std::min(layout.rows_in_band(goal, goal + 1).first, layout.rows.size() - 1);
  if (layout.rows.empty() || layout.rows[row].start >= layout.rows[row].end) return focused;
  std::size_t best = layout.rows[row].start;
  double best_distance = std::numeric_limits<double>::infinity();
  for (std::size_t i = layout.rows[row].start; i < layout.rows[row].end; ++i) {
    const double distance = std::abs(layout.tiles[i].x + layout.tiles[i].width / 2.0 - centre);
    if (distance < best_distance) {  // the leftmost wins a tie
      best = i;
      best_distance = distance;
    }
  }
  return best <= G_MAXUINT32 ? guint(best) : focused;
}

// Gives nothing for keys that do not move the focus. Results may run one past the end, as for the
// right arrow on the last photo; key_pressed caps them. It also rules out an empty list, without
// which End would wrap below 0.
std::optional<guint> key_target(CanvasState& s, guint keyval, guint focused) {
  const JustifiedLayout& layout = s.current_layout();
  auto adjacent = [&](bool upward) {
    const std::optional<std::size_t> to = layout.nearest_in_adjacent_row(focused, upward);
    return to && *to <= G_MAXUINT32 ? guint(*to) : focused;
  };
  const bool rtl = s.rtl();
  switch (keyval) {
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home: return 0;
    case GDK_KEY_End:
    case GDK_KEY_KP_End: return s.count() - 1;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left: return rtl ? focused + 1 : (focused > 0 ? focused - 1 : 0);
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: return rtl ? (focused > 0 ? focused - 1 : 0) : focused + 1;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: return adjacent(true);
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: return adjacent(false);
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up: return page_target(s, layout, focused, true);
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down: return page_target(s, layout, focused, false);
    default: return std::nullopt;
  }
}

// Keys that focus the first tile in sight while no tile has the focus.
bool starts_focus(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Home:
    case GDK_KEY_End:
    case GDK_KEY_Left:
    case GDK_KEY_Right:
    case GDK_KEY_Up:
    case GDK_KEY_Down:
    case GDK_KEY_Page_Up:
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Left:
    case GDK_KEY_KP_Right:
    case GDK_KEY_KP_Up:
    case GDK_KEY_KP_Down: return true;
    default: return false;
  }
}

}  // namespace

bool key_pressed(TwGalleryCanvas* canvas, guint keyval, GdkModifierType modifiers) {
  CanvasState& s = state_of(canvas);
  if (!s.model || (modifiers & (GDK_ALT_MASK | GDK_SUPER_MASK | GDK_META_MASK)) != 0 || s.count() == 0) return false;
  const std::optional<guint> focused = s.usable_focus();
  const bool shift = (modifiers & GDK_SHIFT_MASK) != 0, control = (modifiers & GDK_CONTROL_MASK) != 0;
  // The Space bar alone toggles; the keypad's Space is left to others.
  if (keyval == GDK_KEY_space) {
    if (!control) return false;
    if (focused) toggle(canvas, *focused);
    refresh_tiles(canvas);
    return true;  // taken even with no focused tile
  }
  if (keyval == GDK_KEY_Return || keyval == GDK_KEY_ISO_Enter || keyval == GDK_KEY_KP_Enter) {
    if (!focused) return false;
    gallery_item_activated(canvas, *focused);
    return true;
  }
  std::optional<guint> target;
  if (focused) {
    target = key_target(s, keyval, *focused);
  } else if (starts_focus(keyval)) {
    const std::vector<guint> visible = visible_items(canvas);
    target = visible.empty() ? 0 : visible.front();
  }
  if (!target) return false;
  const guint t = std::min(*target, s.count() - 1);
  // Set before the range is selected, which works because select_range_to measures from the
  // anchor. Control alone thus moves the focus and leaves the selection and the anchor as they
  // are.
  s.focus = t;
  if (shift)
    select_range_to(canvas, t, control);
  else if (!control)
    select_only(canvas, t);
  scroll_to_item(canvas, t);
  refresh_tiles(canvas);
  return true;
}

}  // namespace gallery_canvas

}  // namespace tw
