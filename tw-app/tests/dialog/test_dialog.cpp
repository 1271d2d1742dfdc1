// Dialog frame, in-window layer, dialog window answers and the shared window keys.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "tw-app/dialog/frame.hpp"
#include "tw-app/dialog/keys.hpp"
#include "tw-app/dialog/layer.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/tests/support/press.hpp"
#include "tw-app/icons/themed_icons.hpp"
#include <functional>

// GTK must be initialised before a test makes its first widget, so this program has its own main.
// gtk_init ends the process when it can't open a display.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    gtk_init();
    return RUN_ALL_TESTS();
}

namespace tw {
namespace {

// Lists a controller's shortcuts in the controller's own order, so a comparison with a fixed list
// checks the order as well as the keys.
std::vector<std::string> triggers_of(GtkShortcutController* controller) {
    std::vector<std::string> out;
    GListModel* model = G_LIST_MODEL(controller);
    for (guint i = 0; i < g_list_model_get_n_items(model); ++i) {
        // The list model hands out a new reference for each item, which is why the loop drops it
        // again. The trigger text is a fresh string too and needs g_free.
        auto* shortcut = GTK_SHORTCUT(g_list_model_get_item(model, i));
        // GTK prints a trigger in its own normal form, and that is the form tests must compare
        // with: "<Primary>plus" comes out as "<Control>plus", and "<Primary><Shift>l" as
        // "<Shift><Control>l".
        char* text = gtk_shortcut_trigger_to_string(gtk_shortcut_get_trigger(shortcut));
        out.emplace_back(text);
        g_free(text);
        g_object_unref(shortcut);
    }
    return out;
}

// Runs the action of the controller's shortcut with this trigger text; false when none.
bool run_shortcut(GtkShortcutController* controller, const std::string& trigger, GtkWidget* on) {
    GListModel* model = G_LIST_MODEL(controller);
    for (guint i = 0; i < g_list_model_get_n_items(model); ++i) {
        auto* shortcut = GTK_SHORTCUT(g_list_model_get_item(model, i));
        char* text = gtk_shortcut_trigger_to_string(gtk_shortcut_get_trigger(shortcut));
        // The comparison is on the exact printed text, so a trigger spelled with <Primary> would
        // find nothing here.
        const bool match = trigger == text;
        g_free(text);
        if (match) {
            // The action is activated directly, with no key event, so focus and propagation phase
            // play no part. A false result means the action declined the key, which callers can't
            // tell from a trigger that was not found.
            const bool handled = gtk_shortcut_action_activate(
                gtk_shortcut_get_action(shortcut), GTK_SHORTCUT_ACTION_EXCLUSIVE, on, nullptr);
            g_object_unref(shortcut);
            return handled;
        }
        g_object_unref(shortcut);
    }
    return false;
}

// Finds the first shortcut controller of a widget that runs in the given phase and holds the
// trigger. The phase is part of the search because the same key may be handled on the way down
// (capture) or on the way up (bubble).
GtkShortcutController* find_controller(GtkWidget* widget, GtkPropagationPhase phase,
                                       const std::string& trigger) {
    // This call returns a new list that the caller owns, hence the unref at the end.
    GListModel* controllers = gtk_widget_observe_controllers(widget);
    GtkShortcutController* found = nullptr;
    for (guint i = 0; i < g_list_model_get_n_items(controllers) && found == nullptr; ++i) {
        auto* c = GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers, i));
        if (GTK_IS_SHORTCUT_CONTROLLER(c) && gtk_event_controller_get_propagation_phase(c) == phase) {
            for (const std::string& t : triggers_of(GTK_SHORTCUT_CONTROLLER(c))) {
                if (t == trigger) found = GTK_SHORTCUT_CONTROLLER(c);
            }
        }
        // The result is a borrowed pointer: after this unref only the widget keeps the controller
        // alive, so it must not be used once the widget is gone.
        g_object_unref(c);
    }
    g_object_unref(controllers);
    return found;
}

// Polls the default main context without blocking until the condition holds. The condition is
// tested before the clock, so one that is already true succeeds even with a timeout of zero. A
// false return means the time ran out.
bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000) {
    // The monotonic clock counts microseconds, so 5000 ms becomes 5000000. The product is computed
    // as an int, which keeps the timeout below about 2147 seconds.
    const gint64 end = g_get_monotonic_time() + timeout_ms * 1000;
    while (!done()) {
        if (g_get_monotonic_time() > end) return false;
        g_main_context_iteration(nullptr, FALSE);
    }
    return true;
}

// Runs the main loop for a fixed time. It serves checks that something has not happened, where
// there is no condition to wait for, and lets queued answers and layout work through.
void spin(int ms = 50) {
    const gint64 end = g_get_monotonic_time() + ms * 1000;
    while (g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
}

// ---------------- frame ----------------

TEST(DialogFrame, MessageAndErrorLines) {
    // A new widget starts with a floating reference. This frame is never put into a parent, so the
    // test has to sink that reference and own the frame itself.
    auto frame = Ref<TwDialogFrame>::sink(DialogFrame::create("Title", FrameWidth::Normal));
    DialogFrame& f = DialogFrame::of(frame.get());
    EXPECT_STREQ(gtk_label_get_text(f.title_label()), "Title");
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(f.message_label())));
    f.set_message("Hello");
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(f.message_label())));
    // An empty text hides the line again, so the label takes no space in the frame. The next call
    // shows that hiding is not final.
    f.set_message("");
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(f.message_label())));
    f.set_message("Again");
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(f.message_label())));
    f.set_error("Wrong");
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(f.error_label())));
    f.set_error("");
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(f.error_label())));
    EXPECT_STREQ(gtk_label_get_text(f.error_label()), "");
    GtkButton* ok = f.add_button("OK", DialogButtonStyle::Accent);
    EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(ok), "accent"));
    EXPECT_FALSE(gtk_widget_has_css_class(GTK_WIDGET(ok), "message-box-button"));
    EXPECT_EQ(f.shortcuts(), nullptr);  // not a message box: no access keys
}

