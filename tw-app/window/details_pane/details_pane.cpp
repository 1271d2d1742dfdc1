#include "tw-app/window/details_pane/details_pane.hpp"

#include <algorithm>

#include "tw-app/folder_view/cells/cell_icon.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/resizer_control/resizer_control.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/details_pane/contents.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/part_widget.hpp"
#include "tw-core/base/saturate.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/titles.hpp"

struct _TwDetailsPane {
  GtkWidget parent_instance;
  TwResizerControl* resizer;
  GtkStack* pages;
  bool preview_mode;
  std::optional<int>* user_width;
  std::optional<int>* wanted_width;
  bool options_menu_off;
  tw::DetailsPaneOptions* options;
  unsigned width_applications;
  tw::DetailsPane::Parts parts;
};

G_DEFINE_FINAL_TYPE(TwDetailsPane, tw_details_pane, GTK_TYPE_WIDGET)

namespace {

constexpr int kMinimumWidth = 180;
constexpr int kFirstWidth = 262;

TwArtImage* plain_folder_art(int pixels) {
  TwArtImage* art = tw::ArtImage::create();
  tw::ArtImage::set_art(art, tw::art_code(tw::ArtKind::PlainFolder), pixels);
  gtk_widget_add_css_class(GTK_WIDGET(art), "item-art");
  return art;
}

GtkButton* glyph_button(const char* label, const char* glyph, GtkWidget** glyph_out) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  *glyph_out = tw::new_glyph_image(glyph, 16);
  gtk_box_append(GTK_BOX(box), *glyph_out);
  gtk_box_append(GTK_BOX(box), gtk_label_new(tw::translate(label).c_str()));
  GtkWidget* button = gtk_button_new();
  gtk_button_set_child(GTK_BUTTON(button), box);
  gtk_widget_add_css_class(button, "details-pane-button");
  return GTK_BUTTON(button);
}

// The details page: the large art, the name row with its small art, the hint and the buttons.
GtkWidget* build_details_page(TwDetailsPane* self) {
  tw::DetailsPane::Parts& p = self->parts;
  GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_add_css_class(page, "details-page");
  p.preview = plain_folder_art(96);
  gtk_widget_set_halign(GTK_WIDGET(p.preview), GTK_ALIGN_CENTER);
  gtk_box_append(GTK_BOX(page), GTK_WIDGET(p.preview));
  GtkWidget* name_row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  p.small_art = plain_folder_art(32);
  gtk_box_append(GTK_BOX(name_row), GTK_WIDGET(p.small_art));
  p.title = GTK_LABEL(gtk_label_new(""));
  gtk_label_set_xalign(p.title, 0);
  gtk_label_set_wrap(p.title, TRUE);
  gtk_label_set_wrap_mode(p.title, PANGO_WRAP_WORD_CHAR);
  gtk_label_set_selectable(p.title, TRUE);
  gtk_widget_set_hexpand(GTK_WIDGET(p.title), TRUE);
  gtk_widget_add_css_class(GTK_WIDGET(p.title), "details-title");
  gtk_box_append(GTK_BOX(name_row), GTK_WIDGET(p.title));
  gtk_box_append(GTK_BOX(page), name_row);
  p.names = GTK_LABEL(gtk_label_new(""));
  gtk_label_set_xalign(p.names, 0);
  gtk_label_set_wrap(p.names, TRUE);
  gtk_widget_add_css_class(GTK_WIDGET(p.names), "details-names");
  gtk_widget_set_visible(GTK_WIDGET(p.names), FALSE);
  gtk_box_append(GTK_BOX(page), GTK_WIDGET(p.names));
  p.rows = GTK_GRID(gtk_grid_new());
  gtk_grid_set_column_spacing(p.rows, 12);
  gtk_grid_set_row_spacing(p.rows, 4);
  gtk_widget_add_css_class(GTK_WIDGET(p.rows), "details-rows");
  gtk_box_append(GTK_BOX(page), GTK_WIDGET(p.rows));
  GtkWidget* hint = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  p.hint = hint;
  gtk_widget_add_css_class(hint, "details-hint");
  p.hint_glyph = tw::new_glyph_image("Info", 16);
  gtk_box_append(GTK_BOX(hint), p.hint_glyph);
  GtkWidget* hint_text = gtk_label_new(tw::translate("Select a single file to get more information.").c_str());
  gtk_label_set_wrap(GTK_LABEL(hint_text), TRUE);
  gtk_label_set_xalign(GTK_LABEL(hint_text), 0);
  gtk_box_append(GTK_BOX(hint), hint_text);
  gtk_box_append(GTK_BOX(page), hint);
  GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  p.share_button = glyph_button("Share", "Share", &p.share_glyph);
  gtk_actionable_set_action_name(GTK_ACTIONABLE(p.share_button), "win.share");
  gtk_widget_set_visible(GTK_WIDGET(p.share_button), FALSE);  // the pane decides when it shows
  p.properties_button = glyph_button("Properties", "Repair", &p.properties_glyph);
  gtk_actionable_set_action_name(GTK_ACTIONABLE(p.properties_button), "win.properties");
  gtk_box_append(GTK_BOX(buttons), GTK_WIDGET(p.share_button));
  gtk_box_append(GTK_BOX(buttons), GTK_WIDGET(p.properties_button));
  gtk_box_append(GTK_BOX(page), buttons);
  return page;
}

}  // namespace

