// A worker's failed item, asked on a page of the job's transfer panel: what went wrong in the
// wording of common file-copy dialogs, the item's card and the locations, and Try Again, Skip,
// Cancel or Continue as administrator. The worker waits on its own thread for the answer.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/transfer_panel/transfer_panel.hpp"
#include "tw-core/transfer/failures.hpp"

namespace tw {

struct JobEntry;

enum class FailureKind : std::uint8_t {
  AccessDenied = 0,
  DeleteAccessDenied = 1,
  DestinationAccessDenied = 2,
  InUse = 3,
  NotFound = 4,
  InsideSource = 5,
  Unexpected = 6,
  WriteProtected = 7,
};

struct FailureTexts {
  std::string title;
  std::string message;
  std::string hint;
};

[[nodiscard]] FailureTexts failure_dialog_texts(FailureKind kind, const ItemFailure& failure, bool is_folder,
                                                std::string_view folder);
// "Error 0x80070005: Access is denied." for a known system sentence at the end of the text,
// else the text itself.
[[nodiscard]] std::string error_code_hint(std::string_view error_text);
[[nodiscard]] bool is_write_protected_text(std::string_view error_text);

// What the page shows, worked out on the worker's thread (it reads the item and the folders).
struct PreparedFailure {
  FailureKind kind = FailureKind::Unexpected;
  FailureTexts texts;
  std::string name;
  bool is_folder = false;
  std::vector<std::string> facts;
  std::vector<std::pair<std::string, std::string>> rows;
  bool for_all = false;
  bool delete_action = false;
  // A notice about an item left to be checked: shown with OK only.
  bool notice = false;
  // Why the location may not be changed as administrator: then nothing is offered to do so.
  std::optional<std::string> admin_refusal;
};

[[nodiscard]] PreparedFailure prepare_failure(const ItemFailure& failure);
[[nodiscard]] FailurePagePrompt failure_page_prompt(const PreparedFailure& prepared);
// The worker's answer byte for the page's answer.
[[nodiscard]] FailureAnswer failure_response(const PreparedFailure& prepared, const FailurePageAnswer& answer);

// The job's workers ask their failed items on the job's panel; with the window or the panel
// gone the answer is Skip.
void install_failure_questions(TwBrowserWindow* window, JobEntry& job);

}  // namespace tw
