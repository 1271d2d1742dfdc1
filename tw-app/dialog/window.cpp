/*
 * Implements a dialog as a window of its own around a dialog frame, with answers delivered through
 * a queue. Button clicks, a close request and disposal put an Answer into the AnswerChannel: a
 * button's index, or empty for cancelled. An idle callback then hands it to the waiter registered
 * by run(), so callers get it from the main loop and not inside a signal handler. The usual order
 * is create, add body and buttons, present, then run. Busy tasks, height fitting to the parent
 * window, Tab stops and body builders complete it.
 */
#include "tw-app/dialog/window.hpp"

#include <algorithm>
#include <new>

#include "tw-app/dialog/keys.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"
#include "tw-core/i18n/catalogue.hpp"

// frame is filled in by the template and state lives in storage. The state is built by placement
// new in init and destroyed by hand in finalize, so it is still valid throughout dispose.
struct _TwDialog {
    GtkWindow parent_instance;
    TwDialogFrame* frame;
    tw::Dialog* state;
    alignas(tw::Dialog) unsigned char storage[sizeof(tw::Dialog)];
};

G_DEFINE_FINAL_TYPE(TwDialog, tw_dialog, GTK_TYPE_WINDOW)

namespace tw {
// Carries the C virtual functions below over to the private members of Dialog.
struct DialogAccess {
    static void constructed(TwDialog* self);
    static void realize(TwDialog* self);
    static void close_request(TwDialog* self);
    static void dispose(TwDialog* self);
};
}  // namespace tw

static void tw_dialog_dispose(GObject* object) {
    // Goes first, while the template and its frame still exist, so a waiter is sure to get its
    // answer queued.
    tw::DialogAccess::dispose(TW_DIALOG(object));
    // GtkWindow's own dispose would otherwise touch a default widget, a child and a title bar
    // that the template freed.
    gtk_window_set_default_widget(GTK_WINDOW(object), nullptr);
    gtk_window_set_focus(GTK_WINDOW(object), nullptr);
    gtk_window_set_child(GTK_WINDOW(object), nullptr);
    gtk_window_set_titlebar(GTK_WINDOW(object), nullptr);
    gtk_widget_dispose_template(GTK_WIDGET(object), TW_TYPE_DIALOG);
    G_OBJECT_CLASS(tw_dialog_parent_class)->dispose(object);
}

static void tw_dialog_constructed(GObject* object) {
    G_OBJECT_CLASS(tw_dialog_parent_class)->constructed(object);
    tw::DialogAccess::constructed(TW_DIALOG(object));
}

static void tw_dialog_realize(GtkWidget* widget) {
    // Height limits are set before the parent class realizes the window, so they already count
    // when it gets its size.
    tw::DialogAccess::realize(TW_DIALOG(widget));
    GTK_WIDGET_CLASS(tw_dialog_parent_class)->realize(widget);
}

static gboolean tw_dialog_close_request(GtkWindow* window) {
    tw::DialogAccess::close_request(TW_DIALOG(window));
    // The answer is queued by now; the parent class decides whether the window goes on to be
    // destroyed.
    return GTK_WINDOW_CLASS(tw_dialog_parent_class)->close_request(window);
}

static void tw_dialog_finalize(GObject* object) {
    TW_DIALOG(object)->state->~Dialog();
    G_OBJECT_CLASS(tw_dialog_parent_class)->finalize(object);
}

static void tw_dialog_class_init(TwDialogClass* klass) {
    GObjectClass* object_class = G_OBJECT_CLASS(klass);
    GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
    object_class->dispose = tw_dialog_dispose;
    object_class->constructed = tw_dialog_constructed;
    object_class->finalize = tw_dialog_finalize;
    widget_class->realize = tw_dialog_realize;
    GTK_WINDOW_CLASS(klass)->close_request = tw_dialog_close_request;
    // The template names the frame's type as text, so the type has to be registered before any
    // instance is built from it.
    g_type_ensure(TW_TYPE_DIALOG_FRAME);
    gtk_widget_class_set_template_from_resource(widget_class,
                                                "/io/orvalend/Development/ui/dialog.ui");
    gtk_widget_class_bind_template_child(widget_class, TwDialog, frame);
}

static void tw_dialog_init(TwDialog* self) {
    gtk_widget_init_template(GTK_WIDGET(self));
    // A template without the right child stops the program here, before the Dialog constructor
    // copies the pointer.
    if (!TW_IS_DIALOG_FRAME(self->frame)) {
        g_error("TwDialog template child `frame`: expected TwDialogFrame, found %s",
                self->frame != nullptr ? G_OBJECT_TYPE_NAME(self->frame) : "nothing");
    }
    // Must follow gtk_widget_init_template(), because the constructor reads owner->frame.
    self->state = new (self->storage) tw::Dialog(self);
}

