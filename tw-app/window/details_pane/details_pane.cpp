/*
 * Shows what is known of the current selection, or a preview of it, in a GTK widget beside the
 * folder view. A request enters through show and is kept in the pane's state; show_kept_request
 * turns it into a summary with the options of that moment, and show_details passes the summary on
 * to labels, art, sections, preview and media. The template is built late, by made_parts_of, so
 * setters write to the state first and reach for widgets once parts_made is set. Inside a browser
 * window the options come from its preferences, unless the pane holds its own while they are being
 * saved.
 */
#include "tw-app/window/details_pane/details_pane.hpp"

#include <algorithm>

#include "tw-app/dialog/frame.hpp"
#include "tw-app/folder_view/cells/cell_icon.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/resizer_control/resizer_control.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/startup_trace/crash_log.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/details_pane/contents.hpp"
#include "tw-app/window/details_pane/pane_state.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/folder_pane/selection_tracking.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-core/base/saturate.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/titles.hpp"

// GObject allocates the instance as zeroed memory and runs no C++ constructors on it, so the
// members that need construction live in a separate state object, created in the instance init and
// deleted in finalize. The widget pointers stay null until the template is initialised.
struct _TwDetailsPane {
  GtkWidget parent_instance;
  tw::DetailsPane::Parts made_parts;  // through made_parts_of()
  // These three labels take their translated text once, when the parts are made, and are not
  // touched again here, so they stay outside Parts.
  GtkLabel* hint_label;
  GtkLabel* share_label;
  GtkLabel* properties_label;
  tw::DetailsPaneState* state;
};

G_DEFINE_FINAL_TYPE(TwDetailsPane, tw_details_pane, GTK_TYPE_WIDGET)

namespace tw {
DetailsPaneState& pane_state(TwDetailsPane* pane) { return *pane->state; }
}  // namespace tw

namespace {

// The size request once a user width is set: the pane may then shrink to this, while the wanted
// width is carried by the natural width. Before that the size request is the asked width itself,
// at first kFirstWidth.
constexpr int kMinimumWidth = 180;
constexpr int kFirstWidth = 262;
constexpr int kStackArt = 80;
constexpr int kStackStep = 10;

}  // namespace

namespace tw {
// Declared here because the class functions and made_parts_of call them ahead of their
// definitions.
void on_pane_visible_changed(TwDetailsPane* pane);
void show_kept_request(TwDetailsPane* pane);
}  // namespace tw

static void details_pane_measure(GtkWidget*, GtkOrientation, int, int*, int*, int*, int*);
static void details_pane_allocate(GtkWidget*, int, int, int);

static void tw_details_pane_init(TwDetailsPane* self) {
  GtkWidget* widget = GTK_WIDGET(self);
  // The measure and allocate functions dereference the state without a check, so it has to exist
  // before the layout manager that calls them.
  self->state = new tw::DetailsPaneState();
  gtk_widget_set_layout_manager(widget, gtk_custom_layout_new(nullptr, details_pane_measure, details_pane_allocate));
  gtk_widget_set_visible(widget, FALSE);
}

namespace tw {
namespace {

// The template and what depends on it, once: the pane starts hidden and most windows never
// show it, so a new window does not pay for its forty widgets.
DetailsPane::Parts& made_parts_of(TwDetailsPane* self) {
  DetailsPaneState& state = *self->state;
  if (state.parts_made) return self->made_parts;
  // Set before the building starts, because the calls below depend on it: update_layout returns
  // early without it, and show_kept_request comes back into this function through show_details and
  // must get the parts instead of starting a second build.
  state.parts_made = true;
  GtkWidget* widget = GTK_WIDGET(self);
  // Fills made_parts and the three labels through the bindings of class_init; until this call the
  // pointers used below are null.
  gtk_widget_init_template(widget);
  DetailsPane::Parts& p = self->made_parts;
  gtk_label_set_text(self->hint_label, translate("Select a single file to get more information.").c_str());
  gtk_label_set_text(self->share_label, translate("Share").c_str());
  gtk_label_set_text(self->properties_label, translate("Properties").c_str());
  gtk_label_set_text(p.details_heading, translate_in_context("details pane", "Details").c_str());
  set_icon_image(GTK_IMAGE(p.share_glyph), "Share", 16);
  set_icon_image(GTK_IMAGE(p.properties_glyph), "Repair", 16);
  set_icon_image(GTK_IMAGE(p.hint_glyph), "Info", 16);
  // The folder art stands in until a summary brings the item's own, at the same 96 and 32 px that
  // show_details uses.
  ArtImage::set_art(p.preview, art_code(ArtKind::PlainFolder), 96);
  ArtImage::set_art(p.small_art, art_code(ArtKind::PlainFolder), 32);
  gtk_widget_add_css_class(GTK_WIDGET(p.preview), "item-art");
  gtk_widget_add_css_class(GTK_WIDGET(p.small_art), "item-art");
  PreviewContents::create(self, p.pages);
  // What the setters kept while there were no parts.
  gtk_accessible_update_property(GTK_ACCESSIBLE(p.scroller), GTK_ACCESSIBLE_PROPERTY_LABEL, state.pane_label.c_str(), -1);
  // Has to follow PreviewContents::create, which adds the "preview" child: a stack cannot switch
  // to a name it does not have yet.
  gtk_stack_set_visible_child_name(p.pages, state.preview_mode ? "preview" : "details");
  DetailsPane::install_divider_controllers(self);
  DetailsPane::install_width_edge(self);
  DetailsPane::apply_width_limits(self);
  DetailsPane::apply_preview_height(self);
  DetailsPane::update_layout(self);
  DetailsPane::queue_preview_relayout(self);
  // Whoever reads the parts sees the last request drawn.
  if (state.request_unshown) show_kept_request(self);
  return p;
}

}  // namespace
}  // namespace tw

