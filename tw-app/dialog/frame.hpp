#pragma once
// The one shape of every dialog: title, optional message (with an icon in a message box), a
// body that alone scrolls, an error line and a row of buttons pushed to the right. Hosted by
// the dialog window or by a browser window's dialog layer. Signal "closed" (no arguments),
// emitted at most once, always through close_enclosing_dialog.

#include <gtk/gtk.h>

#include <string>
#include <functional>
#include <string_view>

#include "tw-core/base/gobject.hpp"

G_BEGIN_DECLS
#define TW_TYPE_DIALOG_FRAME (tw_dialog_frame_get_type())
G_DECLARE_FINAL_TYPE(TwDialogFrame, tw_dialog_frame, TW, DIALOG_FRAME, GtkWidget)
G_END_DECLS

namespace tw {

// The width a frame asks for on the dialog layer (a frame in a dialog window ignores it).
enum class FrameWidth { Normal = 0, Wide = 1, ExtraWide = 2, Fit = 3 };
int frame_preferred_width(FrameWidth width);  // 510, 720, 740, or -1 for the natural width

// Template children, bound by name from dialog-frame.ui.
struct DialogFrameParts {
    GtkBox* column = nullptr;
    GtkLabel* title_label = nullptr;
    GtkLabel* message_label = nullptr;
    GtkImage* message_icon = nullptr;
    GtkScrolledWindow* scroller = nullptr;
    GtkBox* body = nullptr;
    GtkLabel* error_label = nullptr;
    GtkBox* actions = nullptr;
};

// A new empty frame (floating) and its template children.
TwDialogFrame* dialog_frame_create();
const DialogFrameParts& dialog_frame_parts(TwDialogFrame* frame);

enum class DialogButtonStyle { Accent = 0, Bordered = 1, Danger = 2 };
const char* button_style_class(DialogButtonStyle style);

class DialogFrame {
public:
    static GType static_type();
    // A new frame (floating reference, like any new widget).
    static TwDialogFrame* create(std::string_view title, FrameWidth width);
    static DialogFrame& of(TwDialogFrame* frame);

    void set_title(std::string_view title);
    void set_message(std::string_view message);
    void set_error(std::string_view error);
    GtkButton* add_button(std::string_view label, DialogButtonStyle style);
    GtkButton* add_close_button(std::string_view label, DialogButtonStyle style);
    // A click closes the frame, then runs `action`; nothing runs once the frame is gone.
    GtkButton* add_action_button(std::string_view label, DialogButtonStyle style, std::function<void()> action);
    // Alt+letter for a button; only in message boxes, the first button of a letter keeps it.
    void set_button_mnemonic(GtkButton* button, gunichar letter);
    // In question boxes the bare letter answers as well.
    void install_mnemonics();
    void make_message_box(std::string_view icon_code);

    // A plain message with OK inside a browser window, on its dialog layer.
    static void with_message(GtkWindow* browser_window, std::string_view title,
                             std::string_view message);

    GtkBox* column() const;
    GtkLabel* title_label() const;
    GtkLabel* message_label() const;
    GtkImage* message_icon() const;
    GtkScrolledWindow* scroller() const;
    GtkBox* body() const;
    GtkLabel* error_label() const;
    GtkBox* actions() const;
    GtkLabel* caption() const { return caption_; }
    GtkShortcutController* shortcuts() const { return shortcuts_; }
    FrameWidth width() const { return width_; }
    bool closed() const { return closed_; }

    explicit DialogFrame(TwDialogFrame* owner) : owner_(owner) {}

private:
    friend void close_enclosing_dialog(TwDialogFrame* frame);
    TwDialogFrame* owner_;
    GtkLabel* caption_ = nullptr;                // owned by the widget tree
    GtkShortcutController* shortcuts_ = nullptr;  // owned by the frame
    FrameWidth width_ = FrameWidth::Normal;
    bool closed_ = false;
};

// Ends the dialog the frame shows: takes it off its layer, then emits "closed" once.
void close_enclosing_dialog(TwDialogFrame* frame);

// The translator that template texts go through (context-aware once a catalogue is loaded).
void translate_template_tree(GtkWidget* root, const char* template_name);

// An image of a program icon code at a pixel size (icon codes are icon names).
GtkWidget* icon_image(std::string_view code, int pixel_size);

}  // namespace tw
