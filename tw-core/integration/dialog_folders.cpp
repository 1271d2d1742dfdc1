#include "tw-core/integration/dialog_folders.hpp"

#include <glib.h>

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "tw-core/base/json_keys_once.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/network/fuse_paths.hpp"

namespace tw {

namespace {

constexpr std::size_t kKeyLimit = 4096;
constexpr std::uint64_t kFileLimit = 512 * 1024;
constexpr const char* kFileName = "dialog-folders.json";

bool has_control(std::string_view text) {
  const char* end = text.data() + text.size();
  for (const char* at = text.data(); at < end; at = g_utf8_next_char(at)) {
    gunichar c = g_utf8_get_char_validated(at, end - at);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return true;
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
  }
  return false;
}

bool usable_app(std::string_view app) {
  return !app.empty() && app.size() <= kKeyLimit && app.find('/') == std::string_view::npos && !has_control(app);
}

std::string without_trailing_slashes(std::string text) {
  while (text.ends_with('/')) text.pop_back();
  return text;
}

std::optional<std::string> normal_path(const std::string& path) {
  auto normal = normalise_dialog_location(file_uri_or_empty(path));
  if (!normal || normal->empty()) return std::nullopt;
  return normal;
}

// One record of the file, as an object or as an array of the three strings.
std::optional<AppFolders> record_of(const nlohmann::json& value) {
  if (value.is_array()) {
    if (value.size() != 3 || !value[0].is_string() || !value[1].is_string() || !value[2].is_string()) return std::nullopt;
    return AppFolders{value[0], value[1], value[2]};
  }
  if (!value.is_object()) return std::nullopt;
  AppFolders record;
  for (auto [key, field] : {std::pair{"app", &record.app}, std::pair{"initial", &record.initial},
                            std::pair{"last", &record.last}}) {
    auto found = value.find(key);
    if (found == value.end() || !found->is_string()) return std::nullopt;
    *field = found->get<std::string>();
  }
  return record;
}

}  // namespace

std::string file_uri_or_empty(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri == nullptr) return {};
  std::string out = uri;
  g_free(uri);
  return out;
}

namespace {

std::optional<std::string> normalise_dialog_location_once(std::string_view text);

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>()(text); }
};

using NormalForms = std::unordered_map<std::string, std::optional<std::string>, TextHash, std::equal_to<>>;

// The normal forms worked out so far, by the text they came from.
NormalForms& normal_forms() {
  static NormalForms known;
  return known;
}

std::mutex& normal_forms_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

// Every remember reads the file again and normalises each location in it: the answers are kept,
// as they depend on nothing but the text within one process.
std::optional<std::string> normalise_dialog_location(std::string_view text) {
  auto& known = normal_forms();
  {
    std::lock_guard hold(normal_forms_lock());
    if (auto found = known.find(text); found != known.end()) return found->second;
  }
  std::optional<std::string> out = normalise_dialog_location_once(text);
  std::lock_guard hold(normal_forms_lock());
  if (known.size() >= 1024) known.clear();
  known.emplace(std::string(text), out);
  return out;
}

namespace {

// normalise_dialog_location(text) == text, without copying a known answer.
bool is_normal_dialog_location(std::string_view text) {
  {
    std::lock_guard hold(normal_forms_lock());
    if (auto found = normal_forms().find(text); found != normal_forms().end())
      return found->second && *found->second == text;
  }
  const std::optional<std::string> normal = normalise_dialog_location(text);
  return normal && *normal == text;
}

std::optional<std::string> normalise_dialog_location_once(std::string_view text) {
  if (text.empty() || text.size() > kKeyLimit || has_control(text)) return std::nullopt;
  std::size_t mark = text.find("://");
  if (mark == std::string_view::npos || mark == 0) return std::nullopt;
  std::string scheme(text.substr(0, mark));
  for (char& c : scheme) c = g_ascii_tolower(c);
  static const std::set<std::string, std::less<>> accepted = {"file", "smb",  "ftp", "ftps", "sftp",   "dav",
                                                               "davs", "nfs", "mtp", "afc",  "gphoto2"};
  if (!accepted.contains(scheme)) return std::nullopt;
  if (scheme == "file") {
    const std::string whole(text);
    if (gchar* path = g_filename_from_uri(whole.c_str(), nullptr, nullptr)) {
      FuseMapping mapped = dialog_fuse_path_to_uri(path, gvfs_fuse_folder());
      g_free(path);
      if (mapped.kind == FuseMapping::Kind::Uri) return normalise_dialog_location(mapped.uri);
      if (mapped.kind == FuseMapping::Kind::Refused) return std::nullopt;
    }
  }
  std::string_view rest = text.substr(mark + 3);
  std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  // Whoever signed in there, the folder is remembered without them.
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  auto normalised = normalise_location(scheme + "://" + std::string(authority) + std::string(path));
  if (!normalised || normalised->empty()) return std::nullopt;
  return strip_uri_credentials(*normalised);
}

}  // namespace

namespace {

bool uri_has_user(const std::string& text) {
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return false;
  const bool has = g_uri_get_user(uri) != nullptr;
  g_uri_unref(uri);
  return has;
}

}  // namespace