static void tw_details_pane_constructed(GObject* object) {
  G_OBJECT_CLASS(tw_details_pane_parent_class)->constructed(object);
  auto* self = TW_DETAILS_PANE(object);
  tw::DetailsPane::set_requested_width(self, kFirstWidth);
  // Without parts this settles the mode and the accessible label and returns before the pages;
  // made_parts_of picks the page later from the state.
  tw::DetailsPane::set_preview_mode(self, false);
  // The pane owns the gesture and the gesture owns its handler, so a strong reference in the
  // handler would be a cycle that keeps the pane alive for good.
  auto weak = std::make_shared<tw::WeakObject<TwDetailsPane>>(self);
  // A secondary press anywhere on the pane opens its options menu, unless that is switched off.
  GtkGesture* press = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(press), GDK_BUTTON_SECONDARY);
  tw::connect(press, "pressed", [weak](GtkGestureClick*, int, double x, double y) {
    tw::Ref<TwDetailsPane> pane = weak->lock();
    if (!pane) {
      g_debug("Failed to upgrade `pane`");
      return;
    }
    if (tw::DetailsPane::options_menu_off(pane.get())) return;
    tw::DetailsPane::popup_options_menu(pane.get(), x, y);
  }).release();
  // The controller's reference passes to the widget here, so nothing unreferences the gesture
  // afterwards.
  gtk_widget_add_controller(GTK_WIDGET(self), GTK_EVENT_CONTROLLER(press));
  // A plain connection is enough: the pane is itself the emitter, so it is alive whenever the
  // handler runs.
  g_signal_connect(self, "notify::visible", G_CALLBACK(+[](GObject* pane, GParamSpec*, gpointer) {
                     tw::on_pane_visible_changed(TW_DETAILS_PANE(pane));
                   }), nullptr);
}

// Every child gets the whole pane (the width edge lies over the pages at the left edge); the
// natural width is the asked width, so long texts wrap inside it instead of widening it.
static void details_pane_measure(GtkWidget* widget, GtkOrientation orientation, int for_size, int* minimum,
                                 int* natural, int* minimum_baseline, int* natural_baseline) {
  *minimum = *natural = 0;
  *minimum_baseline = *natural_baseline = -1;
  auto* pane = TW_DETAILS_PANE(widget);
  const tw::DetailsPaneState& state = *pane->state;
  // Wrapping texts are as tall as the width they get: heights are measured for the pane's own
  // width, never for none.
  int width = for_size;
  // A height asked for without a width uses the largest of the size request, the wanted width and
  // the current width. With a request of 180, a wanted width of 300 and no allocation yet, that is
  // 300. An unset request reads as -1 and loses to the 0 that stands for no wanted width.
  if (orientation == GTK_ORIENTATION_VERTICAL && width < 0) {
    gtk_widget_get_size_request(widget, &width, nullptr);
    width = std::max({width, state.wanted_width.value_or(0), gtk_widget_get_width(widget)});
  }
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
    if (!gtk_widget_should_layout(c)) continue;
    int cmin = 0, cnat = 0, size = -1;
    if (orientation == GTK_ORIENTATION_VERTICAL) {
      // A child may need more width than the pane has, and must not be measured below its own
      // minimum. For a pane of 180 and a child needing 200, the child's height is taken at 200.
      int least = 0;
      gtk_widget_measure(c, GTK_ORIENTATION_HORIZONTAL, -1, &least, nullptr, nullptr, nullptr);
      size = std::max(width, least);
    }
    gtk_widget_measure(c, orientation, size, &cmin, &cnat, nullptr, nullptr);
    *minimum = std::max(*minimum, cmin);
    *natural = std::max(*natural, cnat);
  }
  // Children's natural widths are thrown away here. A wanted width of 300 over a children's
  // minimum of 180 gives 299; over a minimum of 310 it gives 310. With no wanted width the natural
  // width equals the minimum, and the size request decides.
  if (orientation == GTK_ORIENTATION_HORIZONTAL)
    *natural = state.wanted_width.has_value() ? std::max(*minimum, *state.wanted_width - 1) : *minimum;
}