static void details_pane_measure(GtkWidget*, GtkOrientation, int, int*, int*, int*, int*);
static void details_pane_allocate(GtkWidget*, int, int, int);

static void tw_details_pane_init(TwDetailsPane* self) {
  GtkWidget* widget = GTK_WIDGET(self);
  gtk_widget_set_layout_manager(widget, gtk_custom_layout_new(nullptr, details_pane_measure, details_pane_allocate));
  self->user_width = new std::optional<int>();
  self->wanted_width = new std::optional<int>();
  self->options_menu_off = false;
  self->options = new tw::DetailsPaneOptions();
  self->width_applications = 0;
  self->resizer = tw::ResizerControl::create();
  gtk_widget_set_visible(GTK_WIDGET(self->resizer), FALSE);
  gtk_widget_set_parent(GTK_WIDGET(self->resizer), widget);
  self->pages = GTK_STACK(gtk_stack_new());
  gtk_widget_set_hexpand(GTK_WIDGET(self->pages), TRUE);
  gtk_stack_add_named(self->pages, build_details_page(self), "details");
  gtk_stack_add_named(self->pages, tw::PreviewContents::build(self), "preview");
  gtk_widget_set_parent(GTK_WIDGET(self->pages), widget);
  gtk_widget_set_visible(widget, FALSE);
}

static void tw_details_pane_constructed(GObject* object) {
  G_OBJECT_CLASS(tw_details_pane_parent_class)->constructed(object);
  auto* self = TW_DETAILS_PANE(object);
  tw::DetailsPane::set_requested_width(self, kFirstWidth);
  tw::DetailsPane::set_preview_mode(self, false);
  // A secondary press anywhere on the pane opens its options menu, unless that is switched off.
  GtkGesture* press = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(press), GDK_BUTTON_SECONDARY);
  auto weak = std::make_shared<tw::WeakObject<TwDetailsPane>>(self);
  tw::connect(press, "pressed", [weak](GtkGestureClick*, int, double x, double y) {
    tw::Ref<TwDetailsPane> pane = weak->lock();
    if (!pane) {
      g_debug("Failed to upgrade `pane`");
      return;
    }
    if (pane->options_menu_off) return;
    tw::DetailsPane::popup_options_menu(pane.get(), x, y);
  }).release();
  gtk_widget_add_controller(GTK_WIDGET(self), GTK_EVENT_CONTROLLER(press));
}

