#pragma once
// The program's one modal dialog window: it holds one dialog frame and is answered through a
// channel of its own. An answer is a button index, or nothing when the dialog was dismissed.

#include <gtk/gtk.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-app/dialog/frame.hpp"
#include "tw-core/base/gobject.hpp"

G_BEGIN_DECLS
#define TW_TYPE_DIALOG (tw_dialog_get_type())
G_DECLARE_FINAL_TYPE(TwDialog, tw_dialog, TW, DIALOG, GtkWindow)
G_END_DECLS

namespace tw {

using Answer = std::optional<unsigned>;

// Unbounded, never blocks; answers go out in order, each to one waiter. Waiters are woken from
// the main context, never inside the sender's call.
class AnswerChannel {
public:
    void send(Answer answer);
    void receive(std::function<void(Answer)> waiter);
    void close();
    bool closed() const { return closed_; }
    std::size_t pending() const { return queue_.size(); }

private:
    void schedule();
    std::deque<Answer> queue_;
    std::deque<std::function<void(Answer)>> waiters_;
    bool closed_ = false;
    guint idle_ = 0;
    std::weak_ptr<AnswerChannel> self_;
    friend std::shared_ptr<AnswerChannel> make_answer_channel();
};
std::shared_ptr<AnswerChannel> make_answer_channel();

// Work the caller attached to the dialog: cancelled when the user closes the dialog.
struct DialogOperation {
    Ref<GCancellable> cancellable;
    std::shared_ptr<std::atomic<bool>> stop;
};

// The busy task: started from the main context; `stop` is its clean-up when the dialog stops it
// (a task let go of keeps running and is never stopped).
struct BusyTask {
    std::function<void()> start;
    std::function<void()> stop;
};

class Dialog {
public:
    static TwDialog* create(GtkWindow* parent, std::string_view title, std::string_view message);
    static TwDialog* with_title_bar(GtkWindow* parent, std::string_view title,
                                    std::string_view message);
    static TwDialog* new_message_box(GtkWindow* parent, std::string_view title,
                                     std::string_view message, std::string_view icon_code);
    static Dialog& of(TwDialog* dialog);

    void mark_alert();
    void present();
    void present_focusing_default();
    void present_with_focus(GtkWidget* widget);
    void focus_first_control();
    void close();

    GtkButton* push_button(std::string_view label, DialogButtonStyle style);
    unsigned add_response(std::string_view label, DialogButtonStyle style);
    void add_cancel_button();
    void set_button_mnemonic(unsigned index, gunichar letter);

    // Waits for the next answer; on the empty answer the busy task is stopped and the window
    // destroyed before `done` runs.
    void run(std::function<void(Answer)> done);
    void wait_answer(std::function<void(Answer)> done) { run(std::move(done)); }
    // An acknowledged message with OK.
    static void ask(GtkWindow* parent, std::string_view title, std::string_view message);

    void run_busy(std::string_view busy_label, BusyTask task);
    void end_busy_with_error(std::string_view error);
    void set_buttons_sensitive(std::optional<DialogOperation> operation);

    // Body rows.
    void append_body(GtkWidget* widget);
    void add_labelled_field(std::string_view label, GtkWidget* control);
    // A check box under the body's rows.
    GtkCheckButton* add_check_row(std::string_view label, bool active);

    TwDialogFrame* frame() const { return frame_; }
    DialogFrame& frame_state() const { return DialogFrame::of(frame_); }
    const std::vector<GtkButton*>& buttons() const { return buttons_; }
    bool busy() const { return busy_.has_value(); }
    bool has_task() const { return task_.has_value(); }
    bool has_operation() const { return operation_.has_value(); }
    std::shared_ptr<AnswerChannel> channel() const { return channel_; }

    explicit Dialog(TwDialog* owner);
    ~Dialog();

private:
    friend struct DialogAccess;
    void dismiss_parent_popups();
    void stop_task();

    TwDialog* owner_;
    std::shared_ptr<AnswerChannel> channel_;
    TwDialogFrame* frame_ = nullptr;  // template child
    std::vector<GtkButton*> buttons_;
    std::optional<DialogOperation> operation_;
    struct RunningTask {
        guint source = 0;  // the start source while it has not run yet
        std::function<void()> stop;
    };
    std::optional<RunningTask> task_;
    struct BusyRecord {
        GtkButton* button;
        std::string label;
    };
    std::optional<BusyRecord> busy_;
};

// Dismissing the popups of a browser window behind a dialog; set by the browser window.
using DismissPopups = void (*)(GtkWindow* parent);
void set_dismiss_popups(DismissPopups dismiss);

// Fits a scrolling body to the height available to its window.
void fit_dialog_scroller(GtkWindow* window, GtkScrolledWindow* scroller, int available);
// The same over the window's transient parent: its height less 50 px, or 80 px over a parent
// shorter than 131 px; without a shown parent the scroller is not limited.
void fit_scroller_to_parent(GtkWindow* window, GtkScrolledWindow* scroller);
// A body taller than its page takes the keyboard itself; an empty one is no Tab stop.
void update_body_tab_stop(GtkScrolledWindow* scroller);

// Body builders.
GtkLabel* field_label(std::string_view text, GtkWidget* control);
GtkEntry* dialog_text_entry(TwDialog* dialog, std::string_view label, std::string_view text);
GtkLabel* new_wrapping_label(std::string_view text, const char* css_class);
GtkLabel* dialog_message_label(TwDialog* dialog, std::string_view text, const char* css_class);
GtkCheckButton* new_check_button(std::string_view label);
// Unwrapped selectable text that scrolls, at least `min_height` tall.
void append_scrolled_text(Dialog& dialog, const std::string& text, int min_height);

}  // namespace tw