TEST(DialogFrame, MessageBoxAccessKeys) {
    auto frame = Ref<TwDialogFrame>::sink(DialogFrame::create("Replace?", FrameWidth::Normal));
    DialogFrame& f = DialogFrame::of(frame.get());
    f.make_message_box("tw-warning-32-color");
    f.make_message_box("tw-warning-32-color");  // idempotent
    int captions = 0;
    // The caption is counted among the column's direct children. The class check yields 0 or 1, so
    // a second caption from the repeated call would make the sum 2.
    for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(f.column())); c != nullptr;
         c = gtk_widget_get_next_sibling(c)) {
        captions += gtk_widget_has_css_class(c, "message-box-caption");
    }
    EXPECT_EQ(captions, 1);
    // The frame was created with the Normal width, so the change to Fit comes from
    // make_message_box.
    EXPECT_EQ(f.width(), FrameWidth::Fit);
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(f.title_label())));
    // A limit of one character keeps the caption's natural width very small, so a long title is
    // cut with an ellipsis and does not widen a frame that fits its content.
    EXPECT_EQ(gtk_label_get_max_width_chars(f.caption()), 1);
    EXPECT_EQ(gtk_label_get_ellipsize(f.caption()), PANGO_ELLIPSIZE_END);

    int yes = 0, no = 0, never = 0;
    GtkButton* b_yes = f.add_button("Yes", DialogButtonStyle::Accent);
    GtkButton* b_no = f.add_button("No", DialogButtonStyle::Bordered);
    GtkButton* b_never = f.add_button("Never", DialogButtonStyle::Bordered);
    // The key is a button's first character in lower case, if that is a letter or digit. "3
    // copies" gets 3 and "Ärger" gets adiaeresis, while "…More", "(none)" and the empty label get
    // none.
    f.add_button("3 copies", DialogButtonStyle::Bordered);
    f.add_button("…More", DialogButtonStyle::Bordered);
    f.add_button("(none)", DialogButtonStyle::Bordered);
    f.add_button("", DialogButtonStyle::Bordered);
    f.add_button("Ärger", DialogButtonStyle::Bordered);
    connect(b_yes, "clicked", [&](GtkButton*) { ++yes; }).release();
    connect(b_no, "clicked", [&](GtkButton*) { ++no; }).release();
    connect(b_never, "clicked", [&](GtkButton*) { ++never; }).release();
    EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(b_yes), "message-box-button"));
    // "Never" is missing because "No" was added earlier and already has n. The first button to
    // claim a key keeps it, so the order of the add_button calls matters.
    const std::vector<std::string> want{"<Alt>y", "<Alt>n", "<Alt>3", "<Alt>adiaeresis"};
    EXPECT_EQ(triggers_of(f.shortcuts()), want);

    GtkWidget* w = GTK_WIDGET(frame.get());
    EXPECT_TRUE(run_shortcut(f.shortcuts(), "<Alt>y", w));
    EXPECT_TRUE(run_shortcut(f.shortcuts(), "<Alt>n", w));
    EXPECT_EQ(yes, 1);
    EXPECT_EQ(no, 1);
    EXPECT_EQ(never, 0);
    // An insensitive button declines its key, so the shortcut reports false and the count for "No"
    // stays at 1.
    gtk_widget_set_sensitive(GTK_WIDGET(b_no), false);
    EXPECT_FALSE(run_shortcut(f.shortcuts(), "<Alt>n", w));  // the key goes on
    EXPECT_EQ(no, 1);

    // The bare keys are added after the Alt ones and do not replace them, so four triggers become
    // eight. They follow the same button order.
    f.install_mnemonics();
    const std::vector<std::string> with_bare{"<Alt>y", "<Alt>n", "<Alt>3", "<Alt>adiaeresis",
                                             "y", "n", "3", "adiaeresis"};
    EXPECT_EQ(triggers_of(f.shortcuts()), with_bare);
    EXPECT_TRUE(run_shortcut(f.shortcuts(), "y", w));
    EXPECT_EQ(yes, 2);
}

// A message box's icon, named by its icon code or its resource name, shows that icon and not
// the toolkit's missing-image picture (the delete questions name code 151).
TEST(DialogFrame, MessageBoxIconByCodeOrName) {
    // "151" and the resource name must lead to the same warning icon, and "64" to a different one,
    // so a fallback to one fixed picture would fail.
    for (const char* icon : {"151", "tw-warning-32-color", "64"}) {
        SCOPED_TRACE(icon);
        auto frame = Ref<TwDialogFrame>::sink(DialogFrame::create("Delete?", FrameWidth::Normal));
        DialogFrame& f = DialogFrame::of(frame.get());
        f.make_message_box(icon);
        GtkImage* image = dialog_frame_parts(frame.get()).message_icon;
        // The name is checked first because a std::string may not be built from a null pointer.
        ASSERT_NE(themed_image_icon_name(image), nullptr);
        const std::string shown = themed_image_icon_name(image);
        EXPECT_EQ(shown, std::string(icon) == "64" ? "tw-dismiss-circle-32-color" : "tw-warning-32-color");
    }
}

TEST(DialogFrame, ClosedIsEmittedOnce) {
    auto frame = Ref<TwDialogFrame>::sink(DialogFrame::create("T", FrameWidth::Normal));
    int closed = 0;
    connect(frame.get(), "closed", [&](TwDialogFrame*) { ++closed; }).release();
    // The frame itself is passed as the starting widget, so the search for the enclosing dialog
    // must accept the widget it starts from. The second call finds the frame already closed and
    // emits nothing.
    close_enclosing_dialog(frame.get());
    close_enclosing_dialog(frame.get());
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(DialogFrame::of(frame.get()).closed());
}

// ---------------- layer ----------------

TEST(DialogLayer, PlacesTheFrame) {
    // The width is the window's width less 15 on each side, held between min and pref. In the
    // first row 400 - 30 = 370 lies between 300 and 510. In the second 200 - 30 = 170 is below the
    // minimum, so 300 is kept and x becomes (200 - 300) / 2 = -50, with the frame sticking out
    // equally on both sides.
    const struct {
        int W, H, min, pref, natural_h;
        FrameAllocation want;
    } cases[] = {
        {400, 300, 300, 510, 100, {15, 100, 370, 100}},
        {200, 300, 300, 510, 100, {-50, 100, 300, 100}},
        {1000, 800, 200, 420, 100, {290, 350, 420, 100}},  // fit: the natural width
        {800, 300, 200, 510, 900, {145, 15, 510, 270}},    // taller than the window
        {10, 10, 0, 510, 100, {4, 4, 1, 1}},
    };
    // The height is limited the same way: 900 in a window of 300 is cut to 300 - 30 = 270 and
    // starts at 15. In the last row 10 - 30 is negative, so both sides become 1 and the position
    // is (10 - 1) / 2 = 4.
    for (const auto& c : cases) {
        // The natural height is asked for through a function of the width, since wrapped text
        // grows taller as it gets narrower. These rows use a fixed height and ignore the argument.
        const FrameAllocation a = place_frame(c.W, c.H, c.min, c.pref, [&](int) { return c.natural_h; });
        EXPECT_EQ(a.x, c.want.x) << c.W;
        EXPECT_EQ(a.y, c.want.y) << c.W;
        EXPECT_EQ(a.width, c.want.width) << c.W;
        EXPECT_EQ(a.height, c.want.height) << c.W;
    }
}