// The edge handle, then the pages, side by side; while the user's width holds, a narrow window
// may squeeze the pane down to its minimum.
static void details_pane_measure(GtkWidget* widget, GtkOrientation orientation, int for_size, int* minimum,
                                 int* natural, int* minimum_baseline, int* natural_baseline) {
  *minimum = *natural = 0;
  *minimum_baseline = *natural_baseline = -1;
  auto* pane = TW_DETAILS_PANE(widget);
  // Wrapping texts are as tall as the width they get: heights are measured for the pane's own
  // width, never for none.
  int pages_width = -1;
  if (orientation == GTK_ORIENTATION_VERTICAL) {
    int width = for_size;
    if (width < 0) {
      gtk_widget_get_size_request(widget, &width, nullptr);
      width = std::max({width, pane->wanted_width->value_or(0), gtk_widget_get_width(widget)});
    }
    if (gtk_widget_should_layout(GTK_WIDGET(pane->resizer))) {
      int resizer = 0;
      gtk_widget_measure(GTK_WIDGET(pane->resizer), GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &resizer, nullptr, nullptr);
      width -= resizer;
    }
    int least = 0;
    gtk_widget_measure(GTK_WIDGET(pane->pages), GTK_ORIENTATION_HORIZONTAL, -1, &least, nullptr, nullptr, nullptr);
    pages_width = std::max(width, least);
  }
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
    if (!gtk_widget_should_layout(c)) continue;
    int cmin = 0, cnat = 0;
    gtk_widget_measure(c, orientation, c == GTK_WIDGET(pane->pages) ? pages_width : -1, &cmin, &cnat, nullptr, nullptr);
    if (orientation == GTK_ORIENTATION_HORIZONTAL) {
      *minimum += cmin;
      *natural += cnat;
    } else {
      *minimum = std::max(*minimum, cmin);
      *natural = std::max(*natural, cnat);
    }
  }
  auto* self = pane;
  // The pane is as wide as it is asked to be: a long name or fact wraps inside it and never
  // widens it (a wrapping text's natural width is its whole length on one line).
  if (orientation == GTK_ORIENTATION_HORIZONTAL)
    *natural = self->wanted_width->has_value() ? std::max(*minimum, **self->wanted_width - 1) : *minimum;
}

static void details_pane_allocate(GtkWidget* widget, int width, int height, int) {
  auto* self = TW_DETAILS_PANE(widget);
  int x = 0;
  if (gtk_widget_should_layout(GTK_WIDGET(self->resizer))) {
    int rnat = 0;
    gtk_widget_measure(GTK_WIDGET(self->resizer), GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &rnat, nullptr, nullptr);
    gtk_widget_allocate(GTK_WIDGET(self->resizer), rnat, height, -1, nullptr);
    x = rnat;
  }
  graphene_point_t at = GRAPHENE_POINT_INIT(float(x), 0);
  gtk_widget_allocate(GTK_WIDGET(self->pages), std::max(0, width - x), height, -1, gsk_transform_translate(nullptr, &at));
}

static void tw_details_pane_dispose(GObject* object) {
  tw::drop_part_children(GTK_WIDGET(object));
  G_OBJECT_CLASS(tw_details_pane_parent_class)->dispose(object);
}

static void tw_details_pane_finalize(GObject* object) {
  auto* self = TW_DETAILS_PANE(object);
  delete self->user_width;
  delete self->wanted_width;
  delete self->options;
  G_OBJECT_CLASS(tw_details_pane_parent_class)->finalize(object);
}

static void tw_details_pane_class_init(TwDetailsPaneClass* klass) {
  G_OBJECT_CLASS(klass)->constructed = tw_details_pane_constructed;
  G_OBJECT_CLASS(klass)->dispose = tw_details_pane_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_details_pane_finalize;
  tw::init_part_widget_class(GTK_WIDGET_CLASS(klass), "detailspane");
}

