// The file conflict window: every name conflict of a transfer with both versions side by side;
// the user ticks the versions to keep. It answers once: one decision per conflict, or none.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/window/transfer_panel/conflict_question.hpp"

G_BEGIN_DECLS
#define TW_TYPE_FILE_CONFLICT_WINDOW (tw_file_conflict_window_get_type())
G_DECLARE_FINAL_TYPE(TwFileConflictWindow, tw_file_conflict_window, TW, FILE_CONFLICT_WINDOW, GtkWindow)
G_END_DECLS

namespace tw {

class FileConflictWindow {
 public:
  // Built and presented, transient for `parent`; `answered` gets the one answer.
  static TwFileConflictWindow* build(GtkWindow* parent, TwTransferPanel* panel, const TransferPlan& plan,
                                     const std::string& source_folder, std::function<void(ConflictDecisions)> answered);
  // Sends the answer unless one was sent; true when this call sent it (the caller then closes).
  static bool finish(TwFileConflictWindow* window, ConflictDecisions decisions);
  static std::vector<ConflictAnswer> collect_answers(TwFileConflictWindow* window);

  // For tests and the keyboard: row i's source and destination checks, the column checks, the
  // skip-same check (null without same rows) and Continue.
  static GtkCheckButton* side_check(TwFileConflictWindow* window, std::size_t row, bool destination);
  static GtkImage* side_picture(TwFileConflictWindow* window, std::size_t row, bool destination);
  static GtkCheckButton* column_check(TwFileConflictWindow* window, bool destination);
  static GtkCheckButton* skip_same_check(TwFileConflictWindow* window);
  static GtkWidget* continue_button(TwFileConflictWindow* window);
};

// Whether two sides are the same file by size and time (both known, neither a folder).
[[nodiscard]] bool same_date_and_size(const SideFacts& source, const SideFacts& destination);

// The "Let me decide" chooser of the transfer question: opens the window over the panel's host.
DecideEach file_conflict_chooser();

}  // namespace tw
