/*
 * Shows one dialog frame at a time over a window's content, in a widget that stays hidden while it
 * has no frame. install() stores the layer as object data on the window, where of_window() finds
 * it again. show_frame() remembers the focused widget and passes the frame to present(), which
 * parents it and shuts the content off from keyboard and pointer; take_frame() undoes both. When
 * the frame emits "closed", the focus goes back, unless a frame is on the layer at that moment.
 */
#include "tw-app/dialog/layer.hpp"
#include "tw-app/dialog/window.hpp"

#include <algorithm>
#include <new>

// state points into storage, so the C++ object shares the widget's own allocation: init builds it
// with placement new and finalize calls its destructor by hand. It must not be deleted.
struct _TwDialogLayer {
    GtkWidget parent_instance;
    tw::DialogLayer* state;
    alignas(tw::DialogLayer) unsigned char storage[sizeof(tw::DialogLayer)];
};

G_DEFINE_FINAL_TYPE(TwDialogLayer, tw_dialog_layer, GTK_TYPE_WIDGET)

namespace {
tw::DialogLayer::FocusFallback g_focus_fallback = nullptr;
constexpr const char* kLayerKey = "tw-dialog-layer";
}  // namespace

static void tw_dialog_layer_constructed(GObject* object) {
    G_OBJECT_CLASS(tw_dialog_layer_parent_class)->constructed(object);
    // Hidden until present() shows a frame; a visible empty layer would lie over the content.
    gtk_widget_set_visible(GTK_WIDGET(object), false);
    gtk_widget_add_controller(GTK_WIDGET(object), tw::DialogLayer::escape_controller());
}

// The frame is a child of this widget and must be unparented before the parent class disposes.
// take_frame() returns a reference, released here. A second dispose finds no frame and skips the
// block.
static void tw_dialog_layer_dispose(GObject* object) {
    TwDialogLayer* self = TW_DIALOG_LAYER(object);
    if (self->state->frame() != nullptr) {
        TwDialogFrame* frame = self->state->take_frame();
        if (frame != nullptr) g_object_unref(frame);
    }
    G_OBJECT_CLASS(tw_dialog_layer_parent_class)->dispose(object);
}

static void tw_dialog_layer_finalize(GObject* object) {
    TW_DIALOG_LAYER(object)->state->~DialogLayer();
    G_OBJECT_CLASS(tw_dialog_layer_parent_class)->finalize(object);
}

// The layer asks for no room of its own, so a large frame does not make the window grow;
// size_allocate fits the frame into whatever it gets.
static void tw_dialog_layer_measure(GtkWidget*, GtkOrientation, int, int* minimum, int* natural,
                                    int* minimum_baseline, int* natural_baseline) {
    *minimum = 0;
    *natural = 0;
    *minimum_baseline = -1;
    *natural_baseline = -1;
}

static void tw_dialog_layer_size_allocate(GtkWidget* widget, int width, int height, int) {
    TwDialogFrame* frame = TW_DIALOG_LAYER(widget)->state->frame();
    if (frame == nullptr) return;
    GtkWidget* child = GTK_WIDGET(frame);
    int min_width = 0, natural_width = 0;
    gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, &min_width, &natural_width, nullptr,
                       nullptr);
    int preferred = tw::frame_preferred_width(tw::DialogFrame::of(frame).width());
    // A negative preferred width means "as wide as the frame naturally is".
    if (preferred < 0) preferred = natural_width;
    // The height is measured only after place_frame() has settled the width, because wrapped text
    // gets taller as the frame gets narrower.
    const tw::FrameAllocation a = tw::place_frame(width, height, min_width, preferred, [&](int w) {
        int min_h = 0, nat_h = 0;
        gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, w, &min_h, &nat_h, nullptr, nullptr);
        return nat_h;
    });
    const GtkAllocation allocation{a.x, a.y, a.width, a.height};
    gtk_widget_size_allocate(child, &allocation, -1);
}

static void tw_dialog_layer_class_init(TwDialogLayerClass* klass) {
    GObjectClass* object_class = G_OBJECT_CLASS(klass);
    GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
    object_class->constructed = tw_dialog_layer_constructed;
    object_class->dispose = tw_dialog_layer_dispose;
    object_class->finalize = tw_dialog_layer_finalize;
    widget_class->measure = tw_dialog_layer_measure;
    widget_class->size_allocate = tw_dialog_layer_size_allocate;
    gtk_widget_class_set_css_name(widget_class, "tw-dialog-layer");
}

