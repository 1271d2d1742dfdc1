// What a confirmation in a picker window means: the local paths that answer the request, the
// sentence that refuses it, a folder to go into, or a question before files are replaced.
// Every question to the file system runs off the main thread and is given up after 3 seconds.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tw-app/window/picker/picker_state.hpp"
#include "tw-core/integration/save_check.hpp"

namespace tw {

enum class LocationKind : std::uint8_t { Folder, Other, NotFound, NotAnswering, Unavailable };

struct PickerTake {
  std::vector<std::string> paths;  // empty: nothing to answer
};
struct PickerRefusal {
  std::string text;
};
using PickerVerdict = std::variant<PickerTake, PickerRefusal>;
using VerdictReady = std::function<void(PickerVerdict)>;

inline constexpr unsigned kPickerProbeLimitMs = 3000;

// Whether a GIO error means a place that is off the network rather than missing.
[[nodiscard]] bool unavailable_error(const GError* error);
void probe_location_kind(std::string path, std::function<void(LocationKind)> done,
                         unsigned limit_ms = kPickerProbeLimitMs);
// "access::can-write" of each path; false for any failure or time-out.
void query_paths_writable(std::vector<std::string> paths, std::function<void(bool)> done);
// Runs a blocking check on a worker; NotAnswering when it does not finish in time.
void run_save_check(std::function<SaveCheck()> body, std::function<void(SaveCheck)> done,
                    unsigned limit_ms = kPickerProbeLimitMs);

[[nodiscard]] std::string location_display(BrowserWindow& window, const std::string& path);
[[nodiscard]] std::string unavailable_message(BrowserWindow& window, const std::string& path);
[[nodiscard]] std::string not_answering_message(BrowserWindow& window, const std::string& path);
[[nodiscard]] std::string missing_folder_message(BrowserWindow& window, const std::string& path);
// None for Free, Exists and codes without a sentence.
[[nodiscard]] std::optional<std::string> save_check_message(BrowserWindow& window, SaveCheck code,
                                                            const std::string& folder, const std::string& name);

// The local path of a location: cached, told at once, or probed (and recorded).
void picker_local_path(BrowserWindow& window, const SharedPicker& state, std::string location,
                       std::function<void(std::optional<std::string>)> done);

// The acceptance without an opened item, by the request's kind.
void check_picker_choice(BrowserWindow& window, const SharedPicker& state, VerdictReady done);
// Saving `name` in `folder`; `shown` is the name the sentences give.
void check_save_target(BrowserWindow& window, const SharedPicker& state, std::string folder, std::string name,
                       std::string shown, VerdictReady done);
// Asks before replacing; "Yes" or "Replace" delivers `paths`.
void confirm_picker_replace(BrowserWindow& window, const SharedPicker& state, std::vector<std::string> paths,
                            std::vector<std::string> names);

}  // namespace tw