std::optional<std::string> mount_uri_for_location(std::string_view location, const std::vector<std::string>& mount_roots) {
  std::optional<std::string> answer;
  for (const std::string& root : mount_roots) {
    if (!uri_has_user(root)) continue;
    const std::optional<std::string> normal = normalise_dialog_location(root);
    if (!normal) continue;
    const std::string prefix = without_trailing_slashes(*normal);
    if (!location.starts_with(prefix)) continue;
    const std::string_view rest = location.substr(prefix.size());
    if (!rest.empty() && !rest.starts_with('/')) continue;
    std::string result = std::string(without_trailing_slashes(root)) + std::string(rest);
    // Two users' mounts of the same place leave it open which one is meant.
    if (answer && *answer != result) return std::nullopt;
    answer = std::move(result);
  }
  return answer;
}

std::string location_of_local_path(const std::string& uri, const std::string& path) {
  return uri_has_user(uri) ? file_uri_or_empty(path) : uri;
}

namespace {

std::optional<std::string> dialog_folder_bytes(const std::filesystem::path& file) {
  auto opened = open_private_file(file, {});
  if (!opened) return std::nullopt;
  auto text = read_private_file(std::move(*opened), file, kFileLimit);
  if (!text) return std::nullopt;
  return std::move(*text);
}

// The records the file keeps of those it holds, with their folders normalised.
ReadDialogFolders kept_records(std::vector<AppFolders> records) {
  ReadDialogFolders out;
  std::set<std::string, std::less<>> kept;
  for (AppFolders& record : records) {
    std::optional<std::string> last = normalise_dialog_location(record.last);
    std::optional<std::string> initial =
        record.initial.empty() ? std::optional<std::string>("") : normalise_dialog_location(record.initial);
    if (out.apps.size() >= kRememberedDialogApps || !usable_app(record.app) || kept.contains(record.app) || !last ||
        !initial) {
      out.changed = true;
      continue;
    }
    if (*last != record.last || *initial != record.initial) out.changed = true;
    kept.insert(record.app);
    out.apps.push_back({std::move(record.app), std::move(*initial), std::move(*last)});
  }
  return out;
}

std::optional<ReadDialogFolders> parse_dialog_folders(const std::string& text) {
  // A key given twice makes the file unreadable.
  nlohmann::json parsed = parse_json_keys_once(text);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  std::vector<AppFolders> records;
  if (auto apps = parsed.find("apps"); apps != parsed.end()) {
    if (!apps->is_array()) return std::nullopt;
    for (const nlohmann::json& value : *apps) {
      auto record = record_of(value);
      if (!record) return std::nullopt;
      records.push_back(std::move(*record));
    }
  }
  return kept_records(std::move(records));
}

}  // namespace

std::optional<ReadDialogFolders> read_dialog_folders(const std::filesystem::path& file) {
  auto text = dialog_folder_bytes(file);
  if (!text) return std::nullopt;
  return parse_dialog_folders(*text);
}