// A shown window with one focusable button under an installed layer. The button holds the focus at
// the start, which gives the layer something to hand the focus back to.
struct LayerWindow {
    GtkWindow* window;
    GtkWidget* button;
    TwDialogLayer* layer;
    LayerWindow() {
        window = GTK_WINDOW(gtk_window_new());
        gtk_widget_add_css_class(GTK_WIDGET(window), "tw");
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        button = gtk_button_new_with_label("Content");
        gtk_box_append(GTK_BOX(box), button);
        gtk_window_set_child(window, box);
        layer = DialogLayer::install(window);
        gtk_window_set_default_size(window, 700, 500);
        gtk_window_present(window);
        // A widget can take the focus only when it is showing, so the grab has to wait until the
        // button is mapped.
        wait_until([&] { return gtk_widget_get_mapped(button); });
        gtk_widget_grab_focus(button);
    }
    // GTK itself holds a reference to a toplevel window, so it has to be destroyed; dropping a
    // reference would not close it.
    ~LayerWindow() { gtk_window_destroy(window); }
};

// An action button closes its frame first, so the action sees the dialog gone; one shared action
// on two buttons runs once per click, and a button whose frame is gone runs nothing.
TEST(DialogLayer, AnActionButtonClosesItsFrameThenRunsItsAction) {
    LayerWindow lw;
    DialogLayer& layer = DialogLayer::of(lw.layer);
    TwDialogFrame* frame = DialogFrame::create("Frame", FrameWidth::Normal);
    int runs = 0;
    // Starts as true so that the later check fails if the action never runs, instead of passing by
    // accident.
    bool shown_when_run = true;
    const std::function<void()> shared = [&] {
        ++runs;
        shown_when_run = layer.frame() != nullptr;
    };
    // The test takes its own reference to each button, because both are used after the frame that
    // contained them has been freed.
    Ref<GtkButton> one = Ref<GtkButton>::share(DialogFrame::of(frame).add_action_button("One", DialogButtonStyle::Bordered, shared));
    Ref<GtkButton> two = Ref<GtkButton>::share(DialogFrame::of(frame).add_action_button("Two", DialogButtonStyle::Accent, shared));
    // A weak reference shows whether the frame was really freed without keeping it alive. Reading
    // it gives a strong reference when the object still exists, so a non-null result must be
    // released.
    GWeakRef frame_ref;
    g_weak_ref_init(&frame_ref, frame);
    DialogLayer::show_frame(lw.window, frame);
    tw::testing::press(GTK_WIDGET(one.get()));
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(shown_when_run) << "the frame closed before the action ran";
    EXPECT_EQ(layer.frame(), nullptr);
    GObject* left = static_cast<GObject*>(g_weak_ref_get(&frame_ref));
    EXPECT_EQ(left, nullptr) << "the closed frame is gone";
    if (left != nullptr) g_object_unref(left);
    // GLib keeps track of the address of this local, so it must be cleared before the variable
    // goes out of scope.
    g_weak_ref_clear(&frame_ref);
    // A late click no person can make any more (the button went with its frame).
    g_signal_emit_by_name(two.get(), "clicked");
    EXPECT_EQ(runs, 1) << "no frame, no action";
}

TEST(DialogLayer, ShowsOneFrameAndGivesTheFocusBack) {
    LayerWindow lw;
    EXPECT_EQ(DialogLayer::of_window(lw.window), lw.layer);
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(lw.layer)));
    DialogLayer& layer = DialogLayer::of(lw.layer);
    GtkShortcutController* escape =
        find_controller(GTK_WIDGET(lw.layer), GTK_PHASE_BUBBLE, "Escape");
    ASSERT_NE(escape, nullptr);
    // With no frame on show the layer must decline Escape, or the key would be lost to other
    // handlers in the window.
    EXPECT_FALSE(run_shortcut(escape, "Escape", GTK_WIDGET(lw.layer)));  // nothing shown: goes on

    TwDialogFrame* first = DialogFrame::create("First", FrameWidth::Normal);
    int first_closed = 0;
    connect(first, "closed", [&](TwDialogFrame*) { ++first_closed; }).release();
    GWeakRef first_ref;
    g_weak_ref_init(&first_ref, first);
    DialogLayer::show_frame(lw.window, first);
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(lw.layer)));
    // While a frame is up, the content under it takes neither pointer nor focus. Both are given
    // back when the last frame closes, as the end of this test checks.
    EXPECT_FALSE(gtk_widget_get_can_target(layer.content()));
    EXPECT_FALSE(gtk_widget_get_can_focus(layer.content()));

    TwDialogFrame* second = DialogFrame::create("Second", FrameWidth::Normal);
    GtkButton* ok = DialogFrame::of(second).add_close_button("OK", DialogButtonStyle::Accent);
    int second_closed = 0;
    connect(second, "closed", [&](TwDialogFrame*) { ++second_closed; }).release();
    DialogLayer::show_frame(lw.window, second);
    EXPECT_EQ(first_closed, 0);  // replaced, not closed
    // The replaced frame has been freed although its "closed" signal did not fire, so code that
    // waits for "closed" hears nothing about a replacement.
    EXPECT_EQ(g_weak_ref_get(&first_ref), nullptr);
    g_weak_ref_clear(&first_ref);
    EXPECT_EQ(layer.frame(), second);
    GtkWidget* focus = gtk_window_get_focus(lw.window);
    EXPECT_EQ(focus, GTK_WIDGET(ok)) << (focus ? G_OBJECT_TYPE_NAME(focus) : "none");  // Tab-forward into the frame
    // A widget has no width until the main loop has run a layout pass.
    spin();
    EXPECT_GT(gtk_widget_get_width(GTK_WIDGET(second)), 0);

    // Escape closes the frame through the same controller that declined the key earlier. After
    // that the layer hides itself and the focus returns to the button that had it before the first
    // frame, not to anything in the replaced one.
    EXPECT_TRUE(run_shortcut(escape, "Escape", GTK_WIDGET(lw.layer)));
    EXPECT_EQ(second_closed, 1);
    EXPECT_EQ(layer.frame(), nullptr);
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(lw.layer)));
    EXPECT_TRUE(gtk_widget_get_can_target(layer.content()));
    EXPECT_EQ(gtk_window_get_focus(lw.window), lw.button);
}