namespace tw {

namespace {
// Stays null until set_dismiss_popups() is called; dismiss_parent_popups() then does nothing.
DismissPopups g_dismiss_popups = nullptr;
}

void set_dismiss_popups(DismissPopups dismiss) { g_dismiss_popups = dismiss; }

// ---- answer channel ----

std::shared_ptr<AnswerChannel> make_answer_channel() {
    auto channel = std::make_shared<AnswerChannel>();
    // The channel keeps a weak pointer to itself so that schedule() can hand the idle callback a
    // share in it. A channel built any other way would give the callback a null pointer.
    channel->self_ = channel;
    return channel;
}

// An answer sent while nobody waits stays in the queue for the next receive(). After close() it is
// dropped.
void AnswerChannel::send(Answer answer) {
    if (closed_) return;
    queue_.push_back(answer);
    schedule();
}

// Each waiter serves for one answer; to hear another, the caller must register again.
void AnswerChannel::receive(std::function<void(Answer)> waiter) {
    waiters_.push_back(std::move(waiter));
    schedule();
}

// Answers already queued are still delivered first. Once they run out, present and future waiters
// get an empty answer instead of waiting for ever.
void AnswerChannel::close() {
    closed_ = true;
    schedule();
}

void AnswerChannel::schedule() {
    // One idle callback at a time is enough, and it is needed only when a waiter can be served.
    // With one waiter and the answers 0 and empty queued, the waiter gets 0 and the empty one
    // stays for a later receive().
    if (idle_ != 0 || waiters_.empty() || (queue_.empty() && !closed_)) return;
    // The callback owns a share of the channel, which therefore outlives a dialog freed in the
    // meantime.
    auto* keep = new std::shared_ptr<AnswerChannel>(self_.lock());
    idle_ = g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
            std::shared_ptr<AnswerChannel> channel = *static_cast<std::shared_ptr<AnswerChannel>*>(data);
            // Cleared before any waiter runs, so a send() or receive() made by a waiter can
            // schedule again. If the loop below serves that work first, the extra callback finds
            // nothing to do.
            channel->idle_ = 0;
            while (!channel->waiters_.empty() && (!channel->queue_.empty() || channel->closed_)) {
                // Stays empty when the queue is exhausted and the channel is closed.
                Answer answer;
                if (!channel->queue_.empty()) {
                    answer = channel->queue_.front();
                    channel->queue_.pop_front();
                }
                // Taken out of the queue before the call, because the waiter may itself add
                // another one.
                auto waiter = std::move(channel->waiters_.front());
                channel->waiters_.pop_front();
                waiter(answer);
            }
            return G_SOURCE_REMOVE;
        },
        keep, +[](gpointer data) { delete static_cast<std::shared_ptr<AnswerChannel>*>(data); });
}

// ---- the window ----

Dialog::Dialog(TwDialog* owner)
    : owner_(owner), channel_(make_answer_channel()), frame_(owner->frame) {}

Dialog::~Dialog() {
    if (task_ && task_->source != 0) g_source_remove(task_->source);
}

Dialog& Dialog::of(TwDialog* dialog) {
    if (!TW_IS_DIALOG(dialog)) g_error("Dialog::of needs a TwDialog");
    return *dialog->state;
}

void DialogAccess::constructed(TwDialog* self) {
    GtkWidget* widget = GTK_WIDGET(self);
    translate_template_tree(widget, "dialog.ui");
    gtk_widget_add_controller(widget, escape_shortcut_controller());
    // Connected before the default handler, so Tab stops are brought up to date just before the
    // focus moves: a body that fitted at the last Tab may overflow now.
    g_signal_connect(self, "move-focus", G_CALLBACK(+[](GtkWindow* window, GtkDirectionType dir) {
                         if (dir != GTK_DIR_TAB_FORWARD && dir != GTK_DIR_TAB_BACKWARD) return;
                         // Walk the window's tree for bodies that may take the keyboard.
                         std::vector<GtkWidget*> stack{GTK_WIDGET(window)};
                         while (!stack.empty()) {
                             GtkWidget* w = stack.back();
                             stack.pop_back();
                             if (GTK_IS_SCROLLED_WINDOW(w) &&
                                 gtk_widget_has_css_class(w, "dialog-body-scroller")) {
                                 update_body_tab_stop(GTK_SCROLLED_WINDOW(w));
                             }
                             for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr;
                                  c = gtk_widget_get_next_sibling(c)) {
                                 stack.push_back(c);
                             }
                         }
                     }),
                     nullptr);
    g_signal_connect_after(self, "move-focus", G_CALLBACK(+[](GtkWindow* window, GtkDirectionType dir) {
                               reenter_window_focus(GTK_WIDGET(window), dir);
                           }),
                           nullptr);
    gtk_widget_add_controller(widget, f4_shortcut_controller());
}

