/*
 * Builds the dialog widget from a template and carries it from creation to its single "closed"
 * emission. The GObject side binds the template children into `parts` and builds a C++
 * `DialogFrame` inside the instance memory, whose methods reach the children through `owner_`. A
 * caller creates a frame, may turn it into a message box, adds its buttons and then has it shown.
 * The message box step has to come before the buttons, since it sets `caption_` and `shortcuts_`,
 * which decide whether a button gets its extra style and its Alt shortcut. Close and action
 * buttons end the frame through `close_enclosing_dialog`.
 */
#include "tw-app/dialog/frame.hpp"

#include <charconv>
#include <cstddef>
#include <new>
#include <optional>
#include <vector>
#include <string>

#include "tw-app/dialog/layer.hpp"
#include "tw-app/i18n/widget_texts.hpp"
#include "tw-app/icons/app_icons.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/icons/themed_icons.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"
#include "tw-core/i18n/catalogue.hpp"

struct _TwDialogFrame {
    GtkWidget parent_instance;
    tw::DialogFrameParts parts;
    tw::DialogFrame* state;
    // GObject hands out zeroed memory and runs no C++ constructor, so the state is constructed
    // here by hand in init and destroyed by hand in finalize. `state` points into this array and
    // is valid until then.
    alignas(tw::DialogFrame) unsigned char storage[sizeof(tw::DialogFrame)];
};

G_DEFINE_FINAL_TYPE(TwDialogFrame, tw_dialog_frame, GTK_TYPE_WIDGET)

namespace {
guint g_closed_signal = 0;
}

static void tw_dialog_frame_constructed(GObject* object) {
    G_OBJECT_CLASS(tw_dialog_frame_parent_class)->constructed(object);
    tw::translate_template_tree(GTK_WIDGET(object), "dialog-frame.ui");
}

static void tw_dialog_frame_dispose(GObject* object) {
    // Unparents the template children and sets the pointers in `parts` to null, so the accessors
    // give null after dispose. The C++ state stays readable until finalize, for callers that still
    // hold a reference.
    gtk_widget_dispose_template(GTK_WIDGET(object), TW_TYPE_DIALOG_FRAME);
    G_OBJECT_CLASS(tw_dialog_frame_parent_class)->dispose(object);
}

static void tw_dialog_frame_finalize(GObject* object) {
    TwDialogFrame* self = TW_DIALOG_FRAME(object);
    // Only the destructor runs, because the bytes belong to the instance and are released with it.
    // It must come before the call to the parent's finalize.
    self->state->~DialogFrame();
    G_OBJECT_CLASS(tw_dialog_frame_parent_class)->finalize(object);
}