TEST(DialogLayer, PlainMessageWithOk) {
    LayerWindow lw;
    // The call returns nothing that is used here; the frame is found through the layer it was
    // shown on.
    DialogFrame::with_message(lw.window, "Done", "All files were copied.");
    TwDialogFrame* frame = DialogLayer::of(lw.layer).frame();
    ASSERT_NE(frame, nullptr);
    GtkWidget* label = gtk_widget_get_first_child(GTK_WIDGET(DialogFrame::of(frame).body()));
    ASSERT_TRUE(GTK_IS_LABEL(label));
    EXPECT_TRUE(gtk_widget_has_css_class(label, "quiet"));
    // The OK button is looked up as the last child of the actions row, and pressing it must close
    // the frame with no handler added by the test.
    GtkWidget* ok = gtk_widget_get_last_child(GTK_WIDGET(DialogFrame::of(frame).actions()));
    ASSERT_TRUE(GTK_IS_BUTTON(ok));
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(ok)), "OK");
    tw::testing::press(GTK_WIDGET(ok));
    EXPECT_EQ(DialogLayer::of(lw.layer).frame(), nullptr);
}

// ---------------- dialog window ----------------

struct Parent {
    GtkWindow* window;
    explicit Parent(int height = 600) {
        window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_default_size(window, 800, height);
        gtk_window_present(window);
        // The height of a window is 0 until its first layout. Waiting for a real one means that a
        // dialog opened over this window can measure it.
        wait_until([&] { return gtk_widget_get_height(GTK_WIDGET(window)) > 0; });
    }
    ~Parent() { gtk_window_destroy(window); }
};

// Collects the answers of a dialog. One call to wait asks for one answer, so a test calls it again
// for the next. The callback holds a pointer to this object, which therefore has to outlive any
// pending wait.
struct Waited {
    std::vector<Answer> answers;
    void wait(TwDialog* d) {
        Dialog::of(d).run([this](Answer a) { answers.push_back(a); });
    }
};

TEST(DialogWindow, TemplateAndConstruction) {
    Parent parent;
    TwDialog* dialog = Dialog::create(parent.window, "Delete file", "");
    EXPECT_STREQ(g_type_name(TW_TYPE_DIALOG), "TwDialog");
    GtkWindow* w = GTK_WINDOW(dialog);
    EXPECT_TRUE(gtk_window_get_modal(w));
    EXPECT_FALSE(gtk_window_get_resizable(w));
    EXPECT_TRUE(gtk_window_get_destroy_with_parent(w));
    EXPECT_FALSE(gtk_window_get_hide_on_close(w));
    EXPECT_EQ(gtk_window_get_transient_for(w), parent.window);
    int dw = 0;
    gtk_window_get_default_size(w, &dw, nullptr);
    EXPECT_EQ(dw, 510);
    EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(w), "tw"));
    EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(w), "tw-dialog"));
    // The window carries the dialog role and the frame inside it only the group role, so there is
    // one dialog for assistive tools and not two nested ones.
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(w)), GTK_ACCESSIBLE_ROLE_DIALOG);
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(Dialog::of(dialog).frame())),
              GTK_ACCESSIBLE_ROLE_GROUP);
    DialogFrame& f = Dialog::of(dialog).frame_state();
    // The scroller stays hidden while the body is empty and appears with the first widget added to
    // it.
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(f.scroller())));
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(f.message_label())));
    Dialog::of(dialog).append_body(gtk_label_new("x"));
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(f.scroller())));
    EXPECT_NE(find_controller(GTK_WIDGET(w), GTK_PHASE_CAPTURE, "<Control>plus"), nullptr);
    gtk_window_destroy(w);
}

TEST(DialogWindow, AnswersAndCancel) {
    Parent parent;
    TwDialog* dialog = Dialog::create(parent.window, "Delete?", "It goes to the recycle bin.");
    Dialog& d = Dialog::of(dialog);
    // Cancel takes place 0 in the button list, so the first response after it gets 1. That number
    // is both the button's index and the answer its click gives.
    d.add_cancel_button();
    const unsigned del = d.add_response("Delete", DialogButtonStyle::Danger);
    EXPECT_EQ(del, 1u);
    d.present();
    // With no entry in the body the first button gets the focus, so Enter does not land on the
    // dangerous response.
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(dialog)), GTK_WIDGET(d.buttons()[0]));
    // Clicks before anyone waits are kept, in order.
    ASSERT_TRUE(testing::press(GTK_WIDGET(d.buttons()[1])));
    ASSERT_TRUE(testing::press(GTK_WIDGET(d.buttons()[1])));
    Waited w;
    // Two clicks were queued and each wait takes one of them, so the second wait must not get the
    // first answer again.
    w.wait(dialog);
    w.wait(dialog);
    spin();
    ASSERT_EQ(w.answers.size(), 2u);
    EXPECT_EQ(w.answers[0], Answer(1u));
    EXPECT_EQ(w.answers[1], Answer(1u));
    GWeakRef ref;
    g_weak_ref_init(&ref, dialog);
    // The Cancel click is queued like the others and is handed out by the next wait. The window
    // must then go away without a call to close.
    tw::testing::press(GTK_WIDGET(d.buttons()[0]));  // Cancel: the empty answer
    w.wait(dialog);
    spin();
    ASSERT_EQ(w.answers.size(), 3u);
    EXPECT_EQ(w.answers[2], std::nullopt);
    spin();
    GObject* alive = static_cast<GObject*>(g_weak_ref_get(&ref));
    EXPECT_EQ(alive, nullptr);  // the empty answer destroyed the window
    if (alive) g_object_unref(alive);
    g_weak_ref_clear(&ref);
}