void DialogAccess::realize(TwDialog* self) {
    fit_scroller_to_parent(GTK_WINDOW(self), DialogFrame::of(self->frame).scroller());
}

void DialogAccess::close_request(TwDialog* self) {
    Dialog& d = *self->state;
    // Closing the window during an operation cancels it; the record is dropped so that it is not
    // cancelled twice.
    if (d.operation_) {
        g_cancellable_cancel(d.operation_->cancellable.get());
        d.operation_.reset();
    }
    d.stop_task();
    // The channel stays open here; dispose closes it.
    d.channel_->send(std::nullopt);
}

// Safe to repeat: a second run finds no task, and the closed channel drops the answer.
void DialogAccess::dispose(TwDialog* self) {
    if (self->state == nullptr) return;
    // Gone without an answer (say, with its parent): the busy task ends with it.
    self->state->stop_task();
    self->state->channel_->send(std::nullopt);
    self->state->channel_->close();
}

void Dialog::stop_task() {
    if (!task_) return;
    // Moved out first, so a stop callback that comes back into this dialog finds no task to stop
    // again.
    RunningTask task = std::move(*task_);
    task_.reset();
    // A nonzero source means the task has not begun: removing it is enough and stop is not called.
    // Once run_busy()'s callback has set it to 0, the task's own stop function has to end it.
    if (task.source != 0) {
        g_source_remove(task.source);
    } else if (task.stop) {
        task.stop();
    }
}

// The returned dialog is not shown yet and has no buttons. GTK holds a toplevel window until
// gtk_window_destroy(), so the pointer is a borrowed one.
TwDialog* Dialog::create(GtkWindow* parent, std::string_view title, std::string_view message) {
    const std::string t(title);
    auto* dialog = TW_DIALOG(g_object_new(TW_TYPE_DIALOG, "transient-for", parent, "title",
                                          t.c_str(), nullptr));
    install_text_size_shortcuts(GTK_WINDOW(dialog));
    Dialog& d = of(dialog);
    DialogFrame& frame = d.frame_state();
    frame.set_title(title);
    frame.set_message(message);
    // An empty body takes no room; append_body() shows the scroller with the first widget.
    gtk_widget_set_visible(GTK_WIDGET(frame.scroller()), false);
    gtk_accessible_update_relation(GTK_ACCESSIBLE(dialog), GTK_ACCESSIBLE_RELATION_LABELLED_BY,
                                   frame.title_label(), nullptr, -1);
    return dialog;
}

TwDialog* Dialog::with_title_bar(GtkWindow* parent, std::string_view title,
                                 std::string_view message) {
    TwDialog* dialog = create(parent, title, message);
    gtk_widget_add_css_class(GTK_WIDGET(dialog), "titled");
    DialogFrame& frame = of(dialog).frame_state();
    // The title bar shows the title, so the frame's own copy is hidden to avoid showing it twice.
    gtk_widget_set_visible(GTK_WIDGET(frame.title_label()), false);

    GtkWidget* handle = gtk_window_handle_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_add_css_class(box, "tw-titlebar");
    gtk_widget_add_css_class(box, "dialog-titlebar");
    const std::string t(title);
    GtkWidget* label = gtk_label_new(t.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_set_hexpand(label, true);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    // Asking for one character keeps a long title from widening the dialog. The label expands into
    // the room that is left and ellipsizes there.
    gtk_label_set_max_width_chars(GTK_LABEL(label), 1);
    gtk_widget_add_css_class(label, "dialog-window-title");
    gtk_box_append(GTK_BOX(box), label);
    GtkWidget* close = gtk_button_new();
    gtk_button_set_child(GTK_BUTTON(close), icon_image("tw-dismiss-20-symbolic", 12));
    gtk_widget_add_css_class(close, "caption");
    gtk_widget_add_css_class(close, "close");
    gtk_widget_set_focus_on_click(close, false);
    const std::string tip = translate("Close");
    tw::set_tooltip_text(close, tip.c_str());
    // A glyph alone names nothing for assistive technology.
    gtk_accessible_update_property(GTK_ACCESSIBLE(close), GTK_ACCESSIBLE_PROPERTY_LABEL, tip.c_str(), -1);
    // The button lives inside the dialog, so a strong reference from its handler would form a
    // cycle and keep the dialog from being freed.
    GWeakRef* weak = g_new0(GWeakRef, 1);
    g_weak_ref_init(weak, dialog);
    g_signal_connect_data(
        close, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
            auto* window = static_cast<GtkWindow*>(g_weak_ref_get(static_cast<GWeakRef*>(data)));
            if (window == nullptr) {
                g_debug("Failed to upgrade `dialog`");
                return;
            }
            // Goes through the close request, which stops a running task and sends the empty
            // answer, unlike destroying the window directly.
            gtk_window_close(window);
            g_object_unref(window);
        }),
        weak,
        +[](gpointer data, GClosure*) {
            g_weak_ref_clear(static_cast<GWeakRef*>(data));
            g_free(data);
        },
        GConnectFlags(0));
    gtk_box_append(GTK_BOX(box), close);
    gtk_window_handle_set_child(GTK_WINDOW_HANDLE(handle), box);
    gtk_window_set_titlebar(GTK_WINDOW(dialog), handle);
    return dialog;
}

