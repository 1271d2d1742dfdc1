#include "tw-core/integration/brave_downloads.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>

#include "tw-core/private_storage/private_storage.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using Kind = BraveError::Kind;
using json = nlohmann::json;

BraveError io_error(const std::string& path, int number) {
  return BraveError{Kind::Io, path + ": " + system_error_text(IoError::from_errno(number))};
}

// Every file here, Brave's own included, is replaced in one rename by a synced private sibling.
std::expected<void, BraveError> write_private_file(const std::string& path, std::string_view bytes) {
  auto written = write_data_file_atomically(path, ".orvalend-", bytes);
  if (!written) return std::unexpected(BraveError{Kind::Io, written.error().message()});
  return {};
}

// The bytes of a file as they are now, never through a link and never waiting on a FIFO.
std::expected<std::string, BraveError> read_bytes_again(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(io_error(path, errno));
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      close(fd);
      return std::unexpected(io_error(path, error));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > kBravePreferencesLimit) break;  // differs from what was read in any case
  }
  close(fd);
  return bytes;
}

bool is_link(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Whether the file may still be written over: no Brave started, it is no link, and it holds the
// bytes it held when read.
std::expected<bool, BraveError> preferences_unchanged(const BraveIntegration& brave, const std::string& path,
                                                      const std::string& bytes) {
  if (brave_running(brave.process_root, brave.uid) || is_link(path)) return false;
  auto now = read_bytes_again(path);
  if (!now) return std::unexpected(now.error());
  return *now == bytes;
}

struct Previous {
  bool present = false;
  json value;
};

Previous capture_previous(const json& top, const char* section, const char* key) {
  auto s = top.find(section);
  if (s == top.end() || !s->is_object()) return {};
  auto v = s->find(key);
  if (v == s->end()) return {};
  return {true, *v};
}

void restore_into(json& section, const char* key, const Previous& previous) {
  if (previous.present)
    section[key] = previous.value;
  else
    section.erase(key);
}

std::string previous_json(const Previous& p) {
  return std::string("{\"present\":") + (p.present ? "true" : "false") + ",\"value\":" +
         (p.present ? p.value.dump() : "null") + "}";
}

json& section_of(json& top, const char* name) {
  json& section = top[name];
  if (!section.is_object()) section = json::object();
  return section;
}

struct UndoRecord {
  std::string profile;
  std::vector<std::pair<std::string, Previous>> previous;
  std::string applied;
  std::string backup;
  std::optional<Previous> prompt;
};

// The record's members in their own order, which a sorted object would lose.
std::string undo_record_text(const UndoRecord& r) {
  std::string out = "{\"profile\":" + json(r.profile).dump() + ",\"previous\":{";
  for (std::size_t i = 0; i < r.previous.size(); ++i)
    out += (i ? "," : "") + json(r.previous[i].first).dump() + ":" + previous_json(r.previous[i].second);
  out += "},\"applied\":" + json(r.applied).dump() + ",\"backup\":" + json(r.backup).dump();
  if (r.prompt) out += ",\"prompt_for_download\":" + previous_json(*r.prompt);
  return out + "}";
}

std::expected<Previous, std::string> decode_previous(const json& j) {
  if (!j.is_object()) return std::unexpected("a previous value is not an object");
  auto present = j.find("present");
  auto value = j.find("value");
  if (present == j.end() || !present->is_boolean() || value == j.end())
    return std::unexpected("a previous value lacks present or value");
  return Previous{present->get<bool>(), *value};
}

std::expected<UndoRecord, BraveError> decode_undo_record(const json& j) {
  auto bad = [](std::string why) { return std::unexpected(BraveError{Kind::Json, "undo record: " + std::move(why)}); };
  UndoRecord r;
  for (const char* key : {"profile", "applied", "backup"}) {
    auto v = j.find(key);
    if (v == j.end() || !v->is_string()) return bad(std::string(key) + " is not a string");
  }
  r.profile = j["profile"].get<std::string>();
  r.applied = j["applied"].get<std::string>();
  r.backup = j["backup"].get<std::string>();
  auto previous = j.find("previous");
  if (previous == j.end() || !previous->is_object()) return bad("previous is not an object");
  for (const auto& [name, value] : previous->items()) {
    auto p = decode_previous(value);
    if (!p) return bad(p.error());
    r.previous.emplace_back(name, std::move(*p));
  }
  if (auto prompt = j.find("prompt_for_download"); prompt != j.end()) {
    auto p = decode_previous(*prompt);
    if (!p) return bad(p.error());
    r.prompt = std::move(*p);
  }
  return r;
}

std::expected<std::string, BraveError> serialize_preferences(const json& top) {
  try {
    return top.dump();  // the object keeps its keys in byte order
  } catch (const json::exception& e) {
    return std::unexpected(BraveError{Kind::Json, e.what()});
  }
}

std::string undo_record_path(const BraveIntegration& brave, std::string_view id) {
  return brave.backups + "/" + brave_profile_key(id) + ".json";
}

std::expected<void, BraveError> ensure_backup_folder(const std::string& folder) {
  if (is_link(folder)) return std::unexpected(BraveError{Kind::SymlinkedBackups, {}});
  std::error_code ec;
  const fs::path path(folder);
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected(io_error(path.parent_path().string(), ec.value()));
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(io_error(folder, errno));
  if (is_link(folder)) return std::unexpected(BraveError{Kind::SymlinkedBackups, {}});
  if (chmod(folder.c_str(), 0700) != 0) return std::unexpected(io_error(folder, errno));
  return {};
}

struct SelectedProfile {
  std::string id;
  std::string path;
  BrowserPreferences prefs;
};

std::expected<SelectedProfile, BraveError> load_selected_profile(const std::vector<BraveProfile>& profiles,
                                                                 const std::string& id, uid_t uid) {
  auto found = std::ranges::find(profiles, id, &BraveProfile::id);
  if (found == profiles.end()) return std::unexpected(BraveError{Kind::UnknownProfile, {}});
  SelectedProfile out{id, found->path + "/Preferences", {}};
  auto prefs = read_browser_preferences(out.path, uid);
  if (!prefs) return std::unexpected(prefs.error());
  for (const char* section : {"download", "savefile"})
    if (auto s = prefs->object.find(section); s != prefs->object.end() && !s->is_object())
      return std::unexpected(BraveError{Kind::UnsupportedStructure, {}});
  out.prefs = std::move(*prefs);
  return out;
}

std::expected<void, BraveError> apply_to_profile(const BraveIntegration& brave, SelectedProfile& profile,
                                                 const std::string& folder, bool prompt) {
  json& top = profile.prefs.object;
  UndoRecord record;
  record.profile = profile.id;
  record.previous = {{"download", capture_previous(top, "download", "default_directory")},
                     {"savefile", capture_previous(top, "savefile", "default_directory")}};
  if (prompt) record.prompt = capture_previous(top, "download", "prompt_for_download");
  record.applied = folder;

  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  const long long nanoseconds = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
  record.backup = brave.backups + "/" + brave_profile_key(profile.id) + "-" + std::to_string(nanoseconds) +
                  ".preferences.bak";
  if (auto written = write_private_file(record.backup, profile.prefs.bytes); !written) return written;

  section_of(top, "download")["default_directory"] = folder;
  section_of(top, "savefile")["default_directory"] = folder;
  if (prompt) section_of(top, "download")["prompt_for_download"] = true;

  auto text = serialize_preferences(top);
  if (!text) return std::unexpected(text.error());
  auto unchanged = preferences_unchanged(brave, profile.path, profile.prefs.bytes);
  if (!unchanged) return std::unexpected(unchanged.error());
  if (!*unchanged) return std::unexpected(BraveError{Kind::ChangedBeforeApply, {}});
  // The record goes first, so no change is ever made that cannot be undone.
  const std::string record_path = undo_record_path(brave, profile.id);
  const auto earlier = read_bytes_again(record_path);
  if (auto written = write_private_file(record_path, undo_record_text(record)); !written) return written;
  auto written = write_private_file(profile.path, *text + "\n");
  // The change did not happen: the earlier record still knows the setting before the last one
  // that did, so it is put back rather than lost.
  if (!written && earlier) (void)write_private_file(record_path, *earlier);
  return written;
}

}  // namespace