TEST(DialogWindow, EscapeGivesTheEmptyAnswerAndStopsTheBusyTask) {
    Parent parent;
    // The extra reference keeps the object valid after Escape has closed the window, since the
    // test still waits on it and reads its state afterwards.
    auto dialog = Ref<TwDialog>::share(Dialog::create(parent.window, "Rename", ""));
    Dialog& d = Dialog::of(dialog.get());
    d.add_cancel_button();
    const unsigned ok = d.add_response("Rename", DialogButtonStyle::Accent);
    // An Accent response also becomes the default widget, the one that Enter activates.
    EXPECT_EQ(gtk_window_get_default_widget(GTK_WINDOW(dialog.get())), GTK_WIDGET(d.buttons()[ok]));
    d.present();
    bool started = false, stopped = false;
    // The first function starts the task and the second stops it. The test runs the main loop
    // before it looks at the result, so the start need not happen inside this call.
    d.run_busy("Renaming…", {[&] { started = true; }, [&] { stopped = true; }});
    spin();
    EXPECT_TRUE(started);
    EXPECT_STREQ(gtk_button_get_label(d.buttons()[ok]), "Renaming…");
    EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(d.buttons()[ok])));
    GtkShortcutController* escape =
        find_controller(GTK_WIDGET(dialog.get()), GTK_PHASE_BUBBLE, "Escape");
    ASSERT_NE(escape, nullptr);
    Waited w;
    // The wait is in place before Escape is pressed, so this covers a waiter that is already
    // pending. The later wait covers one that arrives after the dialog has ended.
    w.wait(dialog.get());
    EXPECT_TRUE(run_shortcut(escape, "Escape", GTK_WIDGET(dialog.get())));
    spin();
    EXPECT_TRUE(stopped);
    ASSERT_EQ(w.answers.size(), 1u);
    EXPECT_EQ(w.answers[0], std::nullopt);
    w.wait(dialog.get());  // a later wait also gets the empty answer
    spin();
    ASSERT_EQ(w.answers.size(), 2u);
    EXPECT_EQ(w.answers[1], std::nullopt);
}

TEST(DialogWindow, BusyStateAndOperations) {
    Parent parent;
    TwDialog* dialog = Dialog::create(parent.window, "Connect", "");
    Dialog& d = Dialog::of(dialog);
    d.add_cancel_button();
    const unsigned ok = d.add_response("Connect", DialogButtonStyle::Accent);
    GtkButton* button = d.buttons()[ok];
    int first_stops = 0;
    bool second_started = false;
    // The first busy call saves the label "Connect". The second call must not save "Connecting…"
    // over it, or ending the busy state would bring back the wrong text.
    d.run_busy("Connecting…", {[] {}, [&] { ++first_stops; }});
    spin();
    d.run_busy("Still connecting…", {[&] { second_started = true; }, {}});
    spin();
    EXPECT_EQ(first_stops, 1);  // the earlier task is stopped
    EXPECT_TRUE(second_started);
    // An empty error ends the busy state quietly: label and sensitivity come back and no error
    // line is shown.
    d.end_busy_with_error("");
    EXPECT_STREQ(gtk_button_get_label(button), "Connect");  // the first saved label wins
    EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(button)));
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(d.frame_state().error_label())));
    d.end_busy_with_error("The server did not answer.");
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(d.frame_state().error_label())));

    // Cancel is switched off by hand before the operation begins. Ending the operation makes all
    // buttons sensitive and does not bring back their earlier state, so this one is on again
    // afterwards.
    gtk_widget_set_sensitive(GTK_WIDGET(d.buttons()[0]), false);
    d.set_buttons_sensitive(DialogOperation{adopt(g_cancellable_new()), nullptr});
    for (GtkButton* b : d.buttons()) EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(b)));
    d.set_buttons_sensitive(std::nullopt);
    for (GtkButton* b : d.buttons()) EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(b)));

    // The test keeps its own reference to the cancellable so that it can still look at it after
    // the dialog has closed.
    auto cancellable = adopt(g_cancellable_new());
    d.set_buttons_sensitive(DialogOperation{cancellable, nullptr});
    d.present();
    // gtk_window_close does nothing on a window that is not realized, so the cancel check below
    // would fail without this wait.
    wait_until([&] { return gtk_widget_get_realized(GTK_WIDGET(dialog)); });
    d.set_button_mnemonic(7, 'x');  // outside the list: nothing
    gtk_window_close(GTK_WINDOW(dialog));
    EXPECT_TRUE(g_cancellable_is_cancelled(cancellable.get()));
}

TEST(DialogWindow, CloseLeavesTheTaskRunning) {
    Parent parent;
    TwDialog* dialog = Dialog::create(parent.window, "Format", "");
    Dialog& d = Dialog::of(dialog);
    d.add_response("Format", DialogButtonStyle::Accent);
    bool stopped = false;
    d.run_busy("Formatting…", {[] {}, [&] { stopped = true; }});
    spin();
    // Closing from code ends the dialog but does not call the task's stop function. Escape does
    // call it, so the two ways out are not interchangeable.
    d.close();
    spin();
    EXPECT_FALSE(stopped);
}

// The one dialog transient for this window, or null.
TwDialog* dialog_of(GtkWindow* parent) {
    // This list belongs to GTK and is not released here, unlike its items. The returned dialog is
    // a borrowed pointer that is good only while the window exists.
    GListModel* windows = gtk_window_get_toplevels();
    TwDialog* found = nullptr;
    for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
        auto* w = GTK_WINDOW(g_list_model_get_item(windows, i));
        if (TW_IS_DIALOG(w) && gtk_window_get_transient_for(w) == parent) found = TW_DIALOG(w);
        g_object_unref(w);
    }
    return found;
}