TwDialog* Dialog::new_message_box(GtkWindow* parent, std::string_view title,
                                  std::string_view message, std::string_view icon_code) {
    TwDialog* dialog = create(parent, title, message);
    gtk_widget_add_css_class(GTK_WIDGET(dialog), "message-box");
    // With -1 in both directions the box takes its natural size, whatever default size the
    // template set.
    gtk_window_set_default_size(GTK_WINDOW(dialog), -1, -1);
    of(dialog).frame_state().make_message_box(icon_code);
    return dialog;
}

// Call it before presenting: GTK does not change an accessible role once assistive technology has
// been given the widget.
void Dialog::mark_alert() {
    g_object_set(owner_, "accessible-role", GTK_ACCESSIBLE_ROLE_ALERT_DIALOG, nullptr);
    gtk_accessible_update_relation(GTK_ACCESSIBLE(owner_), GTK_ACCESSIBLE_RELATION_DESCRIBED_BY,
                                   frame_state().message_label(), nullptr, -1);
}

void Dialog::dismiss_parent_popups() {
    GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(owner_));
    if (parent != nullptr && g_dismiss_popups != nullptr) g_dismiss_popups(parent);
}

// Picks the focus in this order: the first entry that is a direct child of the body or the first
// child of a box in it, else the first button, else nothing. Entries nested deeper are not found.
void Dialog::present() {
    GtkEntry* entry = nullptr;
    for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(frame_state().body()));
         child != nullptr && entry == nullptr; child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_ENTRY(child)) {
            entry = GTK_ENTRY(child);
        } else if (GTK_IS_BOX(child)) {
            GtkWidget* first = gtk_widget_get_first_child(child);
            if (first != nullptr && GTK_IS_ENTRY(first)) entry = GTK_ENTRY(first);
        }
    }
    GtkWidget* target = entry != nullptr        ? GTK_WIDGET(entry)
                        : !buttons_.empty()     ? GTK_WIDGET(buttons_.front())
                                                : nullptr;
    // Set before the window appears, so it opens with the right widget focused.
    gtk_window_set_focus(GTK_WINDOW(owner_), target);
    dismiss_parent_popups();
    gtk_window_present(GTK_WINDOW(owner_));
    if (entry != nullptr) {
        gtk_widget_grab_focus(GTK_WIDGET(entry));
        // All text is selected, so typing replaces the suggested value.
        gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
    }
}

// Suits dialogs whose Accent button should have the focus even if there is an entry; without a
// default widget it falls back to present().
void Dialog::present_focusing_default() {
    GtkWidget* target = gtk_window_get_default_widget(GTK_WINDOW(owner_));
    if (target == nullptr) {
        present();
        return;
    }
    present_with_focus(target);
}

void Dialog::present_with_focus(GtkWidget* widget) {
    gtk_window_set_focus(GTK_WINDOW(owner_), widget);
    dismiss_parent_popups();
    gtk_window_present(GTK_WINDOW(owner_));
    gtk_widget_grab_focus(widget);
}