static void tw_dialog_layer_init(TwDialogLayer* self) {
    self->state = new (self->storage) tw::DialogLayer(self);
}

namespace tw {

// Centres the frame, keeping 30 pixels free in each direction where it can. With W=800, H=600,
// m=200, p=480 and a natural height of 300, the width is 480, the height 300 and the position
// (160, 150). The minimum width beats the limit: W=200 with m=300 gives width 300 at x=-50,
// overhanging both sides. The height is cut to the limit without regard to a minimum.
FrameAllocation place_frame(int W, int H, int m, int p,
                            const std::function<int(int width)>& natural_height_for) {
    const int a = W - 30 < 2 ? 1 : W - 30;
    const int b = H - 30 < 2 ? 1 : H - 30;
    const int w = std::max(m, std::min(p, a));
    const int h = std::min(natural_height_for(w), b);
    return {(W - w) / 2, (H - h) / 2, w, h};
}

DialogLayer::~DialogLayer() { g_weak_ref_clear(&content_); }

TwDialogLayer* DialogLayer::install(GtkWindow* window) {
    GtkWidget* overlay = gtk_overlay_new();
    if (GtkWidget* child = gtk_window_get_child(window)) {
        // Clearing the window's child drops the window's reference, so this one keeps the widget
        // alive until the overlay has taken it.
        g_object_ref(child);
        gtk_window_set_child(window, nullptr);
        gtk_overlay_set_child(GTK_OVERLAY(overlay), child);
        g_object_unref(child);
    }
    gtk_window_set_child(window, overlay);
    return install(window, GTK_OVERLAY(overlay));
}

TwDialogLayer* DialogLayer::install(GtkWindow* window, GtkOverlay* overlay) {
    auto* layer = TW_DIALOG_LAYER(g_object_new(TW_TYPE_DIALOG_LAYER, nullptr));
    // Content is read from the overlay here, once, so the overlay must have its child before this
    // call; otherwise content() stays null and present() blocks nothing.
    if (GtkWidget* child = gtk_overlay_get_child(overlay)) g_weak_ref_set(&of(layer).content_, child);
    gtk_overlay_add_overlay(overlay, GTK_WIDGET(layer));
    g_object_set_data(G_OBJECT(window), kLayerKey, layer);
    return layer;
}

// Does not return null: a window without a layer ends the program through g_error.
TwDialogLayer* DialogLayer::of_window(GtkWindow* window) {
    auto* layer = static_cast<TwDialogLayer*>(g_object_get_data(G_OBJECT(window), kLayerKey));
    if (layer == nullptr) g_error("BrowserWindow::new installs the dialog layer");
    return layer;
}

DialogLayer& DialogLayer::of(TwDialogLayer* layer) {
    if (!TW_IS_DIALOG_LAYER(layer)) g_error("DialogLayer::of needs a TwDialogLayer");
    return *layer->state;
}

// Returns a borrowed pointer, or null once the content is gone. Callers must not unref it.
GtkWidget* DialogLayer::content() const {
    auto* content = static_cast<GtkWidget*>(g_weak_ref_get(const_cast<GWeakRef*>(&content_)));
    if (content != nullptr) g_object_unref(content);  // the overlay keeps it alive
    return content;
}

void DialogLayer::set_focus_fallback(FocusFallback fallback) { g_focus_fallback = fallback; }
DialogLayer::FocusFallback DialogLayer::focus_fallback() { return g_focus_fallback; }

namespace {

// Both references are weak, so an open dialog keeps neither the window nor the remembered widget
// alive.
struct FocusReturn {
    GWeakRef window;
    GWeakRef widget;
};

void give_focus_back(TwDialogFrame*, gpointer data) {
    auto* back = static_cast<FocusReturn*>(data);
    auto* window = static_cast<GtkWindow*>(g_weak_ref_get(&back->window));
    if (window == nullptr) {
        g_debug("Failed to upgrade `window`");
        return;
    }
    TwDialogLayer* layer = static_cast<TwDialogLayer*>(g_object_get_data(G_OBJECT(window), kLayerKey));
    // A frame still on the layer at this point keeps the focus, so moving from one dialog to the
    // next does not pass it through the content.
    if (layer != nullptr && DialogLayer::of(layer).frame() != nullptr) {
        g_object_unref(window);
        return;
    }
    auto* widget = static_cast<GtkWidget*>(g_weak_ref_get(&back->widget));
    if (g_focus_fallback != nullptr)
        g_focus_fallback(window, widget);
    else if (widget != nullptr && gtk_widget_is_drawable(widget) && gtk_widget_is_sensitive(widget))
        gtk_widget_grab_focus(widget);
    if (widget != nullptr) g_object_unref(widget);
    g_object_unref(window);
}

// Runs when the "closed" handler is dropped, whether or not the signal was ever emitted.
void free_focus_return(gpointer data, GClosure*) {
    auto* back = static_cast<FocusReturn*>(data);
    g_weak_ref_clear(&back->window);
    g_weak_ref_clear(&back->widget);
    delete back;
}

}  // namespace

void DialogLayer::show_frame(GtkWindow* window, TwDialogFrame* frame) {
    // Holds the frame through the whole call: a new widget has only a floating reference until
    // present() parents it.
    g_object_ref_sink(frame);
    auto* back = new FocusReturn{};
    g_weak_ref_init(&back->window, window);
    // Must be read before present(), which moves the focus into the frame. A widget inside a
    // popover is remembered as null.
    GtkWidget* focus = gtk_window_get_focus(window);
    g_weak_ref_init(&back->widget,
                    focus != nullptr && gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER) == nullptr
                        ? focus
                        : nullptr);
    g_signal_connect_data(frame, "closed", G_CALLBACK(give_focus_back), back, free_focus_return,
                          GConnectFlags(0));
    of(of_window(window)).present(frame);
    g_object_unref(frame);
}