TEST(DialogWindow, DestroyingTheParentWhileWaitingEndsEveryWaiter) {
    // The three ways a dialog can be pending when its parent goes: a plain wait, a wait with a
    // busy task, and a message that nobody waits on from outside.
    enum class Wait { Run, RunBusy, Ask };
    for (Wait kind : {Wait::Run, Wait::RunBusy, Wait::Ask}) {
        SCOPED_TRACE(static_cast<int>(kind));
        GtkWindow* parent = GTK_WINDOW(gtk_window_new());
        gtk_window_present(parent);
        Waited w;
        bool stopped = false;
        if (kind == Wait::Ask) {
            // This call gives the test no dialog to hold, which is why the dialog is looked up
            // through its parent below.
            Dialog::ask(parent, "Cannot open", "The folder was removed.");
        } else {
            TwDialog* dialog = Dialog::create(parent, "Connect", "");
            Dialog::of(dialog).add_response("Connect", DialogButtonStyle::Accent);
            Dialog::of(dialog).present();
            if (kind == Wait::RunBusy)
                Dialog::of(dialog).run_busy("Connecting…", {[] {}, [&] { stopped = true; }});
            w.wait(dialog);
        }
        spin();
        TwDialog* dialog = dialog_of(parent);
        ASSERT_NE(dialog, nullptr);
        GWeakRef ref;
        g_weak_ref_init(&ref, dialog);
        // A pending wait must not hold a strong reference to the dialog, or the weak reference
        // checked next would still find it.
        gtk_window_destroy(parent);  // takes the dialog with it
        spin();
        GObject* alive = static_cast<GObject*>(g_weak_ref_get(&ref));
        EXPECT_EQ(alive, nullptr);  // nothing kept the dialog from being freed
        if (alive) g_object_unref(alive);
        g_weak_ref_clear(&ref);
        // A waiter gets exactly one empty answer, neither none nor two. The Ask case has no
        // collector, so there is nothing to compare.
        if (kind != Wait::Ask) { EXPECT_EQ(w.answers, std::vector<Answer>{std::nullopt}); }
        EXPECT_EQ(stopped, kind == Wait::RunBusy);
    }
}

// A button pressed just before the dialog's window closes: the answer is read after the dialog
// is gone, so it comes as no answer, and a caller that closes the dialog on an answer (as
// most do) never reaches for it.
TEST(DialogWindow, AnAnswerReadAfterTheDialogWentIsNoAnswer) {
    GtkWindow* parent = GTK_WINDOW(gtk_window_new());
    gtk_window_present(parent);
    TwDialog* dialog = Dialog::create(parent, "Keyboard shortcuts", "");
    Dialog::of(dialog).add_response("Close", DialogButtonStyle::Bordered);
    Dialog::of(dialog).present();
    std::vector<Answer> answers;
    Dialog::of(dialog).run([&answers, dialog](Answer answer) {
        answers.push_back(answer);
        // The dialog is captured as a plain pointer, so it may be touched only when an answer is
        // present. An empty answer can come after the dialog has been freed.
        if (answer) Dialog::of(dialog).close();
    });
    // The press only queues its answer. Because the parent is destroyed before the main loop runs
    // again, the queued 0 must turn into the empty answer and not be delivered late.
    tw::testing::press(GTK_WIDGET(Dialog::of(dialog).buttons()[0]));
    gtk_window_destroy(parent);  // takes the dialog with it before the answer is read
    spin();
    EXPECT_EQ(answers, std::vector<Answer>{std::nullopt});
}

TEST(DialogWindow, InitialFocusAndEnter) {
    Parent parent;
    {
        TwDialog* dialog = Dialog::create(parent.window, "Rename", "");
        Dialog& d = Dialog::of(dialog);
        d.append_body(gtk_label_new("Name"));
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        GtkWidget* entry = gtk_entry_new();
        gtk_editable_set_text(GTK_EDITABLE(entry), "report.txt");
        gtk_entry_set_activates_default(GTK_ENTRY(entry), true);
        // The entry is the first child of a box, not a direct child of the body, so the search for
        // the initial focus has to look inside containers.
        gtk_box_append(GTK_BOX(box), entry);
        d.append_body(box);
        d.add_cancel_button();
        const unsigned ok = d.add_response("Rename", DialogButtonStyle::Accent);
        d.present();
        wait_until([&] { return gtk_widget_get_mapped(entry); });
        // The focus of a GtkEntry sits on a text widget inside it, so the window's focus widget is
        // normally a descendant of the entry and not the entry itself.
        EXPECT_TRUE(gtk_widget_is_focus(entry) ||
                    gtk_widget_is_ancestor(gtk_window_get_focus(GTK_WINDOW(dialog)), entry));
        int start = 0, end = 0;
        // The whole text is selected, so typing replaces it: "report.txt" has 10 characters, which
        // gives the bounds 0 and 10.
        EXPECT_TRUE(gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), &start, &end));
        EXPECT_EQ(start, 0);
        EXPECT_EQ(end, 10);
        Waited w;
        w.wait(dialog);
        // Enter in the entry: GTK clicks the default button after its short pressed look.
        EXPECT_TRUE(tw::testing::press_detail::click_into(entry));
        EXPECT_TRUE(tw::testing::press_keys("Return"));
        // The default button is activated after a short delay, so the answer is waited for and not
        // read straight after the key press.
        wait_until([&] { return !w.answers.empty(); }, 2000);
        EXPECT_EQ(w.answers, std::vector<Answer>{Answer(ok)});
        d.close();
    }
    {
        // An entry behind another widget of its box is not found: the first button gets it.
        TwDialog* dialog = Dialog::create(parent.window, "Form", "");
        Dialog& d = Dialog::of(dialog);
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_box_append(GTK_BOX(box), gtk_label_new("Port"));
        gtk_box_append(GTK_BOX(box), gtk_entry_new());
        d.append_body(box);
        d.add_cancel_button();
        d.present();
        EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(dialog)), GTK_WIDGET(d.buttons()[0]));
        d.close();
    }
    {
        // No entry, no buttons: the dialog sets no focus target; when the focus is lost, the
        // first Tab moves back into the dialog.
        TwDialog* dialog = Dialog::create(parent.window, "Info", "");
        Dialog& d = Dialog::of(dialog);
        GtkWidget* check = GTK_WIDGET(new_check_button("_Remember"));
        d.append_body(check);
        d.present();
        wait_until([&] { return gtk_widget_get_mapped(check); });
        EXPECT_TRUE(tw::testing::press_detail::click_into(check));
        gtk_window_set_focus(GTK_WINDOW(dialog), nullptr);  // as when the focus widget went away
        EXPECT_TRUE(tw::testing::press_keys("Tab"));
        EXPECT_TRUE(wait_until([&] { return gtk_window_get_focus(GTK_WINDOW(dialog)) != nullptr; }, 2000));
        d.close();
    }
}