static void tw_dialog_frame_class_init(TwDialogFrameClass* klass) {
    GObjectClass* object_class = G_OBJECT_CLASS(klass);
    GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
    object_class->constructed = tw_dialog_frame_constructed;
    object_class->dispose = tw_dialog_frame_dispose;
    object_class->finalize = tw_dialog_frame_finalize;
    g_closed_signal = g_signal_new("closed", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0,
                                   nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
    gtk_widget_class_set_css_name(widget_class, "tw-dialog-frame");
    gtk_widget_class_set_layout_manager_type(widget_class, GTK_TYPE_BIN_LAYOUT);
    gtk_widget_class_set_template_from_resource(widget_class,
                                                "/io/orvalend/Development/ui/dialog-frame.ui");
    // Template binding wants offsets from the start of the instance, so each child's offset is
    // that of `parts` plus that of the field inside it. The macro also turns the field name into
    // the template id, so a field and its id in the .ui file must be renamed together.
    constexpr auto base = offsetof(TwDialogFrame, parts);
#define TW_BIND(name)                                                   \
    gtk_widget_class_bind_template_child_full(widget_class, #name, FALSE, \
                                              base + offsetof(tw::DialogFrameParts, name))
    TW_BIND(column);
    TW_BIND(title_label);
    TW_BIND(message_label);
    TW_BIND(message_icon);
    TW_BIND(scroller);
    TW_BIND(body);
    TW_BIND(error_label);
    TW_BIND(actions);
#undef TW_BIND
}

static void tw_dialog_frame_init(TwDialogFrame* self) {
    self->state = new (self->storage) tw::DialogFrame(self);
    gtk_widget_init_template(GTK_WIDGET(self));
    const tw::DialogFrameParts& p = self->parts;
    // A missing id or a child of another type ends the program here, since g_error aborts. The
    // other methods rely on this and use the children without checking them for null.
    if (!GTK_IS_BOX(p.column) || !GTK_IS_LABEL(p.title_label) || !GTK_IS_LABEL(p.message_label) ||
        !GTK_IS_IMAGE(p.message_icon) || !GTK_IS_SCROLLED_WINDOW(p.scroller) ||
        !GTK_IS_BOX(p.body) || !GTK_IS_LABEL(p.error_label) || !GTK_IS_BOX(p.actions)) {
        g_error("Failed to retrieve template child of TwDialogFrame");
    }
}

namespace tw {

int frame_preferred_width(FrameWidth width) {
    switch (width) {
        case FrameWidth::Normal: return 510;
        case FrameWidth::Wide: return 720;
        case FrameWidth::ExtraWide: return 740;
        case FrameWidth::Fit: return -1;
    }
    return 510;
}

const char* button_style_class(DialogButtonStyle style) {
    switch (style) {
        case DialogButtonStyle::Accent: return "accent";
        case DialogButtonStyle::Bordered: return "bordered";
        case DialogButtonStyle::Danger: return "danger";
    }
    return "bordered";
}

namespace {

// The icon code written in decimal ("151"), as the questions name their icon.
std::optional<int> icon_code_text(std::string_view text) {
    // The whole text must be a number within the icon table. "151" gives 151 if the table is that
    // long, "151a" fails because parsing stops before the end, "-1" parses but fails the range
    // test, and an empty text fails too. Each failure gives nullopt, so the caller tries the text
    // as a name.
    int code = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), code);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (code < 0 || code >= kAppIconCount) return std::nullopt;
    return code;
}

// Shows one of the program's own icons by its code or resource name; other names go to the
// icon theme.
void show_named_icon(GtkImage* image, std::string_view name, int pixel_size) {
    // A number is tried first, then the program's own resource names, and the icon theme only when
    // both fail. A theme icon that shares its name with one of the program's is therefore not
    // reached.
    std::optional<int> code = icon_code_text(name);
    if (!code) code = AppIcon::code_of(name);
    if (code) {
        set_icon_image(image, *code, pixel_size);
        return;
    }
    show_themed_icon(image, name, pixel_size);
}

}  // namespace

TwDialogFrame* dialog_frame_create() {
    return TW_DIALOG_FRAME(g_object_new(TW_TYPE_DIALOG_FRAME, nullptr));
}

const DialogFrameParts& dialog_frame_parts(TwDialogFrame* frame) { return frame->parts; }

GType DialogFrame::static_type() { return TW_TYPE_DIALOG_FRAME; }

TwDialogFrame* DialogFrame::create(std::string_view title, FrameWidth width) {
    auto* frame = TW_DIALOG_FRAME(g_object_new(TW_TYPE_DIALOG_FRAME, nullptr));
    DialogFrame& state = of(frame);
    state.set_title(title);
    const std::string text(title);
    gtk_accessible_update_property(GTK_ACCESSIBLE(frame), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   text.c_str(), -1);
    state.width_ = width;
    gtk_widget_queue_resize(GTK_WIDGET(frame));
    return frame;
}

DialogFrame& DialogFrame::of(TwDialogFrame* frame) {
    if (!TW_IS_DIALOG_FRAME(frame)) g_error("DialogFrame::of needs a TwDialogFrame");
    return *frame->state;
}

GtkBox* DialogFrame::column() const { return owner_->parts.column; }
GtkLabel* DialogFrame::title_label() const { return owner_->parts.title_label; }
GtkLabel* DialogFrame::message_label() const { return owner_->parts.message_label; }
GtkImage* DialogFrame::message_icon() const { return owner_->parts.message_icon; }
GtkScrolledWindow* DialogFrame::scroller() const { return owner_->parts.scroller; }
GtkBox* DialogFrame::body() const { return owner_->parts.body; }
GtkLabel* DialogFrame::error_label() const { return owner_->parts.error_label; }
GtkBox* DialogFrame::actions() const { return owner_->parts.actions; }

void DialogFrame::set_title(std::string_view title) {
    const std::string text(title);
    gtk_label_set_text(owner_->parts.title_label, text.c_str());
    if (caption_ != nullptr) gtk_label_set_text(caption_, text.c_str());
}

void DialogFrame::set_message(std::string_view message) {
    const std::string text(message);
    gtk_label_set_text(owner_->parts.message_label, text.c_str());
    gtk_widget_set_visible(GTK_WIDGET(owner_->parts.message_label), !text.empty());
}

void DialogFrame::set_error(std::string_view error) {
    const std::string text(error);
    gtk_label_set_text(owner_->parts.error_label, text.c_str());
    gtk_widget_set_visible(GTK_WIDGET(owner_->parts.error_label), !text.empty());
}