static void details_pane_allocate(GtkWidget* widget, int width, int height, int baseline) {
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (gtk_widget_should_layout(c)) gtk_widget_allocate(c, width, height, baseline, nullptr);
  auto* pane = TW_DETAILS_PANE(widget);
  // Runs after the children have their new sizes, and only queues work, since a reload in the
  // middle of an allocation could ask for another layout. Without parts there is no picture to
  // reload.
  if (pane->state->parts_made) tw::PreviewContents::note_resized(pane);
}

// Sections, media, timers and the running load are stopped first, while the widgets they work on
// still exist; then the children go, and last the parent class is called. The state stays until
// finalize.
static void tw_details_pane_dispose(GObject* object) {
  auto* self = TW_DETAILS_PANE(object);
  tw::stop_pane_sections(self);
  tw::stop_media_section(self);
  tw::drop_divider_sources(self);
  tw::DetailsPane::drop_width_timer(self);
  if (self->state->parts_made &&
      (tw::PreviewContents::wanted_request(self) || tw::PreviewContents::current_request(self)))
    tw::PreviewContents::forget_request(self);
  // Popovers hang on the pane outside the template.
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(self)); c != nullptr;) {
    // Read before the unparenting, which cuts the child's sibling link and may free it.
    GtkWidget* next = gtk_widget_get_next_sibling(c);
    if (GTK_IS_POPOVER(c)) gtk_widget_unparent(c);
    c = next;
  }
  // Only an initialised template can be disposed of, and a pane that was never shown or asked for
  // its parts has none.
  if (self->state->parts_made) gtk_widget_dispose_template(GTK_WIDGET(object), TW_TYPE_DETAILS_PANE);
  G_OBJECT_CLASS(tw_details_pane_parent_class)->dispose(object);
}

static void tw_details_pane_finalize(GObject* object) {
  auto* self = TW_DETAILS_PANE(object);
  // Deleted this late because handlers, layout functions and the methods reach through the pointer
  // unchecked for as long as the instance lives.
  delete self->state;
  G_OBJECT_CLASS(tw_details_pane_parent_class)->finalize(object);
}

static void tw_details_pane_class_init(TwDetailsPaneClass* klass) {
  G_OBJECT_CLASS(klass)->constructed = tw_details_pane_constructed;
  G_OBJECT_CLASS(klass)->dispose = tw_details_pane_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_details_pane_finalize;
  auto* widget_class = GTK_WIDGET_CLASS(klass);
  gtk_widget_class_set_css_name(widget_class, "detailspane");
  // The template names these two classes as text, so their types must be registered before GTK
  // builds from it; nothing else guarantees that they have been used by then.
  g_type_ensure(tw_art_image_get_type());
  g_type_ensure(tw_resizer_control_get_type());
  gtk_widget_class_set_template_from_resource(widget_class, "/io/orvalend/Development/ui/details-pane.ui");
  // The bound fields sit in a struct within the instance, so a child's offset is the sum of two:
  // with made_parts at byte 32 and a field 24 bytes into Parts, GTK writes the pointer at byte 56.
  constexpr auto base = offsetof(TwDetailsPane, made_parts);
// The first argument is the field in Parts, the second the id in the template. They differ in
// places: title is bound to "name", rows to "properties" and hint to "hint_row". The id must exist
// in the template and the object must match the field's type, as the offset carries no type check.
#define TW_BIND(field, id) \
  gtk_widget_class_bind_template_child_full(widget_class, id, FALSE, base + offsetof(tw::DetailsPane::Parts, field))
  TW_BIND(preview, "preview");
  TW_BIND(small_art, "small_art");
  TW_BIND(title, "name");
  TW_BIND(rows, "properties");
  TW_BIND(hint, "hint_row");
  TW_BIND(hint_glyph, "hint_glyph");
  TW_BIND(share_button, "share_button");
  TW_BIND(share_glyph, "share_glyph");
  TW_BIND(properties_button, "properties_button");
  TW_BIND(properties_glyph, "properties_glyph");
  TW_BIND(pages, "pages");
  TW_BIND(scroller, "scroller");
  TW_BIND(preview_room, "preview_room");
  TW_BIND(preview_area, "preview_area");
  TW_BIND(preview_handle, "preview_handle");
  TW_BIND(title_row, "title_row");
  TW_BIND(details_heading, "details_heading");
  TW_BIND(width_handle, "width_handle");
#undef TW_BIND
  // The short form takes the field name as the id, so renaming one of these labels means renaming
  // it in the template too.
  gtk_widget_class_bind_template_child(widget_class, TwDetailsPane, hint_label);
  gtk_widget_class_bind_template_child(widget_class, TwDetailsPane, share_label);
  gtk_widget_class_bind_template_child(widget_class, TwDetailsPane, properties_label);
}

