/*
 * Shows one side's window buttons in a horizontal box that follows the desktop's decoration layout
 * and the window's maximized state. Taking root in a GtkWindow connects a handler to the
 * GtkSettings and one to the window; both handlers, like the rooting itself, end in a rebuild that
 * discards the old buttons and makes new ones from the parsed layout. The buttons carry action
 * names instead of click handlers. Unrooting and disposal disconnect both handlers.
 */
#include "tw-app/window/caption_buttons.hpp"

#include <new>
#include <string>

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {
// The settings pointer is borrowed and set only between rooting and drop_watches. The window is
// held weakly, so the buttons never keep their own window alive. A handler id of 0 means not
// connected.
struct CaptionButtonsState {
  TwCaptionSide side = TW_CAPTION_SIDE_START;
  bool maximized = false;
  GtkSettings* settings = nullptr;  // watched, not owned
  gulong settings_handler = 0;
  GWeakRef window{};
  gulong window_handler = 0;
};
}  // namespace tw

struct _TwCaptionButtons {
  GtkBox parent_instance;
  tw::CaptionButtonsState* state;
  // GObject allocates the instance without running C++ constructors, so instance init builds the
  // state in this space and finalize calls its destructor.
  alignas(tw::CaptionButtonsState) unsigned char storage[sizeof(tw::CaptionButtonsState)];
};

G_DEFINE_FINAL_TYPE(TwCaptionButtons, tw_caption_buttons, GTK_TYPE_BOX)

GType tw_caption_side_get_type(void) {
  static GType type = 0;
  if (g_once_init_enter_pointer(&type)) {
    // Static because the type system keeps a pointer to this table instead of copying it; the row
    // of nulls ends it.
    static const GEnumValue values[] = {
        {TW_CAPTION_SIDE_START, "Start", "start"},
        {TW_CAPTION_SIDE_END, "End", "end"},
        {0, nullptr, nullptr},
    };
    g_once_init_leave_pointer(&type, g_enum_register_static("TwCaptionSide", values));
  }
  return type;
}

namespace {

enum { kPropSide = 1 };
constexpr const char* kGlyphKey = "tw-glyph";

struct CaptionSpec {
  const char* label;
  const char* glyph;
  const char* action;
  const char* kind_class;
};

// The labels are still untranslated here. Only Maximize depends on the state: when maximized it
// becomes "Restore Down" with another glyph, while its action and style class stay the same.
CaptionSpec spec_of(tw::CaptionKind kind, bool maximized) {
  switch (kind) {
    case tw::CaptionKind::Minimize:
      return {"Minimize", "ChromeMinimize", "window.minimize", "minimize"};
    case tw::CaptionKind::Maximize:
      return maximized
                 ? CaptionSpec{"Restore Down", "ChromeRestore", "window.toggle-maximized",
                               "maximize"}
                 : CaptionSpec{"Maximize", "ChromeMaximize", "window.toggle-maximized", "maximize"};
    case tw::CaptionKind::Close:
      return {"Close", "Cancel", "win.close-window", "close"};
  }
  return {"Close", "Cancel", "win.close-window", "close"};
}

GtkWidget* glyph_image(const char* glyph, int pixel_size) {
  GtkWidget* image = tw::new_glyph_image(std::string_view(glyph), pixel_size);
  // Stores the bare pointer, neither copied nor freed, so the name must outlive the image; the
  // string literals from spec_of do.
  g_object_set_data(G_OBJECT(image), kGlyphKey, const_cast<char*>(glyph));
  return image;
}

// Without watched settings, or with a null layout property, the layout text stays empty and the
// box ends up with no buttons.
void rebuild(TwCaptionButtons* self) {
  GtkWidget* widget = GTK_WIDGET(self);
  while (GtkWidget* child = gtk_widget_get_first_child(widget))
    gtk_box_remove(GTK_BOX(self), child);
  std::string layout;
  if (self->state->settings != nullptr) {
    char* text = nullptr;
    g_object_get(self->state->settings, "gtk-decoration-layout", &text, nullptr);
    if (text != nullptr) layout = text;
    g_free(text);
  }
  for (tw::CaptionKind kind : tw::caption_kinds(layout, self->state->side))
    gtk_box_append(GTK_BOX(self), tw::caption_button(kind, self->state->maximized));
}

// Allocated on the heap because a GWeakRef must keep its address while in use. The signal
// connection takes it over and releases it through free_weak when the handler goes.
GWeakRef* new_weak(gpointer object) {
  auto* weak = g_new0(GWeakRef, 1);
  g_weak_ref_init(weak, object);
  return weak;
}

void free_weak(gpointer data, GClosure*) {
  g_weak_ref_clear(static_cast<GWeakRef*>(data));
  g_free(data);
}

void on_layout_changed(GObject*, GParamSpec*, gpointer data) {
  // The lookup gives a strong reference, or null once the widget is going away; it keeps the
  // widget alive during the rebuild and has to be given back afterwards.
  auto* self = static_cast<TwCaptionButtons*>(g_weak_ref_get(static_cast<GWeakRef*>(data)));
  if (self == nullptr) {
    g_debug("Failed to upgrade `caption buttons`");
    return;
  }
  rebuild(self);
  g_object_unref(self);
}

void on_maximized_changed(GObject* window, GParamSpec*, gpointer data) {
  auto* self = static_cast<TwCaptionButtons*>(g_weak_ref_get(static_cast<GWeakRef*>(data)));
  if (self == nullptr) {
    g_debug("Failed to upgrade `caption buttons`");
    return;
  }
  self->state->maximized = gtk_window_is_maximized(GTK_WINDOW(window));
  rebuild(self);
  g_object_unref(self);
}

// Can run repeatedly, since rooting, unrooting and dispose all call it: ids and pointers are
// reset, so a second run finds nothing to disconnect. A window that is already gone took its
// handler with it.
void drop_watches(TwCaptionButtons* self) {
  tw::CaptionButtonsState& s = *self->state;
  if (GObject* window = static_cast<GObject*>(g_weak_ref_get(&s.window))) {
    if (s.window_handler != 0) g_signal_handler_disconnect(window, s.window_handler);
    g_object_unref(window);
  }
  g_weak_ref_set(&s.window, nullptr);
  s.window_handler = 0;
  if (s.settings != nullptr && s.settings_handler != 0)
    g_signal_handler_disconnect(s.settings, s.settings_handler);
  s.settings = nullptr;
  s.settings_handler = 0;
}

}  // namespace

