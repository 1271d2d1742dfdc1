#include "tw-core/integration/launch_shortcut.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

namespace tw {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kRecordLimit = 65'536;
constexpr std::string_view kRecordPrefix = "launch-shortcut-";

LaunchShortcutFileError file_error(const fs::path& path, IoError io) { return {path, std::move(io)}; }

LaunchShortcutFileError storage_error(const fs::path& path, const PrivateStorageError& error) {
  if (const auto* system = std::get_if<PrivateStorageError::System>(&error.value)) return file_error(path, system->error);
  return file_error(path, IoError::with_text(IoErrorKind::Other, error.message()));
}

std::optional<ShortcutAction> action_of(const nlohmann::json& value) {
  ShortcutAction action;
  std::string* fields[] = {&action.component, &action.action, &action.component_name, &action.action_name};
  if (value.is_array()) {
    if (value.size() != 4) return std::nullopt;
    for (std::size_t i = 0; i < 4; ++i) {
      if (!value[i].is_string()) return std::nullopt;
      *fields[i] = value[i].get<std::string>();
    }
    return action;
  }
  if (!value.is_object()) return std::nullopt;
  const char* keys[] = {"component", "action", "component_name", "action_name"};
  for (std::size_t i = 0; i < 4; ++i) {
    auto found = value.find(keys[i]);
    if (found == value.end() || !found->is_string()) return std::nullopt;
    *fields[i] = found->get<std::string>();
  }
  return action;
}

bool is_launch_action(const ShortcutAction& action) { return action.action == "NewWindow" || action.action == "_launch"; }

bool same_path(const fs::path& a, const fs::path& b) {
  return a.native() == b.native() || a.lexically_normal() == b.lexically_normal();
}

}  // namespace

std::string launch_shortcut_record_text(const LaunchShortcutRecord& record) {
  nlohmann::ordered_json previous = nlohmann::ordered_json::object();
  previous["component"] = record.previous.component;
  previous["action"] = record.previous.action;
  previous["component_name"] = record.previous.component_name;
  previous["action_name"] = record.previous.action_name;
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object["previous"] = std::move(previous);
  if (record.stranded) object["stranded"] = true;
  return object.dump(2);
}

std::optional<LaunchShortcutRecord> parse_launch_shortcut_record(std::string_view text) {
  // A member given twice makes the file invalid; the parser itself would keep the last one.
  std::vector<std::set<std::string>> seen;
  bool twice = false;
  auto watch = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    if (event == nlohmann::json::parse_event_t::object_start) seen.emplace_back();
    else if (event == nlohmann::json::parse_event_t::object_end && !seen.empty()) seen.pop_back();
    else if (event == nlohmann::json::parse_event_t::key && !seen.empty() &&
             !seen.back().insert(parsed.get<std::string>()).second)
      twice = true;
    return true;
  };
  const nlohmann::json parsed = nlohmann::json::parse(text, watch, false);
  if (parsed.is_discarded() || twice) return std::nullopt;
  LaunchShortcutRecord record;
  const nlohmann::json* previous = nullptr;
  const nlohmann::json* stranded = nullptr;
  if (parsed.is_array()) {
    if (parsed.empty() || parsed.size() > 2) return std::nullopt;
    previous = &parsed[0];
    if (parsed.size() == 2) stranded = &parsed[1];
  } else if (parsed.is_object()) {
    auto found = parsed.find("previous");
    if (found == parsed.end()) return std::nullopt;
    previous = &*found;
    if (auto mark = parsed.find("stranded"); mark != parsed.end()) stranded = &*mark;
  } else {
    return std::nullopt;
  }
  std::optional<ShortcutAction> action = action_of(*previous);
  if (!action) return std::nullopt;
  record.previous = std::move(*action);
  if (stranded != nullptr) {
    if (!stranded->is_boolean()) return std::nullopt;
    record.stranded = stranded->get<bool>();
  }
  return record;
}

fs::path LaunchShortcutRecords::record_path(std::string_view of_component) const {
  return settings / (std::string(kRecordPrefix) + std::string(of_component) + ".json");
}