namespace tw {

namespace {

// All options share one window action and differ in the target string, which is the key that
// toggle_details_pane_option understands. The label is translated here, so callers pass the
// untranslated text.
MenuItem option_item(std::string_view label, std::string_view glyph, std::string_view key, bool ticked) {
  MenuItem item;
  item.label = translate(label);
  item.glyph = std::string(glyph);
  item.action = "win.details-pane-option";
  // A new variant is floating; sinking it gives this item a real reference, which the deleter
  // gives back when the last copy of the item goes.
  item.target = std::shared_ptr<GVariant>(g_variant_ref_sink(g_variant_new_string(std::string(key).c_str())),
                                          g_variant_unref);
  item.check = MenuCheck::Fixed;
  item.checked = ticked;
  return item;
}

// The options the pane follows: the window's own preferences inside a browser window.
BrowserWindow* window_of(TwDetailsPane* pane) {
  // Null while the pane is in no toplevel or in one that is not a browser window. It is looked up
  // at every call, since the pane can be moved, and callers then fall back to the pane's own
  // state.
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(pane));
  return root != nullptr && TW_IS_BROWSER_WINDOW(root) ? &BrowserWindow::of(TW_BROWSER_WINDOW(root)) : nullptr;
}

// Outside a browser window the title is worked out from an environment in which just the home
// directory is set.
std::string location_text(TwDetailsPane* pane, const std::string& address) {
  if (BrowserWindow* window = window_of(pane)) return location_title(location_environment(*window), address);
  Environment env;
  env.home = g_get_home_dir();
  return location_title(env, address);
}

void refresh_in_window(TwDetailsPane* pane) {
  if (BrowserWindow* window = window_of(pane)) update_details_for_selection(*window);
}

// Several arts as a stack: each further one 10 px right and 10 px up, the first on top.
GtkWidget* art_stack(const std::vector<std::uint32_t>& arts) {
  const int n = int(arts.size());
  // Three arts make a square of 80 + 10 * 2 = 100 px: the first sits at start 0, top 20, the last
  // at start 20, top 0. One art, or none, gives 80.
  const int side = kStackArt + kStackStep * std::max(0, n - 1);
  // This empty box is the overlay's main child and gives it its size, because overlay children do
  // not count in the measurement by default.
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_size_request(box, side, side);
  GtkWidget* overlay = gtk_overlay_new();
  gtk_overlay_set_child(GTK_OVERLAY(overlay), box);
  // The class is also the mark by which show_details recognises a stack it has to take away again.
  gtk_widget_add_css_class(overlay, "detail-stack");
  // Goes from the last art to the first, because a later overlay child is drawn over the earlier
  // ones.
  for (int i = n - 1; i >= 0; --i) {
    TwArtImage* art = ArtImage::create();
    ArtImage::set_art(art, arts[std::size_t(i)], kStackArt);
    gtk_widget_set_halign(GTK_WIDGET(art), GTK_ALIGN_START);
    gtk_widget_set_valign(GTK_WIDGET(art), GTK_ALIGN_START);
    gtk_widget_set_margin_start(GTK_WIDGET(art), kStackStep * i);
    gtk_widget_set_margin_top(GTK_WIDGET(art), kStackStep * (n - 1 - i));
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), GTK_WIDGET(art));
  }
  return overlay;
}

void set_properties_action(GtkButton* button, const std::optional<std::string>& target) {
  const char* wanted = target ? "win.properties-of" : "win.properties";
  GVariant* current = gtk_actionable_get_action_target_value(GTK_ACTIONABLE(button));
  const char* name = gtk_actionable_get_action_name(GTK_ACTIONABLE(button));
  // The target is the same when both are absent or both are equal strings; the type is checked
  // first because g_variant_get_string accepts strings alone.
  const bool same_target = target ? current != nullptr && g_variant_is_of_type(current, G_VARIANT_TYPE_STRING) &&
                                        *target == g_variant_get_string(current, nullptr)
                                  : current == nullptr;
  if (name != nullptr && std::string_view(name) == wanted && same_target) return;
  // Name and target change one at a time, and an action looked up with the other's target would
  // have the wrong parameter type. Clearing the name first means no action is attached while the
  // target is swapped.
  gtk_actionable_set_action_name(GTK_ACTIONABLE(button), nullptr);
  gtk_actionable_set_action_target_value(GTK_ACTIONABLE(button),
                                         target ? g_variant_new_string(target->c_str()) : nullptr);
  gtk_actionable_set_action_name(GTK_ACTIONABLE(button), wanted);
}

}  // namespace

