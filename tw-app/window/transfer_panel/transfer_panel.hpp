// The row of one running file operation: its linked caption, "44% complete" with Pause and
// Cancel, the bar, and details (item, time and items remaining) while the progress window is
// expanded. Questions take the place of the bar. Each browser window keeps one panel for its
// whole life and makes more for concurrent jobs; a panel holds its window weakly.
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tw-core/progress/running_job.hpp"

G_BEGIN_DECLS
#define TW_TYPE_TRANSFER_PANEL (tw_transfer_panel_get_type())
G_DECLARE_FINAL_TYPE(TwTransferPanel, tw_transfer_panel, TW, TRANSFER_PANEL, GtkWidget)
G_END_DECLS

namespace tw {

enum class PanelActionKind : std::uint8_t { Transfer = 0, Archive = 1, Deferred = 2, None = 3 };

using PauseFlag = std::shared_ptr<std::atomic<bool>>;

// One report of a running action, as the progress channel hands it to the panel.
struct ProgressUpdate {
  struct Bytes {
    bool total_known = false;
    std::uint64_t total = 0;
    std::uint64_t done = 0;
    std::uint32_t speed_limit = 0;  // MB/s, 0 for none
    bool verifying = false;
  };
  std::optional<std::pair<std::uint64_t, std::uint64_t>> counts;  // done, total
  std::optional<Bytes> bytes;
  std::string item_text;
  std::optional<std::string> display_name;
  double fraction = 0.0;
  bool fraction_ignored = true;
};

// A failure page: the question in the percent line, the message, the item's card, the
// location rows (shown with the details), and up to three buttons.
struct FailurePagePrompt {
  bool admin = false;
  std::string primary_label;
  std::string question;
  std::string message;
  std::vector<std::pair<std::string, std::string>> details;
  std::optional<std::string> second_label;
  GtkWidget* item_widget = nullptr;  // floating; the page takes it
  bool offer_for_all = false;
  bool offer_cancel = true;
  bool stays_when_cancelled = false;
};

enum class FailureChoice : std::uint8_t { Primary = 0, Second = 1, Cancel = 2 };

struct FailurePageAnswer {
  FailureChoice choice = FailureChoice::Cancel;
  bool for_all = false;
};

class TransferPanel {
 public:
  // A new hidden, idle panel for the window (floating).
  static TwTransferPanel* create(GtkWindow* window);
  // The window, or null once it is gone (a new reference).
  static GtkWindow* window(TwTransferPanel* panel);
  // Whether an action runs in it.
  static bool shows_action(TwTransferPanel* panel);
  // The running action's cancellable (its key), null when idle.
  static GCancellable* action_key(TwTransferPanel* panel);
  static PanelActionKind kind(TwTransferPanel* panel);

  // Starts showing an action; false while the panel already has one.
  static bool start_action(TwTransferPanel* panel, PanelActionKind kind, const std::string& caption,
                           GCancellable* cancellable, PauseFlag paused);
  // The descriptive, linked caption of the action.
  static void register_job(TwTransferPanel* panel, const RunningJob& job);
  static void apply_progress(TwTransferPanel* panel, const ProgressUpdate& update);
  // How many progress reports the panel has applied since it was made.
  static std::uint64_t applied_updates(TwTransferPanel* panel);
  // Moves the fraction forward; never back within one action.
  static void set_fraction(TwTransferPanel* panel, double fraction);
  // "{percent}% complete", or "Cancelling…" once the action is cancelled.
  static std::string percent_text(TwTransferPanel* panel);
  static void update_caption_count(TwTransferPanel* panel, std::uint64_t total);
  // Re-derive the percent line and the graph, the detail lines, and the note from the state.
  static void refresh_percent(TwTransferPanel* panel);
  static void refresh_details(TwTransferPanel* panel);
  static void refresh_note(TwTransferPanel* panel);
  static void toggle_pause(TwTransferPanel* panel);
  static void show_paused(TwTransferPanel* panel, bool paused);
  static void cancel(TwTransferPanel* panel);
  // Ends the action: questions are closed, the panel hides and leaves its progress window.
  static void finish(TwTransferPanel* panel);

  // The question pages: the question text takes the percent line, the bar and details go.
  static void begin_asking(TwTransferPanel* panel, const std::string& text);
  static void end_asking(TwTransferPanel* panel);
  static bool is_asking(TwTransferPanel* panel);
  // Answers every pending question of the panel with its cancel value.
  static void close_questions(TwTransferPanel* panel);
  // Moves the host's focus out of the panel when it is on `widget` or inside it.
  static void release_focus(TwTransferPanel* panel, GtkWidget* widget);
  // Shows the failure page and answers once (Cancel when the action is cancelled or finished).
  static void show_failure(TwTransferPanel* panel, FailurePagePrompt prompt, std::function<void(FailurePageAnswer)> done);
  static GtkWidget* failure_page(TwTransferPanel* panel);
  // The details part of the shown failure page; null without a page or when it has none.
  static GtkWidget* failure_details(TwTransferPanel* panel);
  // The free-space question: its message, the drive's facts, then Try Again (1) or Cancel (0),
  // answered once; a cancelled action answers 0 at once.
  static void show_space_question(TwTransferPanel* panel, const std::string& title, const std::string& message,
                                  const std::vector<std::string>& facts, std::function<void(std::uint8_t)> done);
  // Sends the pending free-space answer once; later calls do nothing.
  static void answer_space_question(TwTransferPanel* panel, std::uint8_t answer);
  // Questions install their one-shot answer here; close_questions sends `cancel_value`.
  static void set_pending_question(TwTransferPanel* panel, std::function<void(std::uint8_t)> reply,
                                   std::uint8_t cancel_value);
  // Sends the pending question's answer once; later calls do nothing.
  static void answer_question(TwTransferPanel* panel, std::uint8_t answer);

  // The folder of the registered job; empty without one.
  static std::string job_source_folder(TwTransferPanel* panel);
  // The file conflict window opened from the panel's question; ending the action closes it.
  static void set_conflict_window(TwTransferPanel* panel, GtkWindow* window);

  static void set_details_shown(TwTransferPanel* panel, bool shown);
  // The per-panel Cancel is shown with several actions, else only while not asking.
  static void update_cancel_button(TwTransferPanel* panel, bool several);

  // The progress window that holds it, or null (borrowed).
  static GtkWindow* host(TwTransferPanel* panel);
  static void set_host(TwTransferPanel* panel, GtkWindow* host);

  // A named child (the names of the panel's layout: "header_label", "percent_label", ...).
  static GtkWidget* child(TwTransferPanel* panel, std::string_view name);
};

}  // namespace tw