namespace {

// A string as JSON gives it, with other characters than ASCII written as they are and invalid
// UTF-8 replaced. Printable ASCII without a quote or backslash needs no escaping.
void append_json_string(std::string& out, const std::string& text) {
  const bool plain = std::ranges::all_of(text, [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
  if (plain) {
    out.append(1, '"').append(text).append(1, '"');
    return;
  }
  out += nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The document written straight from the records, laid out as a two-space pretty print: a
// JSON tree of them, built only to be printed, was most of a save's own work.
std::string dialog_folders_document(const std::vector<AppFolders>& records) {
  if (records.empty()) return "{\n  \"apps\": []\n}";
  std::string out = "{\n  \"apps\": [";
  std::size_t size = out.size() + 8;
  for (const AppFolders& record : records) size += 80 + record.app.size() + record.initial.size() + record.last.size();
  out.reserve(size);
  for (const AppFolders& record : records) {
    out += &record == records.data() ? "\n    {\n      \"app\": " : ",\n    {\n      \"app\": ";
    append_json_string(out, record.app);
    out += ",\n      \"initial\": ";
    append_json_string(out, record.initial);
    out += ",\n      \"last\": ";
    append_json_string(out, record.last);
    out += "\n    }";
  }
  out += "\n  ]\n}";
  return out;
}

// Whether reading the records back keeps each one as it is, as kept_records would find,
// without copying them.
bool read_back_unchanged(const std::vector<AppFolders>& records) {
  if (records.size() > kRememberedDialogApps) return false;
  std::unordered_set<std::string_view> seen;
  for (const AppFolders& record : records) {
    if (!usable_app(record.app) || !seen.insert(record.app).second) return false;
    if (!is_normal_dialog_location(record.last)) return false;
    if (!record.initial.empty() && !is_normal_dialog_location(record.initial)) return false;
  }
  return true;
}

// Writers of one process take turns: a write-back of a cleaned list that landed after a
// remember would drop the record it made.
std::mutex& write_turn() {
  static std::mutex lock;
  return lock;
}

}  // namespace

DialogFolders DialogFolders::read(const std::filesystem::path& settings_folder) {
  DialogFolders store{settings_folder / kFileName, {}, {}, {}};
  auto bytes = dialog_folder_bytes(store.path);
  if (!bytes) return store;
  if (auto read = parse_dialog_folders(*bytes)) {
    store.apps = std::move(read->apps);
    if (read->changed) store.cleaned_from = std::move(*bytes);
    else store.written = std::make_shared<const WrittenDialogFolders>(std::move(*bytes), store.apps);
  }
  return store;
}

DialogFolders DialogFolders::load(const std::filesystem::path& settings_folder) {
  DialogFolders store = read(settings_folder);
  (void)store.write_back_cleaned();
  store.cleaned_from.reset();
  return store;
}

PrivateResult<void> DialogFolders::write_back_cleaned() const {
  if (!cleaned_from) return {};
  std::lock_guard turn(write_turn());
  if (dialog_folder_bytes(path) != cleaned_from) return {};
  return save();
}

PrivateResult<void> DialogFolders::save() const {
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  written.reset();
  if (auto made = ensure_private_folder(folder); !made) return made;
  std::string bytes = dialog_folders_document(this->apps);
  // The folder's flush, which only makes the rename survive a crash, is left to the background
  // flusher: a picker's answer waits for this write.
  auto done = write_data_file_atomically(path, ".dialog-folders-", bytes, FolderFlush::Background);
  // Records that read back as they are will not need parsing when these bytes are read again.
  if (done && read_back_unchanged(this->apps))
    written = std::make_shared<const WrittenDialogFolders>(std::move(bytes), this->apps);
  return done;
}

const AppFolders* DialogFolders::find(std::string_view app) const {
  for (const AppFolders& record : apps)
    if (record.app == app) return &record;
  return nullptr;
}

PrivateResult<void> DialogFolders::remember(std::string_view app, const std::optional<std::string>& proposed,
                                            std::string_view chosen) {
  std::optional<std::string> last = normalise_dialog_location(chosen);
  if (!last || app.empty() || app.size() > kKeyLimit) return {};
  std::lock_guard turn(write_turn());
  cleaned_from.reset();
  // Another window may have written since this store was read.
  std::optional<std::vector<AppFolders>> fresh;
  if (auto bytes = dialog_folder_bytes(path)) {
    if (written && written->bytes == *bytes) {
      fresh.emplace(written->apps);
    } else if (auto parsed = parse_dialog_folders(*bytes)) {
      fresh = std::move(parsed->apps);
    }
  }
  apps = fresh ? std::move(*fresh) : std::vector<AppFolders>{};
  std::string initial;
  auto found = std::ranges::find(apps, app, &AppFolders::app);
  if (found != apps.end()) {
    initial = std::move(found->initial);
    apps.erase(found);
  } else if (proposed) {
    initial = normal_path(*proposed).value_or("");
  }
  apps.insert(apps.begin(), AppFolders{std::string(app), std::move(initial), std::move(*last)});
  if (apps.size() > kRememberedDialogApps) apps.resize(kRememberedDialogApps);
  return save();
}

std::vector<StartCandidate> start_folder_candidates(const std::optional<std::string>& start,
                                                    const std::optional<std::string>& proposed,
                                                    const AppFolders* record,
                                                    const std::vector<std::string>& standard) {
  std::vector<StartCandidate> raw;
  if (start) {
    raw.push_back(StartPath{*start});
  } else if (proposed && record != nullptr) {
    // The same proposal as on first use: the application goes back to where it ended.
    auto normal = normal_path(*proposed);
    if (normal && without_trailing_slashes(*normal) == without_trailing_slashes(record->initial))
      raw.push_back(StartLocation{record->last});
  }
  if (proposed) raw.push_back(StartPath{*proposed});
  if (record != nullptr) raw.push_back(StartLocation{record->last});
  for (const std::string& folder : standard) raw.push_back(StartPath{folder});

  std::vector<std::pair<std::string, StartCandidate>> out;
  std::unordered_map<std::string, std::size_t> at;
  for (StartCandidate& candidate : raw) {
    std::optional<std::string> normal;
    std::string fallback;
    if (const auto* path = std::get_if<StartPath>(&candidate)) {
      normal = normal_path(path->path);
      fallback = "\x01path:" + path->path;
    } else {
      normal = normalise_dialog_location(std::get<StartLocation>(candidate).location);
      fallback = "\x01location:" + std::get<StartLocation>(candidate).location;
    }
    std::string key = without_trailing_slashes(normal ? *normal : fallback);
    auto seen = at.find(key);
    if (seen == at.end()) {
      at.emplace(key, out.size());
      out.emplace_back(std::move(key), std::move(candidate));
    } else if (std::holds_alternative<StartLocation>(out[seen->second].second) &&
               std::holds_alternative<StartPath>(candidate)) {
      // The path form of the same folder wins, in the earlier place.
      out[seen->second].second = std::move(candidate);
    }
  }
  std::vector<StartCandidate> result;
  for (auto& [key, candidate] : out) result.push_back(std::move(candidate));
  return result;
}

}  // namespace tw