TEST(DialogWindow, BodyFitsTheParent) {
    int max_for[2] = {0, 0};
    // Both parents are very low. The limit must come out the same for 100 and 130 and be at least
    // 40, so at such heights it no longer shrinks with the parent.
    const int heights[2] = {100, 130};
    for (int i = 0; i < 2; ++i) {
        Parent parent(heights[i]);
        TwDialog* dialog = Dialog::create(parent.window, "Tall", "");
        Dialog& d = Dialog::of(dialog);
        // Forty rows are far taller than either window, so the scroller's limit really matters for
        // the size of the dialog.
        for (int r = 0; r < 40; ++r) d.append_body(gtk_label_new("row"));
        d.add_response("OK", DialogButtonStyle::Accent);
        d.present();
        wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(dialog)); });
        max_for[i] = gtk_scrolled_window_get_max_content_height(d.frame_state().scroller());
        EXPECT_GE(max_for[i], 40);
        d.close();
    }
    EXPECT_EQ(max_for[0], max_for[1]);
}

TEST(DialogWindow, BodyTabStopFollowsOverflow) {
    Parent parent;
    TwDialog* dialog = Dialog::create(parent.window, "List", "");
    Dialog& d = Dialog::of(dialog);
    d.append_body(gtk_label_new("short"));
    d.add_response("OK", DialogButtonStyle::Accent);
    d.present();
    GtkScrolledWindow* scroller = d.frame_state().scroller();
    wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(scroller)); });
    spin(100);
    // The update is called directly, after the layout has settled, so the result rests on the
    // current sizes and not on when the dialog last ran it.
    update_body_tab_stop(scroller);
    EXPECT_FALSE(gtk_widget_get_focusable(GTK_WIDGET(scroller)));
    EXPECT_FALSE(gtk_widget_get_can_focus(GTK_WIDGET(scroller)));
    // A limit of 60 pixels and thirty more rows force the body to overflow.
    gtk_scrolled_window_set_max_content_height(scroller, 60);
    for (int r = 0; r < 30; ++r) d.append_body(gtk_label_new("more"));
    spin(200);
    update_body_tab_stop(scroller);
    // A body that scrolls has to be reachable with Tab, or keyboard users could not see the rest
    // of it. A body that fits must not be an empty stop on the way to the buttons.
    EXPECT_TRUE(gtk_widget_get_focusable(GTK_WIDGET(scroller)));
    EXPECT_TRUE(gtk_widget_get_can_focus(GTK_WIDGET(scroller)));
    d.close();
}

TEST(DialogBody, BuildersKeepLabelsAndStyles) {
    Parent parent;
    TwDialog* dialog = Dialog::create(parent.window, "New folder", "");
    GtkEntry* entry = dialog_text_entry(dialog, "_Name:", "New folder");
    EXPECT_TRUE(gtk_entry_get_activates_default(entry));
    // The builder puts the label directly before the entry in the body. The mnemonic link checked
    // below is what lets the underlined letter move the focus to the entry.
    GtkWidget* label = gtk_widget_get_prev_sibling(GTK_WIDGET(entry));
    ASSERT_TRUE(GTK_IS_LABEL(label));
    EXPECT_TRUE(gtk_widget_has_css_class(label, "field-label"));
    EXPECT_EQ(gtk_label_get_mnemonic_widget(GTK_LABEL(label)), GTK_WIDGET(entry));
    GtkLabel* note = dialog_message_label(dialog, "A note", "dialog-note");
    // GTK makes a selectable label focusable by default. The note can be selected with the mouse
    // but must not become a Tab stop, so focusable is turned off separately.
    EXPECT_TRUE(gtk_label_get_selectable(note));
    EXPECT_FALSE(gtk_widget_get_focusable(GTK_WIDGET(note)));
    EXPECT_EQ(gtk_label_get_max_width_chars(note), 60);
    // The 300 letters have no space to break at, so the label must also be able to break inside a
    // word to keep the dialog within 600 pixels.
    GtkCheckButton* check = new_check_button(std::string(300, 'w').c_str());
    EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(check), "option-row"));
    Dialog::of(dialog).append_body(GTK_WIDGET(check));
    Dialog::of(dialog).present();
    wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(check)); });
    spin(100);
    EXPECT_LE(gtk_widget_get_width(GTK_WIDGET(dialog)), 600);  // the long label wraps
    Dialog::of(dialog).close();
}

// ---------------- shared window keys ----------------

TEST(WindowKeys, DefaultAcceleratorTable) {
    // The order of the actions and of the keys within an action counts, since both are compared
    // place by place. KP_Insert stands beside KP_0 because the keypad's 0 sends it when Num Lock
    // is off.
    const std::vector<AccelEntry> want{
        {"win.refresh", {"F5", "<Primary>r", "<Primary>F5"}},
        {"win.location", {"<Primary>l", "<Alt>d"}},
        {"win.address-history", {"F4"}},
        {"win.search", {"<Primary>f", "<Primary>e", "F3"}},
        {"win.details-pane", {"<Alt><Shift>p"}},
        {"win.preview-pane", {"<Alt>p"}},
        {"win.full-screen", {"F11"}},
        {"win.settings", {"<Primary>comma"}},
        {"win.open-terminal", {"<Shift>F4", "<Primary><Shift>F4"}},
        {"win.open-terminal-here", {"<Shift><Alt>F4"}},
        {"win.search-tool", {"<Primary><Shift>f"}},
        {"win.help", {"F1"}},
        {"win.keyboard-shortcuts", {"<Primary>question"}},
        {"win.fit-all-columns", {"<Primary>KP_Add"}},
        {"app.quit", {"<Primary>q"}},
        {"win.command-palette", {"<Primary><Shift>p"}},
        {"win.properties", {"<Alt>Return", "<Alt>KP_Enter"}},
        {"win.text-larger", {"<Primary>plus", "<Primary>equal"}},
        {"win.text-smaller", {"<Primary>minus", "<Primary>underscore", "<Primary>KP_Subtract"}},
        {"win.text-reset", {"<Primary>0", "<Primary>KP_0", "<Primary>KP_Insert"}},
        {"win.view::extra-large", {"<Primary><Shift>1"}},
        {"win.view::large", {"<Primary><Shift>2"}},
        {"win.view::medium", {"<Primary><Shift>3"}},
        {"win.view::small", {"<Primary><Shift>4"}},
        {"win.view::compact", {"<Primary><Shift>5"}},
        {"win.view::details", {"<Primary><Shift>6"}},
        {"win.view::tiles", {"<Primary><Shift>7"}},
        {"win.view::content", {"<Primary><Shift>8"}},
    };
    const std::vector<AccelEntry> got = default_accel_table();
    // The sizes must match before the loop starts, because it uses the same index for both tables.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].action, want[i].action);
        EXPECT_EQ(got[i].accels, want[i].accels) << want[i].action;
    }
}