// Hiding stops the load and the media. Showing makes the parts, asks again for the last wanted
// request and queues one refresh from the window's selection, which may have changed meanwhile.
void on_pane_visible_changed(TwDetailsPane* pane) {
  DetailsPaneState& state = pane_state(pane);
  if (!gtk_widget_get_visible(GTK_WIDGET(pane))) {
    PreviewContents::forget_request(pane);
    DetailsPane::set_media_target(pane, std::nullopt);
    return;
  }
  // A shown pane has its parts and preview pages, asked for or not.
  (void)made_parts_of(pane);
  (void)PreviewContents::widgets(pane);
  run_guarded("the Preview pane", [&] { PreviewContents::show_request(pane, PreviewContents::wanted_request(pane)); });
  // A non-zero id means a refresh is still waiting, so hiding and showing the pane several times
  // in a row leads to a single one.
  if (state.refresh_idle != 0) return;
  // Owned by the idle source: its destroy function deletes it both after the callback has run and
  // when the source is removed before that.
  auto* weak = new WeakObject<TwDetailsPane>(pane);
  state.refresh_idle = g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        Ref<TwDetailsPane> pane = static_cast<WeakObject<TwDetailsPane>*>(data)->lock();
        if (!pane) {
          g_debug("Failed to upgrade `pane`");
          return G_SOURCE_REMOVE;
        }
        // Cleared before the update, so that a visibility change during it can queue a new
        // refresh, and because the source ends with this call.
        pane_state(pane.get()).refresh_idle = 0;
        if (BrowserWindow* window = window_of(pane.get())) update_details_for_selection(*window);
        return G_SOURCE_REMOVE;
      },
      weak, +[](gpointer data) { delete static_cast<WeakObject<TwDetailsPane>*>(data); });
}

// Held options win, so a change shows at once while the window is still saving it; next come the
// window's preferences, and outside a window the pane's own copy.
DetailsPaneOptions pane_options(TwDetailsPane* pane) {
  const DetailsPaneState& state = pane_state(pane);
  if (state.options_held) return state.options;
  if (BrowserWindow* window = window_of(pane)) return window->preferences_snapshot().details_pane_options;
  return state.options;
}

// Either the pane's own flag or the window's preference turns the options off. That stops more
// than the menu: toggle_option, hovered_item and show_hovered_item check it too.
bool pane_options_off(TwDetailsPane* pane) {
  if (pane_state(pane).options_off) return true;
  BrowserWindow* window = window_of(pane);
  return window != nullptr && !window->preferences_snapshot().details_pane_options_menu;
}

std::vector<MenuItem> details_pane_options_menu(const DetailsPaneOptions& options) {
  struct Field {
    std::string_view key, label, glyph;
  };
  // The keys are the strings stored in hidden_fields, so they must stay as they are when a label
  // changes. A tick means the field is shown: with hidden_fields holding just "Size", that entry
  // is unticked and the other five are ticked.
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

// Works on its own copy and returns it, so the caller decides where the result is kept.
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
    // Every key that is not one of the three switches counts as a field name. "Size" with an empty
    // list gives a list holding "Size", and the same key again empties it; an unknown key is
    // stored the same way.
    options.hidden_fields.emplace_back(key);
  }
  return options;
}

TwMenuPopover* DetailsPane::popup_options_menu(TwDetailsPane* pane, double x, double y) {
  TwMenuPopover* menu = MenuPopover::attached_to(GTK_WIDGET(pane), "details-options-menu");
  // The items are built anew at each opening, so the ticks match the options in force then.
  MenuPopover::of(menu).set_items(details_pane_options_menu(pane_options(pane)));
  MenuPopover::of(menu).popup_at_rect(GdkRectangle{saturated_int(x), saturated_int(y), 1, 1}, false);
  return menu;
}

// Returns whether anything changed, which spares set_options_menu_enabled a refresh when the
// setting was already so.
bool DetailsPane::set_options_enabled(TwDetailsPane* pane, bool enabled) {
  DetailsPaneState& state = pane_state(pane);
  if (state.options_off == !enabled) return false;
  state.options_off = !enabled;
  if (!enabled)
    for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(pane)); c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (TW_IS_MENU_POPOVER(c) && std::string_view(gtk_widget_get_name(c)) == "details-options-menu") {
        // A menu left open would go on offering options that no longer work.
        gtk_popover_popdown(GTK_POPOVER(c));
        break;
      }
  // Dropped here, or the old item would come back as hovered when the options are turned on again.
  if (state.options_off || !pane_options(pane).follow_hover) state.hovered_item = {};
  return true;
}

void DetailsPane::set_options_menu_enabled(TwDetailsPane* pane, bool enabled) {
  if (set_options_enabled(pane, enabled)) refresh_in_window(pane);
}

bool DetailsPane::options_menu_off(TwDetailsPane* pane) { return pane_options_off(pane); }
// Sets the flag and nothing more: an open menu and the hovered item stay, unlike with
// set_options_enabled.
void DetailsPane::set_options_menu_off(TwDetailsPane* pane, bool off) { pane_state(pane).options_off = off; }
// Inside a browser window these show only while options_held is set; otherwise the preferences
// come first. Nothing is redrawn.
void DetailsPane::set_options(TwDetailsPane* pane, DetailsPaneOptions options) {
  pane_state(pane).options = std::move(options);
}

DetailsPaneOptions DetailsPane::options(TwDetailsPane* pane) { return pane_options(pane); }