namespace tw {

namespace {

MenuItem option_item(std::string_view label, std::string_view glyph, std::string_view key, bool ticked) {
  MenuItem item;
  item.label = translate(label);
  item.glyph = std::string(glyph);
  item.action = "win.details-pane-option";
  item.target = std::shared_ptr<GVariant>(g_variant_ref_sink(g_variant_new_string(std::string(key).c_str())),
                                          g_variant_unref);
  item.check = MenuCheck::Fixed;
  item.checked = ticked;
  return item;
}

// The options the pane follows: the window's own preferences inside a browser window.
tw::DetailsPaneOptions pane_options(TwDetailsPane* pane) {
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(pane));
  return root != nullptr && TW_IS_BROWSER_WINDOW(root)
             ? tw::BrowserWindow::of(TW_BROWSER_WINDOW(root)).preferences_snapshot().details_pane_options
             : *pane->options;
}

std::string location_text(TwDetailsPane* pane, TwFileItem* item) {
  const std::string address = tw::details_item_address(item);
  const std::string shown = tw::parent_location(address).value_or(address);
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(pane));
  if (root != nullptr && TW_IS_BROWSER_WINDOW(root))
    return tw::location_title(tw::location_environment(tw::BrowserWindow::of(TW_BROWSER_WINDOW(root))), shown);
  tw::Environment env;
  env.home = g_get_home_dir();
  return tw::location_title(env, shown);
}

void fill_rows(GtkGrid* grid, const std::vector<tw::DetailsRow>& rows) {
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(grid))) gtk_grid_remove(grid, child);
  int line = 0;
  for (const tw::DetailsRow& row : rows) {
    GtkWidget* label = gtk_label_new(row.label.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_set_valign(label, GTK_ALIGN_START);
    gtk_widget_add_css_class(label, "dim-label");
    gtk_widget_add_css_class(label, "details-row-label");
    GtkWidget* value = gtk_label_new(row.value.c_str());
    gtk_label_set_xalign(GTK_LABEL(value), 0);
    gtk_label_set_wrap(GTK_LABEL(value), TRUE);
    gtk_label_set_wrap_mode(GTK_LABEL(value), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_selectable(GTK_LABEL(value), TRUE);
    gtk_widget_set_hexpand(value, TRUE);
    gtk_widget_add_css_class(value, "details-row-value");
    gtk_widget_set_name(value, row.key.c_str());
    gtk_accessible_update_relation(GTK_ACCESSIBLE(value), GTK_ACCESSIBLE_RELATION_LABELLED_BY, label, nullptr, -1);
    gtk_grid_attach(grid, label, 0, line, 1, 1);
    gtk_grid_attach(grid, value, 1, line, 1, 1);
    ++line;
  }
  gtk_widget_set_visible(GTK_WIDGET(grid), line > 0);
}

void set_both_arts(TwDetailsPane* pane, std::uint32_t art) {
  tw::ArtImage::set_art(pane->parts.preview, art, 96);
  tw::ArtImage::set_art(pane->parts.small_art, art, 32);
}

// The details page for the request: its title, the item's icon (a folder or drive otherwise),
// the facts of one item or one drive, the names of several drives, and the hint unless exactly
// one thing is described.
// What the preview mode shows for the described items: one item's contents, else a message.
tw::PreviewRequest preview_request_of(const tw::DetailsRequest& request) {
  using tw::PreviewRequest;
  const std::size_t count = request.described_count();
  if (count == 0) return PreviewRequest::text_message("Select a file to preview.");
  if (count > 1) return PreviewRequest::text_message("No preview available.");
  TwFileItem* item = request.first_item();
  return tw::preview_request_for(tw::file_item::entry(item).entry, request.remote, request.remote_previews,
                                 tw::item_art_code(tw::file_item::shown_art(item)));
}

void draw_request(TwDetailsPane* pane, const tw::DetailsRequest& request) {
  const tw::DetailsPane::Parts& p = pane->parts;
  const tw::DetailsPaneOptions options = pane_options(pane);
  gtk_label_set_text(p.title, request.title.c_str());
  std::vector<tw::DetailsRow> rows;
  bool one = false;
  if (request.describes_drive) {
    const bool removable = !request.describes_drives && request.drive_kind != 0;
    set_both_arts(pane, tw::art_code(removable ? tw::ArtKind::DriveVariant : tw::ArtKind::PlainDrive));
    rows = request.rows;
    if (!request.describes_drives && request.capacity_text) rows.push_back({tw::translate("Space"), *request.capacity_text, "Space"});
    one = !request.describes_drives;
  } else if (request.described_count() == 1) {
    TwFileItem* item = request.first_item();
    set_both_arts(pane, tw::item_art_code(tw::file_item::shown_art(item)));
    rows = tw::item_detail_rows(item, location_text(pane, item), options.condensed_dates);
    one = true;
  } else if (request.described_count() > 1) {
    set_both_arts(pane, tw::item_art_code(tw::file_item::shown_art(request.first_item())));
  } else {
    set_both_arts(pane, tw::art_code(tw::ArtKind::PlainFolder));
  }
  fill_rows(p.rows, tw::shown_detail_rows(std::move(rows), options.hidden_fields));
  std::string names;
  for (const std::string& name : request.names) names += (names.empty() ? "" : "\n") + name;
  gtk_label_set_text(p.names, names.c_str());
  gtk_widget_set_visible(GTK_WIDGET(p.names), !names.empty());
  gtk_widget_set_visible(p.hint, !one);
}

}  // namespace