static void tw_caption_buttons_root(GtkWidget* widget) {
  GTK_WIDGET_CLASS(tw_caption_buttons_parent_class)->root(widget);
  auto* self = TW_CAPTION_BUTTONS(widget);
  GtkRoot* root = gtk_widget_get_root(widget);
  // Under a root that is not a GtkWindow there is no maximized state to follow, so nothing is
  // connected.
  if (!GTK_IS_WINDOW(root)) return;
  drop_watches(self);
  tw::CaptionButtonsState& s = *self->state;
  s.settings = gtk_widget_get_settings(widget);
  s.settings_handler = g_signal_connect_data(s.settings, "notify::gtk-decoration-layout",
                                             G_CALLBACK(on_layout_changed), new_weak(self),
                                             free_weak, GConnectFlags(0));
  s.window_handler =
      g_signal_connect_data(root, "notify::maximized", G_CALLBACK(on_maximized_changed),
                            new_weak(self), free_weak, GConnectFlags(0));
  g_weak_ref_set(&s.window, root);
  // The notify signal reports only later changes, so the present state is read once before the
  // first build.
  s.maximized = gtk_window_is_maximized(GTK_WINDOW(root));
  rebuild(self);
}

static void tw_caption_buttons_unroot(GtkWidget* widget) {
  drop_watches(TW_CAPTION_BUTTONS(widget));
  GTK_WIDGET_CLASS(tw_caption_buttons_parent_class)->unroot(widget);
}

static void tw_caption_buttons_dispose(GObject* object) {
  drop_watches(TW_CAPTION_BUTTONS(object));
  G_OBJECT_CLASS(tw_caption_buttons_parent_class)->dispose(object);
}

static void tw_caption_buttons_finalize(GObject* object) {
  auto* self = TW_CAPTION_BUTTONS(object);
  // The weak reference must be cleared before its memory is freed, and the explicit destructor
  // call matches the placement new in instance init.
  g_weak_ref_clear(&self->state->window);
  self->state->~CaptionButtonsState();
  G_OBJECT_CLASS(tw_caption_buttons_parent_class)->finalize(object);
}

static void tw_caption_buttons_set_property(GObject* object, guint id, const GValue* value,
                                            GParamSpec* pspec) {
  if (id != kPropSide) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    return;
  }
  const int side = g_value_get_enum(value);
  // g_error ends the program, so a value outside the two sides never reaches the state.
  if (side != TW_CAPTION_SIDE_START && side != TW_CAPTION_SIDE_END)
    g_error("TwCaptionButtons: side %d is not a caption side", side);
  TW_CAPTION_BUTTONS(object)->state->side = static_cast<TwCaptionSide>(side);
}

static void tw_caption_buttons_get_property(GObject* object, guint id, GValue* value,
                                            GParamSpec* pspec) {
  if (id != kPropSide) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    return;
  }
  g_value_set_enum(value, TW_CAPTION_BUTTONS(object)->state->side);
}