// Shows options ahead of their saving and counts one save as pending. Each call is to be matched
// by one own_options_saved, or follow_stored_options will never let go of them.
void DetailsPane::show_own_options(TwDetailsPane* pane, DetailsPaneOptions options) {
  DetailsPaneState& state = pane_state(pane);
  if (!options.follow_hover) state.hovered_item = {};
  state.options = std::move(options);
  state.options_held = true;
  ++state.options_saves;
}

void DetailsPane::own_options_saved(TwDetailsPane* pane) {
  DetailsPaneState& state = pane_state(pane);
  if (state.options_saves > 0) --state.options_saves;
}

void DetailsPane::follow_stored_options(TwDetailsPane* pane) {
  DetailsPaneState& state = pane_state(pane);
  // While a save is pending the stored options may be older than those shown. After two quick
  // changes the count is 2; the first save brings it to 1 and the pane keeps its own options, the
  // second brings it to 0 and the next call returns to the stored ones.
  if (state.options_saves > 0 || !state.options_held) return;
  state.options_held = false;
  // With the hold released, pane_options now reads the window's preferences, which may have
  // following the pointer turned off.
  if (!pane_options(pane).follow_hover) state.hovered_item = {};
}

void DetailsPane::toggle_option(TwDetailsPane* pane, std::string_view name) {
  if (pane_options_off(pane)) return;
  if (window_of(pane) != nullptr) {
    // The window shows the options, saves them and refreshes the pane.
    const std::string key(name);
    // Sunk so that this function owns the variant through the activation and releases it itself
    // afterwards.
    GVariant* target = g_variant_ref_sink(g_variant_new_string(key.c_str()));
    gtk_widget_activate_action_variant(GTK_WIDGET(pane), "win.details-pane-option", target);
    g_variant_unref(target);
    return;
  }
  DetailsPaneState& state = pane_state(pane);
  DetailsPaneOptions options = toggle_details_pane_option(pane_options(pane), name);
  if (!options.follow_hover) state.hovered_item = {};
  state.options = options;
  // With no window there is no selection to ask, so the rows are redrawn from what the state
  // keeps.
  rebuild_rows(pane);
}

// Gives null when following is off, even if the state still holds an item, so callers need not
// check the options themselves.
TwFileItem* DetailsPane::hovered_item(TwDetailsPane* pane) {
  if (pane_options_off(pane) || !pane_options(pane).follow_hover) return nullptr;
  return pane_state(pane).hovered_item.get();
}

// Compares pointers, not files, and a null item clears the hover. The return value says whether a
// refresh is worth doing.
bool DetailsPane::set_hovered_item(TwDetailsPane* pane, TwFileItem* item) {
  DetailsPaneState& state = pane_state(pane);
  if (state.hovered_item.get() == item) return false;
  state.hovered_item = share(item);
  return true;
}

// Without a point, or over empty space, the item stays empty and an earlier hover is cleared.
// Views outside the window's active folder pane are ignored. True comes back only if the hovered
// item changed and the window's update returned true.
bool DetailsPane::show_hovered_item(TwDetailsPane* pane, GtkWidget* view, std::optional<graphene_point_t> point) {
  if (pane == nullptr) return false;
  BrowserWindow* window = window_of(pane);
  if (window == nullptr || pane_options_off(pane) || !pane_options(pane).follow_hover) return false;
  TwFolderPane* active = active_pane(*window);
  if (active == nullptr || (view != GTK_WIDGET(active) && !gtk_widget_is_ancestor(view, GTK_WIDGET(active))))
    return false;
  Ref<TwFileItem> item;
  const std::shared_ptr<CellOwners> owners = FolderPaneWidget::cell_owners(active);
  GtkWidget* picked = point && owners ? gtk_widget_pick(view, point->x, point->y, GTK_PICK_DEFAULT) : nullptr;
  // The pick gives the innermost widget, such as a label in a cell, so the search climbs until an
  // ancestor belongs to an item, and stops at the view itself.
  for (GtkWidget* w = picked; w != nullptr && w != view; w = gtk_widget_get_parent(w))
    if (const std::optional<std::uint32_t> at = owners->item_at_widget(w)) {
      GListModel* model = G_LIST_MODEL(FolderPane::of(active).model().selection());
      // The list hands out a reference of its own, which adopt takes over; the result is null if
      // the position is past the end. The type check after it guards the cast.
      item = adopt(static_cast<TwFileItem*>(g_list_model_get_item(model, *at)));
      if (item && !TW_IS_FILE_ITEM(item.get())) item = {};
      break;
    }
  // Pointer movement within one item ends here, so the pane is not refreshed for every motion
  // event.
  if (!set_hovered_item(pane, item.get())) return false;
  return update_details_for_selection(*window);
}

const char* DetailsPane::pane_label(TwDetailsPane* pane) { return pane_state(pane).pane_label.c_str(); }

// Asking for the handle builds the whole template if it does not exist yet, as parts does.
TwResizerControl* DetailsPane::resizer(TwDetailsPane* pane) { return made_parts_of(pane).width_handle; }