// Goes straight to the first button, past any entry, and leaves the parent's popups alone.
void Dialog::focus_first_control() {
    GtkWidget* first = buttons_.empty() ? nullptr : GTK_WIDGET(buttons_.front());
    gtk_window_set_focus(GTK_WINDOW(owner_), first);
    gtk_window_present(GTK_WINDOW(owner_));
    if (first != nullptr) gtk_widget_grab_focus(first);
}

void Dialog::close() {
    // Done before the destroy below, whose disposal would otherwise reach stop_task() and end the
    // task.
    task_.reset();  // let go: the task keeps running
    // Destroying may drop the last reference and free this object: keep the channel.
    std::shared_ptr<AnswerChannel> channel = channel_;
    gtk_window_destroy(GTK_WINDOW(owner_));
    // The window may outlive its destruction while someone holds it; it answers nothing more.
    channel->send(std::nullopt);
    channel->close();
}

GtkButton* Dialog::push_button(std::string_view label, DialogButtonStyle style) {
    GtkButton* button = frame_state().add_button(label, style);
    gtk_widget_add_css_class(GTK_WIDGET(button), "dialog-button");
    // The position in this list is the button's index, so buttons must not be reordered later.
    buttons_.push_back(button);
    return button;
}

// Returns the index that run() reports for this button. Every button counts, including Cancel: a
// response, then Cancel, then another response give 0, 1 and 2.
unsigned Dialog::add_response(std::string_view label, DialogButtonStyle style) {
    GtkButton* button = push_button(label, style);
    const auto index = static_cast<unsigned>(buttons_.size() - 1);
    // Held weakly, so a button's handler does not keep the channel alive.
    std::weak_ptr<AnswerChannel> sender = channel_;
    connect(button, "clicked", [sender, index](GtkButton*) {
        if (auto channel = sender.lock()) channel->send(index);
    }).release();
    if (style == DialogButtonStyle::Accent) {
        // The default widget is what Enter activates from an entry made by dialog_text_entry(),
        // and what run_busy() disables.
        gtk_window_set_default_widget(GTK_WINDOW(owner_), GTK_WIDGET(button));
    }
    return index;
}

// Takes up an index like the others but sends the empty answer, so callers cannot tell it from
// closing the window.
void Dialog::add_cancel_button() {
    GtkButton* button = push_button(translate("Cancel"), DialogButtonStyle::Bordered);
    std::weak_ptr<AnswerChannel> sender = channel_;
    connect(button, "clicked", [sender](GtkButton*) {
        if (auto channel = sender.lock()) channel->send(std::nullopt);
    }).release();
}

void Dialog::set_button_mnemonic(unsigned index, gunichar letter) {
    if (index >= buttons_.size()) return;
    frame_state().set_button_mnemonic(buttons_[index], letter);
}

// Waiters hold the window weakly: one destroyed with its parent is disposed only once nobody
// holds it, and only its disposal sends the empty answer.
void Dialog::run(std::function<void(Answer)> done) {
    channel_->receive([weak = WeakObject<TwDialog>(owner_), done = std::move(done)](Answer answer) {
        // A dialog destroyed before its answer was read (its window closed at once) went away
        // unanswered: the caller is told so, and never reaches for the dialog that is gone.
        if (answer && !weak.lock()) answer.reset();
        // An empty answer also destroys the dialog. With an index it stays open, so the caller can
        // check the input, show an error and call run() again, or close it.
        if (!answer) {
            if (Ref<TwDialog> dialog = weak.lock()) {
                Dialog& d = of(dialog.get());
                d.stop_task();
                std::shared_ptr<AnswerChannel> channel = d.channel_;
                gtk_window_destroy(GTK_WINDOW(dialog.get()));
                channel->close();
            }
        }
        // Called last: on an empty answer the window is already destroyed when the caller hears of
        // it.
        done(answer);
    });
}

void Dialog::ask(GtkWindow* parent, std::string_view title, std::string_view message) {
    TwDialog* dialog = create(parent, title, message);
    Dialog& d = of(dialog);
    d.add_response(translate("OK"), DialogButtonStyle::Accent);
    d.present();
    // Covers both ways out. After OK the window is still there and is destroyed here; after an
    // empty answer run() has destroyed it, and this finds either nothing or a window someone still
    // holds.
    d.run([weak = WeakObject<TwDialog>(dialog)](Answer) {
        Ref<TwDialog> kept = weak.lock();
        if (!kept) return;
        of(kept.get()).task_.reset();
        gtk_window_destroy(GTK_WINDOW(kept.get()));
    });
}