std::optional<LaunchShortcutRecord> LaunchShortcutRecords::read_record_file(const fs::path& path) {
  auto opened = open_private_file(path, {});
  if (!opened) return std::nullopt;
  auto text = read_private_file(std::move(*opened), path, kRecordLimit);
  if (!text) return std::nullopt;
  return parse_launch_shortcut_record(*text);
}

std::optional<std::pair<LaunchShortcutRecord, bool>> LaunchShortcutRecords::load_record(bool legacy_fallback) const {
  if (auto own = read_record_file(record_path(component))) return std::pair{std::move(*own), false};
  if (!legacy_fallback) return std::nullopt;
  if (auto legacy = read_record_file(legacy_path())) return std::pair{std::move(*legacy), true};
  return std::nullopt;
}

std::expected<void, LaunchShortcutFileError> LaunchShortcutRecords::save_record(const LaunchShortcutRecord& record) const {
  const fs::path path = record_path(component);
  std::error_code made;
  fs::create_directories(settings, made);
  if (made) return std::unexpected(file_error(path, IoError::from_errno(made.value())));
  if (auto written = write_data_file_atomically(path, ".orvalend-", launch_shortcut_record_text(record)); !written)
    return std::unexpected(storage_error(path, written.error()));
  return {};
}

void LaunchShortcutRecords::delete_records(bool also_legacy) const {
  (void)::unlink(record_path(component).c_str());
  if (also_legacy) (void)::unlink(legacy_path().c_str());
}

void LaunchShortcutRecords::mark_stranded(bool legacy_fallback) const {
  auto found = load_record(legacy_fallback);
  if (!found) return;
  found->first.stranded = true;
  (void)save_record(found->first);
}

std::vector<std::pair<fs::path, LaunchShortcutRecord>> LaunchShortcutRecords::other_records() const {
  std::vector<std::pair<fs::path, LaunchShortcutRecord>> found;
  std::error_code failed;
  fs::directory_iterator entries(settings, failed);
  if (failed) return found;
  const fs::path own = record_path(component);
  for (auto entry = entries; entry != fs::directory_iterator(); entry.increment(failed)) {
    if (failed) break;
    const fs::path path = settings / entry->path().filename();
    if (same_path(path, own)) continue;
    const std::string name = entry->path().filename().string();
    if (!g_utf8_validate(name.c_str(), static_cast<gssize>(name.size()), nullptr)) continue;
    if (!name.starts_with(kRecordPrefix) && name != "launch-shortcut.json") continue;
    if (auto record = read_record_file(path)) found.emplace_back(path, std::move(*record));
  }
  return found;
}

std::optional<std::pair<fs::path, LaunchShortcutRecord>> LaunchShortcutRecords::sibling_record_for(
    const ShortcutAction& action) const {
  if (!is_launch_action(action) || action.component == component) return std::nullopt;
  if (action.component != kOwnDesktopComponent && action.component != kNativeDesktopComponent) return std::nullopt;
  const fs::path wanted[] = {record_path(action.component), legacy_path()};
  for (auto& [path, record] : other_records()) {
    if (!same_path(path, wanted[0]) && !same_path(path, wanted[1])) continue;
    if (record.previous.component == component && is_launch_action(record.previous))
      return std::pair{std::move(path), std::move(record)};
  }
  return std::nullopt;
}

std::expected<LaunchShortcutLock, LaunchShortcutFileError> LaunchShortcutRecords::lock_records(
    std::chrono::milliseconds patience) const {
  const fs::path path = settings / "launch-shortcut.lock";
  std::error_code made;
  fs::create_directories(settings, made);
  if (made) return std::unexpected(file_error(path, IoError::from_errno(made.value())));
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return std::unexpected(file_error(path, IoError::last_os_error()));
  // A holder that hangs must not hang every later take-over with it.
  constexpr auto kStep = std::chrono::milliseconds(50);
  for (auto waited = std::chrono::milliseconds(0);; waited += kStep) {
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return LaunchShortcutLock(std::move(fd));
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK || waited >= patience) return std::unexpected(file_error(path, IoError::from_errno(error)));
    std::this_thread::sleep_for(kStep);
  }
}

}  // namespace tw
