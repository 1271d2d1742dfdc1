// The service actions installed for the user: KDE service menus (the user's own actions
// among them) and Nautilus scripts, read through guarded, bounded readers.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// One item an action may run on.
struct ServiceTarget {
  std::string uri;
  std::string content_type;
};

struct ServiceAction {
  std::string id;  // file id (path, "#", SHA-256 of the bytes), plus ":" and the action name for a menu
  std::string name;
  std::string path;
  std::vector<std::string> mime_types;  // empty: any content type
  std::vector<std::string> protocols;   // empty: any scheme
  std::optional<std::string> exec;      // absent for a script
  std::uint64_t min_urls = 1;
  std::uint64_t max_urls = 256;

  [[nodiscard]] bool matches(std::span<const ServiceTarget> targets) const;
};

inline constexpr std::size_t kServiceScanEntryBudget = 256;
inline constexpr std::size_t kServiceActionFileLimit = 65536;
inline constexpr std::size_t kServiceActionsKept = 256;
inline constexpr int kServiceScriptDepth = 3;

// A definition or script, only as a regular file not writable by group or others, at most
// the file limit long, never through a symbolic link.
[[nodiscard]] std::optional<std::string> read_action_file(const std::string& path);

// The actions of one service-menu file, in the order of its Actions key.
[[nodiscard]] std::vector<ServiceAction> parse_service_menu(const std::string& path);

// The worker part of a scan: the menus of every data folder, then the scripts.
[[nodiscard]] std::vector<ServiceAction> collect_service_actions(std::span<const std::string> data_folders,
                                                                 const std::string& scripts_folder);

// The first action with the id that accepts the targets and their count; null when the
// definition changed (a new id), went, or no longer fits the selection.
[[nodiscard]] const ServiceAction* find_matching_action(std::span<const ServiceAction> actions, std::string_view id,
                                                        std::span<const ServiceTarget> targets);

// Scans on a worker thread and hands the list to `done` on the calling thread's context.
void scan_service_actions(std::function<void(std::vector<ServiceAction>)> done);

}  // namespace tw