void Dialog::run_busy(std::string_view busy_label, BusyTask task) {
    frame_state().set_error("");
    if (GtkWidget* def = gtk_window_get_default_widget(GTK_WINDOW(owner_)); def != nullptr &&
                                                                           GTK_IS_BUTTON(def)) {
        GtkButton* button = GTK_BUTTON(def);
        // The label is saved only on the first call. If "Save" became "Saving" and run_busy() is
        // called again before the busy state ended, "Save" remains the one to restore.
        if (!busy_) {
            const char* label = gtk_button_get_label(button);
            busy_ = BusyRecord{button, label != nullptr ? label : ""};
        }
        gtk_widget_set_sensitive(def, false);
        const std::string text(busy_label);
        gtk_button_set_label(button, text.c_str());
    }
    // One task at a time: an earlier one is cancelled or stopped before the new one is recorded.
    stop_task();
    RunningTask running;
    running.stop = std::move(task.stop);
    auto* start = new std::function<void()>(std::move(task.start));
    // A strong reference, held by the idle source, keeps the dialog alive until the task has
    // started. Removing the source releases it as well.
    auto keep = share(owner_);
    struct StartData {
        std::function<void()> start;
        Ref<TwDialog> dialog;
    };
    auto* data = new StartData{std::move(*start), keep};
    delete start;
    running.source = g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer p) -> gboolean {
            auto* d = static_cast<StartData*>(p);
            Dialog& state = of(d->dialog.get());
            // Marks the task as started, so stop_task() will call stop from now on. task_ can be
            // empty here after close(), and the work still starts.
            if (state.task_) state.task_->source = 0;
            if (d->start) d->start();
            return G_SOURCE_REMOVE;
        },
        data, +[](gpointer p) { delete static_cast<StartData*>(p); });
    // Recorded after the source is added, which works because the callback needs the main loop to
    // turn first.
    task_ = std::move(running);
}

void Dialog::end_busy_with_error(std::string_view error) {
    // Dropped without calling stop, because the task has already ended by itself. The button then
    // gets its saved label back and the user can try again.
    task_.reset();
    if (busy_) {
        gtk_button_set_label(busy_->button, busy_->label.c_str());
        gtk_widget_set_sensitive(GTK_WIDGET(busy_->button), true);
        busy_.reset();
    }
    frame_state().set_error(error);
}

// Passing an operation disables every button and keeps its cancellable for the close request;
// passing nothing forgets the operation and enables them again.
void Dialog::set_buttons_sensitive(std::optional<DialogOperation> operation) {
    operation_ = std::move(operation);
    const bool sensitive = !operation_.has_value();
    for (GtkButton* button : buttons_) gtk_widget_set_sensitive(GTK_WIDGET(button), sensitive);
}

void Dialog::append_body(GtkWidget* widget) {
    DialogFrame& frame = frame_state();
    gtk_box_append(frame.body(), widget);
    gtk_widget_set_visible(GTK_WIDGET(frame.scroller()), true);
}

// The label goes in first, so it stands above its control.
void Dialog::add_labelled_field(std::string_view label, GtkWidget* control) {
    append_body(GTK_WIDGET(field_label(label, control)));
    append_body(control);
}

// ---- fitting and Tab stops ----

void fit_scroller_to_parent(GtkWindow* window, GtkScrolledWindow* scroller) {
    GtkWindow* parent = gtk_window_get_transient_for(window);
    const int h = parent != nullptr ? gtk_widget_get_height(GTK_WIDGET(parent)) : 0;
    // Without a parent, or with one that has no height yet, there is nothing to fit to, so the
    // limit is lifted.
    if (parent == nullptr || h < 1) {
        gtk_scrolled_window_set_max_content_height(scroller, -1);
        return;
    }
    // A parent 600 high leaves 550 for the dialog. One of 100 counts as 130 and leaves 80, the
    // least ever passed on.
    fit_dialog_scroller(window, scroller, std::max(std::max(h, 130) - 50, 80));
}