void DetailsPane::set_preview_mode(TwDetailsPane* pane, bool preview) {
  DetailsPaneState& state = pane_state(pane);
  const bool was = state.preview_mode;
  state.preview_mode = preview;
  state.pane_label = translate(preview ? "Preview pane" : "Details pane");
  gtk_accessible_update_property(GTK_ACCESSIBLE(pane), GTK_ACCESSIBLE_PROPERTY_LABEL, state.pane_label.c_str(), -1);
  if (!state.parts_made) return;
  const Parts& p = pane->made_parts;
  gtk_accessible_update_property(GTK_ACCESSIBLE(p.scroller), GTK_ACCESSIBLE_PROPERTY_LABEL, state.pane_label.c_str(), -1);
  // Leaving preview mode empties the preview and then forgets the request, so that returning to
  // the mode with the same item loads it again rather than taking it for the one shown.
  if (was && !preview) {
    PreviewContents::show_request(pane, std::nullopt);
    PreviewContents::forget_request(pane);
  }
  gtk_stack_set_visible_child_name(p.pages, preview ? "preview" : "details");
  // The caller's next request brings the contents of the new mode.
  update_layout(pane);
}

bool DetailsPane::preview_mode(TwDetailsPane* pane) { return pane_state(pane).preview_mode; }

// Derives the visibility of the parts from the state alone, so it can be called after any change
// and as often as wanted. Hint and rows exclude each other, and in preview mode both are hidden.
void DetailsPane::update_layout(TwDetailsPane* pane) {
  const DetailsPaneState& s = pane_state(pane);
  if (!s.parts_made) return;
  const Parts& p = pane->made_parts;
  const bool details = !s.preview_mode;
  gtk_widget_set_visible(p.title_row, details);
  gtk_widget_set_visible(GTK_WIDGET(p.preview_handle), details);
  gtk_widget_set_visible(GTK_WIDGET(p.small_art), s.show_small_art);
  gtk_widget_set_visible(p.hint, details && s.show_hint);
  gtk_widget_set_visible(GTK_WIDGET(p.rows), details && !s.show_hint);
  gtk_widget_set_visible(GTK_WIDGET(p.share_button), details && s.share_enabled && s.offer_share);
  gtk_widget_set_visible(GTK_WIDGET(p.properties_button), details && s.show_properties_button);
  // The heading shows only above existing rows, so the result depends on the rows present at the
  // time of the call.
  gtk_widget_set_visible(GTK_WIDGET(p.details_heading),
                         details && !s.show_hint && gtk_widget_get_first_child(GTK_WIDGET(p.rows)) != nullptr);
}

void DetailsPane::set_share_enabled(TwDetailsPane* pane, bool enabled) {
  pane_state(pane).share_enabled = enabled;
  update_layout(pane);
}

// Only stored: it takes effect with the next show_details, where it holds back the preview and, in
// preview mode, the media.
void DetailsPane::set_contents_suppressed(TwDetailsPane* pane, bool suppressed) {
  pane_state(pane).contents_suppressed = suppressed;
}

// Fills the pane from a summary, making the parts if needed. The visibility flags are all stored
// before update_layout reads them.
void DetailsPane::show_details(TwDetailsPane* pane, const DetailsSummary& details) {
  DetailsPaneState& state = pane_state(pane);
  const Parts& p = made_parts_of(pane);
  const auto* one = std::get_if<std::uint32_t>(&details.art);
  const auto* several = std::get_if<std::vector<std::uint32_t>>(&details.art);
  if (one != nullptr) {
    ArtImage::set_art(p.preview, *one, 96);
    ArtImage::set_art(p.small_art, *one, 32);
  } else {
    // For several items the large art is left alone, since the stack built at the end takes the
    // centre; the small one shows the first art, or a plain folder for an empty list.
    ArtImage::set_art(p.small_art, several->empty() ? art_code(ArtKind::PlainFolder) : several->front(), 32);
  }
  gtk_label_set_text(p.title, details.name.c_str());
  state.offer_share = details.offer_share;
  state.show_properties_button = details.show_properties_button;
  set_properties_action(p.properties_button, details.properties_target);
  state.show_small_art = details.show_small_art;
  state.show_hint = details.show_hint;
  update_layout(pane);
  // Kept because toggle_option redraws the rows later without a summary at hand.
  state.item_rows = details.rows;
  update_pane_sections(pane, details);
  rebuild_rows(pane);
  // Details mode always allows media. Preview mode allows it only for a request of kind Details
  // that is not suppressed, so that media does not compete with a preview of another kind.
  const bool media_allowed =
      !state.preview_mode || (!state.contents_suppressed && details.preview.kind == PreviewRequest::Kind::Details);
  if (state.preview_mode)
    run_guarded("the Preview pane", [&] {
      PreviewContents::show_request(pane, state.contents_suppressed ? std::nullopt
                                                                    : std::optional<PreviewRequest>(details.preview));
    });
  set_media_target(pane, media_allowed ? details.media : std::nullopt);
  if (several != nullptr) {
    // A stack replaces whatever is in the centre. For a single item the branch below removes a
    // stack left from before, and the overlay and class checks keep it from removing another kind
    // of centre widget.
    set_centre_widget(pane, art_stack(*several));
  } else if (state.preview_widget != nullptr && GTK_IS_OVERLAY(state.preview_widget) &&
             gtk_widget_has_css_class(state.preview_widget, "detail-stack")) {
    set_centre_widget(pane, nullptr);
  }
}