BraveIntegration user_brave_integration(const std::string& settings_folder, bool in_flatpak) {
  return BraveIntegration{g_get_home_dir(), g_get_user_config_dir(), settings_folder + "/brave-backups", "/proc",
                          in_flatpak, getuid()};
}

std::string brave_profile_key(std::string_view id) {
  gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(id.data()), id.size());
  g_assert(digest != nullptr);  // GLib always supports SHA-256
  std::string key(digest, 24);
  g_free(digest);
  return key;
}

std::expected<std::string, BraveError> check_download_folder(std::string_view folder, const std::string& home) {
  if (folder.find('\0') != std::string_view::npos) return std::unexpected(BraveError{Kind::InvalidFolder, {}});
  if (!folder.starts_with('/')) return std::unexpected(BraveError{Kind::RelativeFolder, {}});
  char* resolved = realpath(std::string(folder).c_str(), nullptr);
  if (resolved == nullptr) return std::unexpected(BraveError{Kind::UnusableFolder, {}});
  const std::string canonical = resolved;
  free(resolved);
  struct stat st {};
  if (stat(canonical.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(canonical.c_str(), W_OK | X_OK) != 0)
    return std::unexpected(BraveError{Kind::UnusableFolder, {}});
  if (!g_utf8_validate(canonical.data(), static_cast<gssize>(canonical.size()), nullptr))
    return std::unexpected(BraveError{Kind::InvalidFolder, {}});
  const bool system = std::ranges::any_of(std::initializer_list<std::string_view>{"/run/", "/proc/", "/sys/", "/dev/"},
                                          [&](std::string_view prefix) { return canonical.starts_with(prefix); });
  std::error_code ec;
  const bool is_home = fs::path(canonical) == fs::path(home).lexically_normal() ||
                       fs::path(canonical) == fs::canonical(home, ec);
  if (system || is_home || canonical == "/") return std::unexpected(BraveError{Kind::NotDedicatedFolder, {}});
  return canonical;
}

std::expected<BraveApplyOutcome, BraveError> apply_brave_downloads(const BraveIntegration& brave,
                                                                   const std::vector<std::string>& ids,
                                                                   std::string_view folder, bool prompt,
                                                                   bool confirmed) {
  if (brave.in_flatpak) return std::unexpected(BraveError{Kind::Sandboxed, {}});
  if (!confirmed) return std::unexpected(BraveError{Kind::ApplyUnconfirmed, {}});
  if (ids.empty() || ids.size() > kBraveProfilesPerApply || std::set(ids.begin(), ids.end()).size() != ids.size())
    return std::unexpected(BraveError{Kind::ProfileSelection, {}});
  auto destination = check_download_folder(folder, brave.home);
  if (!destination) return std::unexpected(destination.error());
  if (brave_running(brave.process_root, brave.uid)) return std::unexpected(BraveError{Kind::RunningOnApply, {}});
  const std::vector<BraveProfile> profiles = list_brave_profiles(brave.config_home, brave.uid);
  std::vector<SelectedProfile> selected;
  for (const std::string& id : ids) {
    auto profile = load_selected_profile(profiles, id, brave.uid);
    if (!profile) return std::unexpected(profile.error());
    selected.push_back(std::move(*profile));
  }
  if (auto ready = ensure_backup_folder(brave.backups); !ready) return std::unexpected(ready.error());

  BraveApplyOutcome outcome;
  outcome.destination = *destination;
  outcome.backups = brave.backups;
  for (SelectedProfile& profile : selected) {
    if (auto done = apply_to_profile(brave, profile, *destination, prompt); done)
      outcome.updated.push_back(profile.id);
    else
      outcome.failures.emplace_back(profile.id, done.error());
  }
  return outcome;
}

std::expected<BraveRestoreOutcome, BraveError> restore_brave_downloads(const BraveIntegration& brave,
                                                                       const std::string& id, bool confirmed) {
  if (brave.in_flatpak) return std::unexpected(BraveError{Kind::Sandboxed, {}});
  if (!confirmed) return std::unexpected(BraveError{Kind::RestoreUnconfirmed, {}});
  if (brave_running(brave.process_root, brave.uid)) return std::unexpected(BraveError{Kind::RunningOnRestore, {}});
  const std::string record_path = undo_record_path(brave, id);
  struct stat st {};
  if (stat(record_path.c_str(), &st) != 0) return std::unexpected(BraveError{Kind::NoUndoRecord, {}});
  auto record_file = read_browser_preferences(record_path, brave.uid);
  if (!record_file) return std::unexpected(record_file.error());
  auto record = decode_undo_record(record_file->object);
  if (!record) return std::unexpected(record.error());
  auto path = find_brave_profile(brave.config_home, id, brave.uid, brave.in_flatpak);
  if (!path) return std::unexpected(path.error());
  auto prefs = read_browser_preferences(*path, brave.uid);
  if (!prefs) return std::unexpected(prefs.error());

  BraveRestoreOutcome outcome;
  json& top = prefs->object;
  for (const auto& [name, previous] : record->previous) {
    if (name != "download" && name != "savefile") continue;
    auto section = top.find(name);
    if (section == top.end() || !section->is_object()) continue;
    auto current = section->find("default_directory");
    // A folder changed in Brave since is the user's newer choice.
    if (current == section->end() || !current->is_string() || current->get<std::string>() != record->applied) continue;
    restore_into(*section, "default_directory", previous);
    outcome.restored.push_back(name);
  }
  if (record->prompt) {
    auto section = top.find("download");
    if (section != top.end() && section->is_object()) {
      auto ask = section->find("prompt_for_download");
      if (ask != section->end() && ask->is_boolean() && ask->get<bool>()) {
        restore_into(*section, "prompt_for_download", *record->prompt);
        outcome.prompt = true;
      }
    }
  }
  if (outcome.restored.empty() && !outcome.prompt) return std::unexpected(BraveError{Kind::NothingRestorable, {}});
  auto text = serialize_preferences(top);
  if (!text) return std::unexpected(text.error());
  auto unchanged = preferences_unchanged(brave, *path, prefs->bytes);
  if (!unchanged) return std::unexpected(unchanged.error());
  if (!*unchanged) return std::unexpected(BraveError{Kind::ChangedBeforeRestore, {}});
  if (auto written = write_private_file(*path, *text); !written) return std::unexpected(written.error());
  // The settings are already back, but a record that stays is a failure of the restore.
  if (unlink(record_path.c_str()) != 0) return std::unexpected(io_error(record_path, errno));
  return outcome;
}

}  // namespace tw