GtkButton* DialogFrame::add_button(std::string_view label, DialogButtonStyle style) {
    const std::string text(label);
    GtkWidget* button = gtk_button_new_with_label(text.c_str());
    gtk_widget_add_css_class(button, button_style_class(style));
    gtk_box_append(owner_->parts.actions, button);
    if (caption_ != nullptr) gtk_widget_add_css_class(button, "message-box-button");
    if (!text.empty()) {
        // Invalid UTF-8 gives -1 and a cut-off sequence gives -2; neither is a character, so such
        // labels get no shortcut. For a valid label the first character counts if it is a letter
        // or a number: "OK" asks for Alt+o, while a label starting with a bracket asks for
        // nothing.
        const gunichar first = g_utf8_get_char_validated(text.c_str(), -1);
        const bool alnum = first != static_cast<gunichar>(-1) && first != static_cast<gunichar>(-2) &&
                           (g_unichar_isalpha(first) ||
                            g_unichar_type(first) == G_UNICODE_DECIMAL_NUMBER ||
                            g_unichar_type(first) == G_UNICODE_LETTER_NUMBER ||
                            g_unichar_type(first) == G_UNICODE_OTHER_NUMBER);
        if (alnum) set_button_mnemonic(GTK_BUTTON(button), first);
    }
    return GTK_BUTTON(button);
}

GtkButton* DialogFrame::add_close_button(std::string_view label, DialogButtonStyle style) {
    GtkButton* button = add_button(label, style);
    // The handler data is a weak reference on the heap, as a GWeakRef must keep its address. It
    // keeps the button from holding alive the frame that contains it, and it is freed with the
    // signal connection.
    GWeakRef* weak = g_new0(GWeakRef, 1);
    g_weak_ref_init(weak, owner_);
    g_signal_connect_data(
        button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
            auto* frame = static_cast<TwDialogFrame*>(g_weak_ref_get(static_cast<GWeakRef*>(data)));
            if (frame == nullptr) {
                g_debug("Failed to upgrade `frame`");
                return;
            }
            close_enclosing_dialog(frame);
            g_object_unref(frame);
        }),
        weak,
        +[](gpointer data, GClosure*) {
            g_weak_ref_clear(static_cast<GWeakRef*>(data));
            g_free(data);
        },
        GConnectFlags(0));
    return button;
}

GtkButton* DialogFrame::add_action_button(std::string_view label, DialogButtonStyle style,
                                          std::function<void()> action) {
    GtkButton* button = add_button(label, style);
    struct Click {
        GWeakRef frame;
        std::function<void()> action;
    };
    auto* click = new Click{};
    g_weak_ref_init(&click->frame, owner_);
    click->action = std::move(action);
    g_signal_connect_data(
        button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
            auto* c = static_cast<Click*>(data);
            auto* frame = static_cast<TwDialogFrame*>(g_weak_ref_get(&c->frame));
            if (frame == nullptr) {
                g_debug("Failed to upgrade `frame`");
                return;
            }
            // Closing may free the button and this data with it.
            const std::function<void()> run = c->action;
            // The close comes before the action, so "closed" handlers run first and the action
            // starts with this dialog already ended. From here on only `run` and `frame` are used,
            // not `c`.
            close_enclosing_dialog(frame);
            g_object_unref(frame);
            // An empty function would throw when called; a button without an action just closes.
            if (run) run();
        }),
        click,
        +[](gpointer data, GClosure*) {
            auto* c = static_cast<Click*>(data);
            g_weak_ref_clear(&c->frame);
            delete c;
        },
        GConnectFlags(0));
    return button;
}

namespace {

gboolean activate_button_shortcut(GtkWidget*, GVariant*, gpointer data) {
    auto* button = static_cast<GtkWidget*>(g_weak_ref_get(static_cast<GWeakRef*>(data)));
    if (button == nullptr) {
        g_debug("Failed to upgrade `button`");
        return FALSE;
    }
    // Both tests also take the ancestors into account, so a button in a hidden or disabled row
    // does not answer. FALSE then lets the key go on to other handlers.
    const bool usable = gtk_widget_is_sensitive(button) && gtk_widget_is_visible(button);
    if (usable) g_signal_emit_by_name(button, "clicked");
    g_object_unref(button);
    return usable ? TRUE : FALSE;
}

void free_weak(gpointer data) {
    g_weak_ref_clear(static_cast<GWeakRef*>(data));
    g_free(data);
}

bool has_trigger(GtkShortcutController* controller, GtkShortcutTrigger* trigger) {
    GListModel* model = G_LIST_MODEL(controller);
    for (guint i = 0; i < g_list_model_get_n_items(model); ++i) {
        auto* shortcut = GTK_SHORTCUT(g_list_model_get_item(model, i));
        const bool same = gtk_shortcut_trigger_equal(gtk_shortcut_get_trigger(shortcut), trigger);
        g_object_unref(shortcut);
        if (same) return true;
    }
    return false;
}

}  // namespace