// Has two modes. With a user width, a call for 300 sets the size request to 180 and the wanted
// width to 300, so the pane prefers about 300 but can be squeezed. Without one, the size request
// is the width itself and the pane cannot get narrower.
void DetailsPane::set_requested_width(TwDetailsPane* pane, int width) {
  int current = 0;
  g_object_get(pane, "width-request", &current, nullptr);
  if (pane_state(pane).user_width.has_value()) {
    // A repeated width returns here, which spares a layout pass and leaves width_applications as a
    // count of real changes.
    if (current == kMinimumWidth && pane_state(pane).wanted_width == width) return;
    pane_state(pane).wanted_width = width;
    gtk_widget_set_size_request(GTK_WIDGET(pane), kMinimumWidth, -1);
  } else {
    if (current == width && !pane_state(pane).wanted_width.has_value()) return;
    pane_state(pane).wanted_width.reset();
    gtk_widget_set_size_request(GTK_WIDGET(pane), width, -1);
  }
  // Needed because with a user width the size request stays at 180 while the wanted width changes,
  // and GTK would not notice that by itself.
  gtk_widget_queue_resize(GTK_WIDGET(pane));
  // A wider pane may want its picture decoded again, and bounds the preview height anew.
  queue_preview_relayout(pane);
  apply_width_limits(pane);
  ++pane_state(pane).width_applications;
}

std::optional<int> DetailsPane::user_width(TwDetailsPane* pane) { return pane_state(pane).user_width; }
std::optional<int> DetailsPane::wanted_width(TwDetailsPane* pane) { return pane_state(pane).wanted_width; }
DetailsPane::Parts DetailsPane::parts(TwDetailsPane* pane) { return made_parts_of(pane); }
unsigned DetailsPane::width_applications(TwDetailsPane* pane) { return pane_state(pane).width_applications; }

void show_kept_request(TwDetailsPane* pane) {
  DetailsPaneState& state = pane_state(pane);
  // Cleared before show_details, which calls made_parts_of: with the flag still up, a first build
  // would call this function again from inside.
  state.request_unshown = false;
  if (!state.request) return;
  // The condensed dates setting is read at drawing time, so a request kept while the pane was
  // hidden follows the options valid when it appears.
  DetailsPane::show_details(pane, details_summary(*state.request, pane_options(pane).condensed_dates, [pane](const std::string& address) {
                              return location_text(pane, address);
                            }));
}

void DetailsPane::show(TwDetailsPane* pane, DetailsRequest request) {
  DetailsPaneState& state = pane_state(pane);
  state.request = std::move(request);
  // The parameter has been moved from, so everything below reads the kept copy.
  const DetailsRequest& shown = *state.request;
  gtk_accessible_update_property(GTK_ACCESSIBLE(pane), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, shown.title.c_str(), -1);
  // A pane whose parts are not made yet keeps the request and draws it when they are (shown
  // or asked for): every listing of a window whose pane is hidden would otherwise build and fill
  // the whole pane for nobody.
  state.request_unshown = true;
  // A visible pane without parts gets them on this path, through show_details.
  if (state.parts_made || gtk_widget_get_visible(GTK_WIDGET(pane))) show_kept_request(pane);
}

// The pointer leads into the state: the next show replaces what it points to, so it must not be
// kept beyond that.
const DetailsRequest* DetailsPane::shown_request(TwDetailsPane* pane) {
  const DetailsPaneState& state = pane_state(pane);
  return state.request ? &*state.request : nullptr;
}

// Draws the pane again if the address is the one shown, the hovered item's or that of a selected
// item; the comparison is exact text. Returns true if either the media section or the pane took it
// up.
bool DetailsPane::refresh_address(TwDetailsPane* pane, std::string_view address) {
  // The media section reloads its own picture of the item.
  const bool media = refresh_media_for(pane, address);
  const DetailsRequest* shown = shown_request(pane);
  if (shown == nullptr) return media;
  auto describes = [&](TwFileItem* item) { return item != nullptr && file_item::entry(item).entry.uri == address; };
  bool match = shown->address == address || describes(shown->hovered.get());
  if (shown->selected)
    for (const Ref<TwFileItem>& item : shown->selected->items) match = match || describes(item.get());
  if (!match) return media;
  // Passes a copy, because show overwrites the very request that shown points to.
  show(pane, DetailsRequest(*shown));
  return true;
}

}  // namespace tw