static void tw_caption_buttons_class_init(TwCaptionButtonsClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  object_class->dispose = tw_caption_buttons_dispose;
  object_class->finalize = tw_caption_buttons_finalize;
  object_class->set_property = tw_caption_buttons_set_property;
  object_class->get_property = tw_caption_buttons_get_property;
  widget_class->root = tw_caption_buttons_root;
  widget_class->unroot = tw_caption_buttons_unroot;
  // Being construct-only, the side is set during g_object_new and cannot change later, so the
  // setter needs no rebuild.
  g_object_class_install_property(
      object_class, kPropSide,
      g_param_spec_enum(
          "side", nullptr, nullptr, TW_TYPE_CAPTION_SIDE, TW_CAPTION_SIDE_START,
          GParamFlags(G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS)));
}

static void tw_caption_buttons_init(TwCaptionButtons* self) {
  // Must come first: the construct-only side is written into this state right after instance init.
  self->state = new (self->storage) tw::CaptionButtonsState();
  g_weak_ref_init(&self->state->window, nullptr);
  gtk_orientable_set_orientation(GTK_ORIENTABLE(self), GTK_ORIENTATION_HORIZONTAL);
  gtk_box_set_spacing(GTK_BOX(self), 0);
  gtk_widget_add_css_class(GTK_WIDGET(self), "caption-buttons");
}

namespace tw {

// The text before the colon belongs to the start side, the text after it to the end side. For
// "menu:minimize,close" the start side gets nothing, as unknown names are skipped, and the end
// side gets Minimize then Close. Without a colon the whole text counts for the start side. Order
// and duplicates are kept.
std::vector<CaptionKind> caption_kinds(std::string_view layout, TwCaptionSide side) {
  const std::size_t colon = layout.find(':');
  std::string_view part;
  if (side == TW_CAPTION_SIDE_START) {
    part = colon == std::string_view::npos ? layout : layout.substr(0, colon);
  } else {
    part = colon == std::string_view::npos ? std::string_view{} : layout.substr(colon + 1);
  }
  std::vector<CaptionKind> kinds;
  while (true) {
    const std::size_t comma = part.find(',');
    std::string_view piece = part.substr(0, comma);
    const auto first = piece.find_first_not_of(" \t\n\r\f\v");
    // A blank piece becomes an empty view, which matches no name.
    piece = first == std::string_view::npos ? std::string_view{} : piece.substr(first);
    const auto last = piece.find_last_not_of(" \t\n\r\f\v");
    piece = last == std::string_view::npos ? std::string_view{} : piece.substr(0, last + 1);
    if (piece == "minimize")
      kinds.push_back(CaptionKind::Minimize);
    else if (piece == "maximize")
      kinds.push_back(CaptionKind::Maximize);
    else if (piece == "close")
      kinds.push_back(CaptionKind::Close);
    if (comma == std::string_view::npos) break;
    // After a trailing comma this leaves an empty part, so one more round runs, adds nothing and
    // ends the loop.
    part = part.substr(comma + 1);
  }
  return kinds;
}

GtkWidget* caption_button(CaptionKind kind, bool maximized) {
  const CaptionSpec spec = spec_of(kind, maximized);
  const std::string label = translate(spec.label);
  GtkWidget* button = gtk_button_new();
  gtk_button_set_child(GTK_BUTTON(button), glyph_image(spec.glyph, 15));
  tw::set_tooltip_text(button, label.c_str());
  // The button shows only a glyph, so screen readers need the label set here; -1 ends the property
  // list.
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 label.c_str(), -1);
  // A click leaves the keyboard focus where it was.
  gtk_widget_set_focus_on_click(button, FALSE);
  gtk_actionable_set_action_name(GTK_ACTIONABLE(button), spec.action);
  gtk_widget_add_css_class(button, "caption");
  gtk_widget_add_css_class(button, spec.kind_class);
  return button;
}

// Empty for a widget that is not a button, a button without a child, or a child not made by
// glyph_image.
std::string_view caption_glyph_of(GtkWidget* button) {
  GtkWidget* child = GTK_IS_BUTTON(button) ? gtk_button_get_child(GTK_BUTTON(button)) : nullptr;
  const char* glyph = child != nullptr
                          ? static_cast<const char*>(g_object_get_data(G_OBJECT(child), kGlyphKey))
                          : nullptr;
  return glyph != nullptr ? std::string_view(glyph) : std::string_view{};
}

TwCaptionButtons* CaptionButtons::create(TwCaptionSide side) {
  return TW_CAPTION_BUTTONS(g_object_new(TW_TYPE_CAPTION_BUTTONS, "side", side, nullptr));
}

TwCaptionSide CaptionButtons::side(TwCaptionButtons* buttons) {
  return buttons->state->side;
}

bool CaptionButtons::maximized(TwCaptionButtons* buttons) {
  return buttons->state->maximized;
}

}  // namespace tw