void DialogLayer::present(TwDialogFrame* frame) {
    g_object_ref_sink(frame);
    // The previous frame goes first, because take_frame() also unblocks the content and hides the
    // layer; run later, it would undo the steps below. The reference taken above keeps the frame
    // alive even if it is the one being replaced.
    if (TwDialogFrame* previous = take_frame()) g_object_unref(previous);
    gtk_widget_set_parent(GTK_WIDGET(frame), GTK_WIDGET(owner_));
    frame_ = frame;
    g_object_unref(frame);  // the layer, as its parent, keeps it
    if (GtkWidget* c = content()) {
        gtk_widget_set_can_focus(c, false);
        gtk_widget_set_can_target(c, false);
    }
    gtk_widget_set_visible(GTK_WIDGET(owner_), true);
    // An empty body is no Tab stop of its own.
    update_body_tab_stop(DialogFrame::of(frame).scroller());
    // Comes last, since focus can only enter a frame that is parented and visible, and the
    // scroller's Tab stop has to be settled first.
    gtk_widget_child_focus(GTK_WIDGET(frame), GTK_DIR_TAB_FORWARD);
}

// The caller owns the returned reference. frame_ is cleared before unparenting, so code that runs
// during the unparent already sees an empty layer; the added reference replaces the one the parent
// drops.
TwDialogFrame* DialogLayer::take_frame() {
    if (frame_ == nullptr) return nullptr;
    TwDialogFrame* frame = frame_;
    frame_ = nullptr;
    g_object_ref(frame);
    gtk_widget_unparent(GTK_WIDGET(frame));
    gtk_widget_set_visible(GTK_WIDGET(owner_), false);
    if (GtkWidget* c = content()) {
        gtk_widget_set_can_focus(c, true);
        gtk_widget_set_can_target(c, true);
    }
    return frame;
}

GtkEventController* DialogLayer::escape_controller() {
    GtkEventController* controller = gtk_shortcut_controller_new();
    // In the bubble phase the focused widget and its parents inside the frame get Escape first, so
    // an inner control can use it for itself.
    gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_BUBBLE);
    GtkShortcutAction* action = gtk_callback_action_new(
        +[](GtkWidget* widget, GVariant*, gpointer) -> gboolean {
            if (!TW_IS_DIALOG_LAYER(widget)) g_error("the Escape shortcut belongs to a dialog layer");
            TwDialogFrame* frame = of(TW_DIALOG_LAYER(widget)).frame();
            // Without a frame the key is left unhandled and travels on.
            if (frame == nullptr) return FALSE;
            close_enclosing_dialog(frame);
            return TRUE;
        },
        nullptr, nullptr);
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(controller),
        gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0)), action));
    return controller;
}

}  // namespace tw