void DialogFrame::set_button_mnemonic(GtkButton* button, gunichar letter) {
    if (shortcuts_ == nullptr) return;
    gunichar lower = g_unichar_tolower(letter);
    // Multi-character lowercase forms: the first character is used.
    gchar buffer[8] = {};
    // Writes at most six bytes and no terminator; the zeroed buffer supplies the NUL that
    // g_utf8_strdown needs with length -1.
    g_unichar_to_utf8(letter, buffer);
    gchar* folded = g_utf8_strdown(buffer, -1);
    if (folded != nullptr && *folded != '\0') lower = g_utf8_get_char(folded);
    g_free(folded);
    const guint keyval = gdk_unicode_to_keyval(lower);
    GtkShortcutTrigger* trigger = gtk_keyval_trigger_new(keyval, GDK_ALT_MASK);
    // Each letter serves one button: after "Yes", a button "Yes to all" also asks for Alt+y, finds
    // it taken and gets no shortcut. The trigger is released here because no shortcut takes it
    // over.
    if (has_trigger(shortcuts_, trigger)) {
        g_object_unref(trigger);
        return;
    }
    GWeakRef* weak = g_new0(GWeakRef, 1);
    g_weak_ref_init(weak, button);
    GtkShortcutAction* action = gtk_callback_action_new(activate_button_shortcut, weak, free_weak);
    gtk_shortcut_controller_add_shortcut(shortcuts_, gtk_shortcut_new(trigger, action));
}

void DialogFrame::install_mnemonics() {
    if (shortcuts_ == nullptr) return;
    GListModel* model = G_LIST_MODEL(shortcuts_);
    // Collected first and added after the loop, so the list does not grow while it is walked by
    // index. Only shortcuts present now are copied, so the call belongs after the last button.
    std::vector<GtkShortcut*> bare;
    for (guint i = 0; i < g_list_model_get_n_items(model); ++i) {
        auto* shortcut = GTK_SHORTCUT(g_list_model_get_item(model, i));
        GtkShortcutTrigger* trigger = gtk_shortcut_get_trigger(shortcut);
        if (GTK_IS_KEYVAL_TRIGGER(trigger) &&
            (gtk_keyval_trigger_get_modifiers(GTK_KEYVAL_TRIGGER(trigger)) &
             GDK_MODIFIER_MASK) == GDK_ALT_MASK) {
            // Alt+y gets a twin on plain y. Both share one action object, hence the extra
            // reference, and so press the same button under the same checks.
            bare.push_back(gtk_shortcut_new(
                gtk_keyval_trigger_new(gtk_keyval_trigger_get_keyval(GTK_KEYVAL_TRIGGER(trigger)),
                                       GdkModifierType(0)),
                GTK_SHORTCUT_ACTION(g_object_ref(gtk_shortcut_get_action(shortcut)))));
        }
        g_object_unref(shortcut);
    }
    for (GtkShortcut* shortcut : bare) gtk_shortcut_controller_add_shortcut(shortcuts_, shortcut);
}

