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
#include "tw-core/location/titles.hpp"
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

// The free-space question's texts: "There is not enough space on {drive}.", what is needed,
// and the drive's free and total size when both are known.
struct SpaceTexts {
  std::string title;
  std::string message;
  std::vector<std::string> facts;
};
[[nodiscard]] SpaceTexts free_space_texts(std::uint8_t action, std::string_view drive,
                                          std::optional<std::uint64_t> needed,
                                          std::optional<std::pair<std::uint64_t, std::uint64_t>> space);

// What the item card tells of the failed item; unknown facts are left out.
struct FailedItemFacts {
  bool is_folder = false;
  std::string type_label;
  std::optional<std::uint64_t> size;
  std::optional<std::int64_t> modified;  // Unix seconds
  std::optional<std::int64_t> created;
};
[[nodiscard]] std::vector<std::string> entry_facts(const FailedItemFacts& item);
// A picture of known dimensions shows its type, dimensions and size instead.
[[nodiscard]] std::vector<std::string> failure_item_facts(const FailedItemFacts& item,
                                                          std::optional<std::pair<int, int>> dimensions);
// The failed item's card: its icon, its name and one line per fact.
[[nodiscard]] GtkWidget* failed_item_card(std::string_view name, int icon_code, const std::vector<std::string>& facts);
// "Source" and "Destination", when the failure names them, worded with the window's titles.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> failure_location_rows(const Environment& titles,
                                                                                     const ItemFailure& failure);
// The card's icon code for an item that is not a folder, by its kind of file.
[[nodiscard]] int failed_item_icon(std::string_view name, const std::optional<std::string>& content_type);
// "{location} is unavailable. ...", the location's title ending in a separator.
[[nodiscard]] std::string unavailable_location_message(std::string_view location_title);

// Which screen asks about the failure.
enum class FailureScreen : std::uint8_t { Page = 0, FreeSpace = 1, Unavailable = 2 };

// What the page shows, worked out on the worker's thread (it reads the item and the folders).
struct PreparedFailure {
  FailureScreen screen = FailureScreen::Page;
  SpaceTexts space;       // the free-space question
  std::string unavailable;  // the unavailable location's message
  FailureKind kind = FailureKind::Unexpected;
  int icon = 69;
  FailureTexts texts;
  std::string name;
  bool is_folder = false;
  std::vector<std::string> facts;
  std::vector<std::pair<std::string, std::string>> rows;
  bool for_all = false;
  bool delete_action = false;
  // The deletion was to go to the Recycle Bin: going on as administrator deletes for good, so
  // that is asked first. A permanent deletion was confirmed before it started.
  bool recycle_action = false;
  // A notice about an item left to be checked: shown with OK only.
  bool notice = false;
  // Why the location may not be changed as administrator: then nothing is offered to do so.
  std::optional<std::string> admin_refusal;
  // Otherwise the admin:// address that "Continue" signs in to first.
  std::string admin_address;
  // The destination is the user's own read-only folder: told so, and tried again once writable.
  bool own_read_only = false;
};

[[nodiscard]] PreparedFailure prepare_failure(const ItemFailure& failure);
[[nodiscard]] FailurePagePrompt failure_page_prompt(const PreparedFailure& prepared);
// The worker's answer byte for the page's answer.
[[nodiscard]] FailureAnswer failure_response(const PreparedFailure& prepared, const FailurePageAnswer& answer);
// Whether a Delete failure's Continue first asks to delete permanently.
[[nodiscard]] bool confirms_permanent_delete(const PreparedFailure& prepared, const FailurePageAnswer& answer);
// The page asking that before an administrator deletes the item.
[[nodiscard]] FailurePagePrompt permanent_delete_prompt(const PreparedFailure& prepared);

// The job's workers ask their failed items on the job's panel; with the window or the panel
// gone the answer is Skip.
void install_failure_questions(TwBrowserWindow* window, JobEntry& job);

}  // namespace tw