std::vector<MenuItem> details_pane_options_menu(const DetailsPaneOptions& options) {
  struct Field {
    std::string_view key, label, glyph;
  };
  static constexpr Field kFields[] = {
      {"Type", "Type", "Document"},          {"Size", "Size", "HardDrive"},       {"Location", "File location", "Folder"},
      {"Modified", "Date modified", "Clock"}, {"Dimensions", "Dimensions", "Picture"}, {"Length", "Length", "Video"},
  };
  std::vector<MenuItem> items;
  items.push_back(option_item("Show the item under the pointer", "View", "follow-hover", options.follow_hover));
  items.push_back(MenuItem::make_separator());
  for (const Field& f : kFields)
    items.push_back(option_item(f.label, f.glyph, f.key, std::ranges::find(options.hidden_fields, f.key) ==
                                                             options.hidden_fields.end()));
  items.push_back(MenuItem::make_separator());
  items.push_back(option_item("Condensed dates", "Clock", "condensed-dates", options.condensed_dates));
  items.push_back(option_item("Play audio and video automatically", "MusicInfo", "auto-play", options.auto_play));
  return items;
}

DetailsPaneOptions toggle_details_pane_option(DetailsPaneOptions options, std::string_view key) {
  if (key == "follow-hover") {
    options.follow_hover = !options.follow_hover;
  } else if (key == "condensed-dates") {
    options.condensed_dates = !options.condensed_dates;
  } else if (key == "auto-play") {
    options.auto_play = !options.auto_play;
  } else if (std::ranges::find(options.hidden_fields, key) != options.hidden_fields.end()) {
    std::erase(options.hidden_fields, key);
  } else {
    options.hidden_fields.emplace_back(key);
  }
  return options;
}

TwMenuPopover* DetailsPane::popup_options_menu(TwDetailsPane* pane, double x, double y) {
  TwMenuPopover* menu = MenuPopover::attached_to(GTK_WIDGET(pane), "details-options-menu");
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(pane));
  const DetailsPaneOptions options = root != nullptr && TW_IS_BROWSER_WINDOW(root)
                                         ? BrowserWindow::of(TW_BROWSER_WINDOW(root)).preferences_snapshot().details_pane_options
                                         : *pane->options;
  MenuPopover::of(menu).set_items(details_pane_options_menu(options));
  MenuPopover::of(menu).popup_at_rect(GdkRectangle{saturated_int(x), saturated_int(y), 1, 1}, false);
  return menu;
}

void DetailsPane::set_options_menu_enabled(TwDetailsPane* pane, bool enabled) {
  pane->options_menu_off = !enabled;
  if (enabled) return;
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(pane)); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (TW_IS_MENU_POPOVER(c) && std::string_view(gtk_widget_get_name(c)) == "details-options-menu")
      gtk_popover_popdown(GTK_POPOVER(c));
}