// Held outside the look-up function so that the test can change the user's keys while a dialog is
// open.
std::vector<std::string> g_user_larger{"<Primary>plus", "<Primary>equal"};
// Commands other than text-larger get an empty list, which means no keys at all and not a return
// to the defaults.
std::vector<std::string> user_lookup(std::string_view command) {
    if (command == "text-larger") return g_user_larger;
    return {};
}

TEST(WindowKeys, TextSizeKeysActOnTheOwner) {
    Parent parent;
    int larger = 0;
    GSimpleActionGroup* group = g_simple_action_group_new();
    GSimpleAction* action = g_simple_action_new("text-larger", nullptr);
    // The plus sign turns the lambda into a plain function pointer, which G_CALLBACK needs. Such a
    // lambda can't capture, so the counter travels as the user data.
    g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer p) {
                         ++*static_cast<int*>(p);
                     }),
                     &larger);
    g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(action));
    gtk_widget_insert_action_group(GTK_WIDGET(parent.window), "win", G_ACTION_GROUP(group));
    // The dialog's own "win" group is not consulted.
    TwDialog* dialog = Dialog::create(parent.window, "Dialog", "");
    int own = 0;
    GSimpleActionGroup* own_group = g_simple_action_group_new();
    GSimpleAction* own_action = g_simple_action_new("text-larger", nullptr);
    g_signal_connect(own_action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer p) {
                         ++*static_cast<int*>(p);
                     }),
                     &own);
    g_action_map_add_action(G_ACTION_MAP(own_group), G_ACTION(own_action));
    // Both windows now have an action with the same name, each with its own counter, so the test
    // can tell which of the two a key has reached.
    gtk_widget_insert_action_group(GTK_WIDGET(dialog), "win", G_ACTION_GROUP(own_group));

    GtkShortcutController* keys =
        find_controller(GTK_WIDGET(dialog), GTK_PHASE_CAPTURE, "<Control>plus");
    ASSERT_NE(keys, nullptr);
    // These are the keys of text-larger, text-smaller and text-reset from the default table, in
    // that order: 2 + 3 + 3 = 8 triggers, with Primary printed as Control.
    const std::vector<std::string> defaults{"<Control>plus", "<Control>equal", "<Control>minus",
                                            "<Control>underscore", "<Control>KP_Subtract",
                                            "<Control>0", "<Control>KP_0", "<Control>KP_Insert"};
    EXPECT_EQ(triggers_of(keys), defaults);
    EXPECT_TRUE(run_shortcut(keys, "<Control>plus", GTK_WIDGET(dialog)));
    EXPECT_EQ(larger, 1);
    EXPECT_EQ(own, 0);
    // A key without an action anywhere is still consumed.
    EXPECT_TRUE(run_shortcut(keys, "<Control>minus", GTK_WIDGET(dialog)));

    // The user changes the key while the dialog is open.
    set_accels_lookup(user_lookup);
    // The same controller pointer is used after the refresh, so the shortcuts must be replaced
    // inside it. One key is left of the eight, because the look-up gives the other two commands
    // nothing.
    g_user_larger = {"<Primary><Shift>l"};
    refresh_text_size_shortcuts();
    EXPECT_EQ(triggers_of(keys), std::vector<std::string>{"<Shift><Control>l"});
    EXPECT_TRUE(run_shortcut(keys, "<Shift><Control>l", GTK_WIDGET(dialog)));
    EXPECT_EQ(larger, 2);
    // The look-up is shared by the whole program, so it is reset here to keep later tests on the
    // default keys.
    set_accels_lookup(nullptr);
    refresh_text_size_shortcuts();
    gtk_window_destroy(GTK_WINDOW(dialog));
    // The groups hold their own references to their actions, so the ones from the constructors are
    // dropped here.
    g_object_unref(group);
    g_object_unref(own_group);
    g_object_unref(action);
    g_object_unref(own_action);
}

TEST(WindowKeys, F4OpensASensitiveDropDown) {
    Parent parent;
    TwDialog* dialog = Dialog::create(parent.window, "Type", "");
    const char* items[] = {"SMB", "SFTP", nullptr};
    GtkWidget* drop = gtk_drop_down_new_from_strings(items);
    Dialog::of(dialog).append_body(drop);
    Dialog::of(dialog).present();
    wait_until([&] { return gtk_widget_get_mapped(drop); });
    // The F4 shortcut acts on the drop-down that has the focus, so the focus must be set before
    // the key is tried.
    gtk_widget_grab_focus(drop);
    GtkShortcutController* f4 = find_controller(GTK_WIDGET(dialog), GTK_PHASE_CAPTURE, "F4");
    ASSERT_NE(f4, nullptr);
    gtk_widget_set_sensitive(drop, false);
    EXPECT_FALSE(run_shortcut(f4, "F4", GTK_WIDGET(dialog)));
    gtk_widget_set_sensitive(drop, true);
    // The focus is asked for again because a widget that turns insensitive can't keep it.
    gtk_widget_grab_focus(drop);
    EXPECT_TRUE(run_shortcut(f4, "F4", GTK_WIDGET(dialog)));
    spin(100);
    GtkWidget* popover = nullptr;
    // The list of a GtkDropDown is a popover among its direct children, so its visibility shows
    // whether the key really opened it.
    for (GtkWidget* c = gtk_widget_get_first_child(drop); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
        if (GTK_IS_POPOVER(c)) popover = c;
    }
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(gtk_widget_get_visible(popover));
    Dialog::of(dialog).close();
}

TEST(WindowKeys, OwnerWindows) {
    Parent browser;
    GtkWindow* properties = GTK_WINDOW(gtk_window_new());
    EXPECT_EQ(owner_window_for_actions(properties), nullptr);
    // An ordinary window has no owner until one is set here. A dialog needs no such call, since
    // its transient parent serves as the owner.
    set_owner_window(properties, browser.window);
    EXPECT_EQ(owner_window_for_actions(properties), browser.window);
    TwDialog* dialog = Dialog::create(properties, "Over properties", "");
    // The answer is the window directly below the dialog, not the browser window at the end of the
    // chain.
    EXPECT_EQ(owner_window_for_actions(GTK_WINDOW(dialog)), properties);
    // The dialog goes first. It is destroyed together with its parent, so the opposite order would
    // leave this pointer dangling.
    gtk_window_destroy(GTK_WINDOW(dialog));
    gtk_window_destroy(properties);
}

}  // namespace
}  // namespace tw
