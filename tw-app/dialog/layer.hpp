#pragma once
// The in-window dialog layer: a scrim over a browser window's content that shows one dialog
// frame at a time, centred, owns Escape for it, blocks the content meanwhile and gives the
// keyboard focus back when the frame closes.

#include <gtk/gtk.h>

#include <functional>

#include "tw-app/dialog/frame.hpp"

G_BEGIN_DECLS
#define TW_TYPE_DIALOG_LAYER (tw_dialog_layer_get_type())
G_DECLARE_FINAL_TYPE(TwDialogLayer, tw_dialog_layer, TW, DIALOG_LAYER, GtkWidget)
G_END_DECLS

namespace tw {

struct FrameAllocation {
    int x, y, width, height;
};
// Where a frame of minimum width m, preferred width p (-1 natural n_w) and natural height for
// the chosen width goes in a layer of W x H.
FrameAllocation place_frame(int layer_width, int layer_height, int min_width, int preferred_width,
                            const std::function<int(int width)>& natural_height_for);

class DialogLayer {
public:
    // Called once by the window's constructor: moves the window's child into an overlay under
    // the new layer.
    static TwDialogLayer* install(GtkWindow* window);
    // The same over an overlay that already holds the window's content (built so by a template,
    // which spares moving a whole widget tree under a new parent).
    static TwDialogLayer* install(GtkWindow* window, GtkOverlay* overlay);
    // The window's layer ("BrowserWindow::new installs the dialog layer").
    static TwDialogLayer* of_window(GtkWindow* window);
    static DialogLayer& of(TwDialogLayer* layer);

    // Shows a frame on the window's layer and gives the focus back when it closes.
    static void show_frame(GtkWindow* window, TwDialogFrame* frame);
    void present(TwDialogFrame* frame);
    // The frame shown (a new reference), or null; the layer hides and the content comes back.
    TwDialogFrame* take_frame();
    TwDialogFrame* frame() const { return frame_; }
    GtkWidget* content() const;

    static GtkEventController* escape_controller();

    // Gives the focus back once a frame closed and no other shows, given the widget that had it
    // before (or null); set by the browser window. Without it the remembered widget takes it.
    using FocusFallback = void (*)(GtkWindow* window, GtkWidget* remembered);
    static void set_focus_fallback(FocusFallback fallback);
    static FocusFallback focus_fallback();

    explicit DialogLayer(TwDialogLayer* owner) : owner_(owner) {}
    ~DialogLayer();

private:
    friend struct DialogLayerAccess;
    TwDialogLayer* owner_;
    GWeakRef content_{};
    TwDialogFrame* frame_ = nullptr;  // a child of the layer while shown
};

}  // namespace tw
