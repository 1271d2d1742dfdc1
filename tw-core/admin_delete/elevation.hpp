// Deleting a whole administrator folder: one pkexec start of the companion program, which
// deletes the tree as root and reports line by line.
#pragma once

#include <gio/gio.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/admin_delete/helper_protocol.hpp"
#include "tw-core/gio_node/dir_walk.hpp"
#include "tw-core/gio_node/item_node.hpp"

namespace tw {

using HelperCounts = std::array<std::uint64_t, 3>;
using HelperSink = std::function<void(const HelperEvent&)>;

// The failure lines shown for a deletion that left items: the first few, and how many more.
class ErrorLineCollector : public ErrorLines {
 public:
  void add(const HelperEvent& event);
};

[[nodiscard]] NodeResult<std::string> find_admin_delete_helper();
// The same from a given executable path, and whether running sandboxed.
[[nodiscard]] NodeResult<std::string> find_admin_delete_helper_for(const std::string& executable,
                                                                   bool sandboxed);

[[nodiscard]] NodeResult<HelperCounts> run_admin_delete_helper(const std::string& path,
                                                               ItemIdentity identity,
                                                               GCancellable* cancellable,
                                                               const HelperSink& sink);
// With the companion program already found.
[[nodiscard]] NodeResult<HelperCounts> run_admin_delete_helper_at(const std::string& helper,
                                                                  const std::string& path,
                                                                  ItemIdentity identity,
                                                                  GCancellable* cancellable,
                                                                  const HelperSink& sink);

// A privileged helper run: the program (argv[0], an absolute path unless `search_path`) gets
// "cancel" and a line feed once on its input when `cancellable` is cancelled, and its input is
// closed when it ends; each output line (without its line feed) goes to `on_line` as soon as
// it is read, which returns false to stop reading. With `error_output` the error output is
// collected there on a thread of its own. Gives the wait status, or why the program could not
// be started (`started` false) or waited for.
struct CancelLineFailure {
  bool started = false;
  std::string reason;
};
// With `prompt_limit`, a program that has written no line yet is taken to wait for the
// administrator prompt: the limit passing ends it (pkexec is still the user's process then;
// once the helper runs as the administrator it cannot be signalled). A cancel only writes the
// line, which the helper reads once the prompt is answered.
[[nodiscard]] std::expected<int, CancelLineFailure> run_with_cancel_line(
    const std::vector<std::string>& argv, bool search_path, GCancellable* cancellable,
    const std::function<bool(std::string line)>& on_line, std::string* error_output,
    std::optional<std::chrono::milliseconds> prompt_limit = std::nullopt);

// The helper's side of that run: cancels `cancellable` once "cancel" and a line feed arrive on
// standard input, on a detached thread that lives until the input ends.
void cancel_on_input_line(GCancellable* cancellable);
// Writes one line on standard output at once, for the caller reading line by line.
void write_output_line(std::string_view line);

// The text of a wait status: "exit status: 1", "signal: 9 (Killed)".
[[nodiscard]] std::string wait_status_text(int status);

// The whole administrator folder deletion for an admin: folder of the given identity.
// `run` starts the companion (run_admin_delete_helper outside tests).
using HelperRunner = std::function<NodeResult<HelperCounts>(
    const std::string& path, ItemIdentity identity, GCancellable*, const HelperSink&)>;
[[nodiscard]] NodeResult<void> delete_admin_folder(
    const std::string& uri, ItemIdentity identity, std::optional<ItemIdentity> expected,
    GCancellable* cancellable,
    const std::function<NodeResult<void>(const std::string& uri)>& observer,
    const HelperRunner& run = run_admin_delete_helper);

// Lets GioNode's permanent deletion hand whole admin: folders to delete_admin_folder (the
// program calls this once at start-up; gio_node lies below this module).
void install_admin_folder_deleter();

}  // namespace tw