bool DetailsPane::options_menu_off(TwDetailsPane* pane) { return pane->options_menu_off; }
void DetailsPane::set_options(TwDetailsPane* pane, DetailsPaneOptions options) { *pane->options = std::move(options); }

TwResizerControl* DetailsPane::resizer(TwDetailsPane* pane) { return pane->resizer; }

void DetailsPane::set_preview_mode(TwDetailsPane* pane, bool preview) {
  if (pane->preview_mode && !preview) PreviewContents::forget_request(pane);
  pane->preview_mode = preview;
  if (const DetailsRequest* shown = preview ? shown_request(pane) : nullptr)
    PreviewContents::show_request(pane, preview_request_of(*shown));
  gtk_stack_set_visible_child_name(pane->pages, preview ? "preview" : "details");
}

bool DetailsPane::preview_mode(TwDetailsPane* pane) { return pane->preview_mode; }

void DetailsPane::set_requested_width(TwDetailsPane* pane, int width) {
  int current = 0;
  g_object_get(pane, "width-request", &current, nullptr);
  if (pane->user_width->has_value()) {
    if (current == kMinimumWidth && *pane->wanted_width == width) return;
    *pane->wanted_width = width;
    gtk_widget_set_size_request(GTK_WIDGET(pane), kMinimumWidth, -1);
  } else {
    if (current == width && !pane->wanted_width->has_value()) return;
    pane->wanted_width->reset();
    gtk_widget_set_size_request(GTK_WIDGET(pane), width, -1);
  }
  gtk_widget_queue_resize(GTK_WIDGET(pane));
  // Hook: the preview height and the width handle's limits follow here once the pane has them.
  ++pane->width_applications;
}

void DetailsPane::set_user_width(TwDetailsPane* pane, std::optional<int> width) { *pane->user_width = width; }
std::optional<int> DetailsPane::user_width(TwDetailsPane* pane) { return *pane->user_width; }
std::optional<int> DetailsPane::wanted_width(TwDetailsPane* pane) { return *pane->wanted_width; }
void DetailsPane::set_options_menu_off(TwDetailsPane* pane, bool off) { pane->options_menu_off = off; }
DetailsPane::Parts DetailsPane::parts(TwDetailsPane* pane) { return pane->parts; }
unsigned DetailsPane::width_applications(TwDetailsPane* pane) { return pane->width_applications; }

void DetailsPane::show(TwDetailsPane* pane, DetailsRequest request) {
  g_object_set_data_full(G_OBJECT(pane), "tw-details-request", new DetailsRequest(std::move(request)),
                         +[](gpointer data) { delete static_cast<DetailsRequest*>(data); });
  const DetailsRequest& shown = *shown_request(pane);
  gtk_accessible_update_property(GTK_ACCESSIBLE(pane), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, shown.title.c_str(), -1);
  draw_request(pane, shown);
  if (pane->preview_mode) PreviewContents::show_request(pane, preview_request_of(shown));
}

const DetailsRequest* DetailsPane::shown_request(TwDetailsPane* pane) {
  return static_cast<const DetailsRequest*>(g_object_get_data(G_OBJECT(pane), "tw-details-request"));
}

TwFileItem* DetailsPane::hovered_item(TwDetailsPane*) { return nullptr; }

bool DetailsPane::refresh_address(TwDetailsPane* pane, std::string_view address) {
  const DetailsRequest* shown = shown_request(pane);
  if (shown == nullptr) return false;
  auto describes = [&](TwFileItem* item) { return item != nullptr && file_item::entry(item).entry.uri == address; };
  bool match = shown->address == address || describes(shown->hovered.get());
  if (shown->selected)
    for (const Ref<TwFileItem>& item : shown->selected->items) match = match || describes(item.get());
  if (!match) return false;
  show(pane, DetailsRequest(*shown));
  return true;
}

}  // namespace tw