// Finds how tall the rest of the dialog is by pinning the scroller to 40 and measuring the window,
// then gives the scroller what remains. With 550 available and a measured height of 190, the rest
// takes 150 and the limit becomes 550 - 190 + 40 = 400. The limit does not fall below 40, even if
// the dialog then exceeds the available height.
void fit_dialog_scroller(GtkWindow* window, GtkScrolledWindow* scroller, int available) {
    int m = 0, n = 0;
    gtk_widget_measure(GTK_WIDGET(window), GTK_ORIENTATION_HORIZONTAL, -1, &m, &n, nullptr,
                       nullptr);
    int d = 0;
    gtk_window_get_default_size(window, &d, nullptr);
    // Text wraps by width, so the height has to be measured at the width the window will open
    // with: its default width, if set, but no less than its minimum.
    const int width = d < 1 ? n : std::max(d, m);
    const int m0 = gtk_scrolled_window_get_min_content_height(scroller);
    // GTK rejects a minimum above the maximum, so the minimum is unset before each change of the
    // maximum.
    gtk_scrolled_window_set_min_content_height(scroller, -1);
    gtk_scrolled_window_set_max_content_height(scroller, 40);
    gtk_scrolled_window_set_min_content_height(scroller, 40);
    int min_h = 0, e = 0;
    gtk_widget_measure(GTK_WIDGET(window), GTK_ORIENTATION_VERTICAL, width, &min_h, &e, nullptr,
                       nullptr);
    gtk_scrolled_window_set_min_content_height(scroller, -1);
    const int max_h = std::max(40, available - e + 40);
    gtk_scrolled_window_set_max_content_height(scroller, max_h);
    // Restores the caller's minimum, cut to the new limit; an unset minimum of -1 stays unset.
    gtk_scrolled_window_set_min_content_height(scroller, std::min(max_h, m0));
}

namespace {

// True if the widget or something below it can take the focus. A hidden, insensitive or
// non-focusing container rules out its whole subtree, so its children are not searched.
bool counts_as_tab_stop(GtkWidget* widget) {
    if (!gtk_widget_get_visible(widget) || !gtk_widget_is_sensitive(widget) ||
        !gtk_widget_get_can_focus(widget)) {
        return false;
    }
    if (gtk_widget_get_focusable(widget)) return true;
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr;
         c = gtk_widget_get_next_sibling(c)) {
        if (counts_as_tab_stop(c)) return true;
    }
    return false;
}

}  // namespace

void update_body_tab_stop(GtkScrolledWindow* scroller) {
    GtkAdjustment* adj = gtk_scrolled_window_get_vadjustment(scroller);
    // The half pixel absorbs fractions in the adjustment, which would otherwise make a body that
    // fits look scrollable.
    const bool overflows =
        gtk_adjustment_get_upper(adj) - gtk_adjustment_get_page_size(adj) > 0.5;
    gtk_widget_set_focusable(GTK_WIDGET(scroller), overflows);
    if (overflows) {
        gtk_widget_add_css_class(GTK_WIDGET(scroller), "keyboard-on-itself");
    } else {
        gtk_widget_remove_css_class(GTK_WIDGET(scroller), "keyboard-on-itself");
    }
    GtkWidget* child = gtk_scrolled_window_get_child(scroller);
    // Three outcomes: an overflowing body is a Tab stop itself, so the keyboard can scroll it; a
    // fitting one only lets the focus through to its controls; a fitting one without controls is
    // skipped.
    gtk_widget_set_can_focus(GTK_WIDGET(scroller),
                             overflows || (child != nullptr && counts_as_tab_stop(child)));
}

// ---- body builders ----

GtkLabel* field_label(std::string_view text, GtkWidget* control) {
    const std::string t(text);
    GtkWidget* label = gtk_label_new(t.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_add_css_class(label, "field-label");
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), control);
    // Lets a screen reader announce the control by this text, which is otherwise linked to it only
    // by position.
    gtk_accessible_update_relation(GTK_ACCESSIBLE(control), GTK_ACCESSIBLE_RELATION_LABELLED_BY,
                                   label, nullptr, -1);
    return GTK_LABEL(label);
}

// Returns a pointer borrowed from the dialog's body, valid while the entry stays there.
GtkEntry* dialog_text_entry(TwDialog* dialog, std::string_view label, std::string_view text) {
    GtkWidget* entry = gtk_entry_new();
    const std::string t(text);
    gtk_editable_set_text(GTK_EDITABLE(entry), t.c_str());
    // Enter in the entry activates the dialog's default button, so it needs a response of Accent
    // style to have an effect.
    gtk_entry_set_activates_default(GTK_ENTRY(entry), true);
    Dialog::of(dialog).add_labelled_field(label, entry);
    return GTK_ENTRY(entry);
}