void DialogFrame::make_message_box(std::string_view icon_code) {
    if (caption_ != nullptr) return;
    GtkWidget* self = GTK_WIDGET(owner_);
    gtk_widget_add_css_class(self, "message-box");
    width_ = FrameWidth::Fit;
    gtk_widget_queue_resize(self);
    gtk_widget_set_visible(GTK_WIDGET(owner_->parts.title_label), false);
    gtk_widget_set_visible(GTK_WIDGET(owner_->parts.scroller), false);
    show_named_icon(owner_->parts.message_icon, icon_code, 32);
    gtk_widget_set_visible(GTK_WIDGET(owner_->parts.message_icon), true);
    // Fit means the natural width, and a label's natural width grows with its text; this cap of 62
    // characters keeps a long message from stretching the box.
    gtk_label_set_max_width_chars(owner_->parts.message_label, 62);

    GtkWidget* caption = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    const char* classes[] = {"tw-titlebar", "dialog-titlebar", "message-box-caption", nullptr};
    gtk_widget_set_css_classes(caption, classes);
    GtkWidget* label = gtk_label_new(gtk_label_get_text(owner_->parts.title_label));
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_set_hexpand(label, true);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    // A natural width of about one character stops a long title from widening the box. Horizontal
    // expansion gives the label the space left over, and the ellipsis cuts what does not fit.
    gtk_label_set_max_width_chars(GTK_LABEL(label), 1);
    gtk_widget_add_css_class(label, "dialog-window-title");
    gtk_box_append(GTK_BOX(caption), label);

    GtkWidget* close = gtk_button_new();
    gtk_button_set_child(GTK_BUTTON(close), icon_image("tw-dismiss-20-symbolic", 12));
    gtk_widget_add_css_class(close, "caption");
    gtk_widget_add_css_class(close, "close");
    gtk_widget_set_focus_on_click(close, false);
    gtk_widget_set_focusable(close, false);
    const std::string close_text = translate("Close");
    tw::set_tooltip_text(close, close_text.c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(close), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   close_text.c_str(), -1);
    GWeakRef* weak = g_new0(GWeakRef, 1);
    g_weak_ref_init(weak, owner_);
    g_signal_connect_data(
        close, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
            auto* frame = static_cast<TwDialogFrame*>(g_weak_ref_get(static_cast<GWeakRef*>(data)));
            if (frame == nullptr) {
                g_debug("Failed to upgrade `frame`");
                return;
            }
            // On a dialog layer the root is the browser window, which must stay open, so the layer
            // is looked for first. Only a frame in a window without a layer closes that window,
            // which passes through its close-request handling; otherwise the frame is ended
            // directly.
            GtkWidget* layer = gtk_widget_get_ancestor(GTK_WIDGET(frame), TW_TYPE_DIALOG_LAYER);
            GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(frame));
            if (root != nullptr && GTK_IS_WINDOW(root) && layer == nullptr) {
                gtk_window_close(GTK_WINDOW(root));
            } else {
                close_enclosing_dialog(frame);
            }
            g_object_unref(frame);
        }),
        weak, +[](gpointer data, GClosure*) { free_weak(data); }, GConnectFlags(0));
    gtk_box_append(GTK_BOX(caption), close);

    gtk_box_prepend(owner_->parts.column, caption);
    caption_ = GTK_LABEL(label);

    GtkEventController* controller = gtk_shortcut_controller_new();
    // The frame takes over the controller, and `shortcuts_` only borrows it. Setting it is what
    // lets add_button and install_mnemonics add shortcuts from now on.
    gtk_widget_add_controller(self, controller);
    shortcuts_ = GTK_SHORTCUT_CONTROLLER(controller);
}

void DialogFrame::with_message(GtkWindow* browser_window, std::string_view title,
                               std::string_view message) {
    TwDialogFrame* frame = create(title, FrameWidth::Normal);
    DialogFrame& state = of(frame);
    const std::string text(message);
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_wrap(GTK_LABEL(label), true);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    gtk_widget_add_css_class(label, "quiet");
    gtk_box_append(state.body(), label);
    state.add_close_button(translate("OK"), DialogButtonStyle::Accent);
    DialogLayer::show_frame(browser_window, frame);
}

void close_enclosing_dialog(TwDialogFrame* frame) {
    DialogFrame& state = DialogFrame::of(frame);
    if (GtkWidget* layer = gtk_widget_get_ancestor(GTK_WIDGET(frame), TW_TYPE_DIALOG_LAYER)) {
        // Taking the frame off the layer and releasing it may drop the last reference, and `state`
        // lives inside the frame. This one keeps both valid until the signal is out.
        g_object_ref(frame);
        TwDialogFrame* taken = DialogLayer::of(TW_DIALOG_LAYER(layer)).take_frame();
        if (taken != nullptr) g_object_unref(taken);
        if (state.closed_) {
            g_object_unref(frame);
            return;
        }
        // Set before the emission, so a handler that calls back into this function finds the frame
        // closed and the signal is not repeated.
        state.closed_ = true;
        g_signal_emit(frame, g_closed_signal, 0);
        g_object_unref(frame);
        return;
    }
    if (state.closed_) return;
    state.closed_ = true;
    g_signal_emit(frame, g_closed_signal, 0);
}

void translate_template_tree(GtkWidget* root, const char* template_name) {
    translate_widget_tree(root, template_name, translate_template_text);
}

GtkWidget* icon_image(std::string_view code, int pixel_size) {
    GtkWidget* image = gtk_image_new();
    show_named_icon(GTK_IMAGE(image), code, pixel_size);
    return image;
}

}  // namespace tw