GtkLabel* new_wrapping_label(std::string_view text, const char* css_class) {
    const std::string t(text);
    GtkWidget* label = gtk_label_new(t.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_wrap(GTK_LABEL(label), true);
    // Breaks inside a word when it has to, so a long path or file name cannot force the dialog
    // wider.
    gtk_label_set_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    if (css_class != nullptr) gtk_widget_add_css_class(label, css_class);
    return GTK_LABEL(label);
}

// The label is shown as it is, underscores included; new_check_button() reads them as access keys
// instead.
GtkCheckButton* Dialog::add_check_row(std::string_view label, bool active) {
    GtkWidget* check = gtk_check_button_new_with_label(std::string(label).c_str());
    gtk_check_button_set_active(GTK_CHECK_BUTTON(check), active);
    gtk_widget_add_css_class(check, "dialog-check");
    append_body(check);
    return GTK_CHECK_BUTTON(check);
}

GtkLabel* dialog_message_label(TwDialog* dialog, std::string_view text, const char* css_class) {
    GtkLabel* label = new_wrapping_label(text, css_class);
    // Caps the natural width, so a long message wraps instead of stretching the dialog.
    gtk_label_set_max_width_chars(label, 60);
    gtk_label_set_selectable(label, true);
    // Must follow set_selectable(), which makes a label focusable. The text can still be selected
    // with the pointer, but it is no Tab stop and does not make the body count as one.
    gtk_widget_set_focusable(GTK_WIDGET(label), false);
    gtk_widget_set_can_focus(GTK_WIDGET(label), false);
    Dialog::of(dialog).append_body(GTK_WIDGET(label));
    return label;
}

namespace {

// GTK gives a plain check button no action that assistive technology can do; a widget action
// is offered to them, so the box gets one that toggles it as a click does.
struct TwOptionCheck {
    GtkCheckButton parent_instance;
};
struct TwOptionCheckClass {
    GtkCheckButtonClass parent_class;
};
G_DEFINE_FINAL_TYPE(TwOptionCheck, tw_option_check, GTK_TYPE_CHECK_BUTTON)

void tw_option_check_class_init(TwOptionCheckClass* klass) {
    gtk_widget_class_install_action(GTK_WIDGET_CLASS(klass), "toggle", nullptr,
                                    +[](GtkWidget* widget, const char*, GVariant*) {
                                        // An insensitive box ignores the action, as it would
                                        // ignore a click.
                                        if (gtk_widget_is_sensitive(widget)) gtk_widget_activate(widget);
                                    });
}

void tw_option_check_init(TwOptionCheck*) {}

}  // namespace

GtkCheckButton* new_check_button(std::string_view label) {
    const std::string t(label);
    GtkWidget* check = GTK_WIDGET(g_object_new(tw_option_check_get_type(), "label", t.c_str(), nullptr));
    gtk_check_button_set_use_underline(GTK_CHECK_BUTTON(check), true);
    gtk_widget_add_css_class(check, "option-row");
    // The check button builds its label itself and offers no getter for it, so the label is found
    // among the children.
    for (GtkWidget* c = gtk_widget_get_first_child(check); c != nullptr;
         c = gtk_widget_get_next_sibling(c)) {
        if (GTK_IS_LABEL(c)) {
            gtk_label_set_wrap(GTK_LABEL(c), true);
            gtk_label_set_wrap_mode(GTK_LABEL(c), PANGO_WRAP_WORD_CHAR);
            // Asks for almost no width and expands instead, so the text wraps to the row's width
            // and does not set it.
            gtk_label_set_max_width_chars(GTK_LABEL(c), 1);
            gtk_widget_set_hexpand(c, true);
            gtk_label_set_xalign(GTK_LABEL(c), 0);
            // The button's own name would keep the access key's underscore, which a reader says aloud.
            if (t.find('_') != std::string::npos)
                gtk_accessible_update_property(GTK_ACCESSIBLE(check), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                               gtk_label_get_text(GTK_LABEL(c)), -1);
        }
    }
    return GTK_CHECK_BUTTON(check);
}

// Shows text with its own line breaks kept: long lines scroll sideways instead of wrapping, inside
// a scroller of at least min_height within the dialog's body. Unlike dialog_message_label(), the
// label keeps its focus, so the text can be selected from the keyboard.
void append_scrolled_text(Dialog& dialog, const std::string& text, int min_height) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_yalign(GTK_LABEL(label), 0);
  gtk_label_set_selectable(GTK_LABEL(label), TRUE);
  gtk_label_set_wrap(GTK_LABEL(label), FALSE);
  gtk_widget_add_css_class(label, "dialog-hint");
  gtk_widget_add_css_class(label, "scrolled-text");
  GtkWidget* scrolled = gtk_scrolled_window_new();
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(scrolled), min_height);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), label);
  dialog.append_body(scrolled);
}

}  // namespace tw
