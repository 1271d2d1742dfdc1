/*
 * Builds the list of actions offered on selected files from service menu files and executable
 * scripts, and decides which of them fit a selection. A scan runs on a task thread: it walks the
 * folders under one shared entry budget, reads each candidate through one checked reader, and
 * turns menus into a record per action and scripts into a single record. The finished list is
 * posted back to the main context that was the caller's thread default. Each id carries a hash of
 * the file's contents, so an id kept from an earlier scan stops matching once the file is edited.
 */
#include "tw-core/service_actions/catalogue.hpp"

#include <openssl/evp.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "tw-core/base/main_context.hpp"
#include "tw-core/service_actions/command_line.hpp"

namespace tw {

namespace {

// The rule both for listing a file and for reading it: a regular file that neither group nor
// others may write, no larger than the limit. Mode 0644 passes, 0664 does not. A symlink examined
// with lstat fails the regular file test.
bool safe_mode(const struct stat& st) {
  return S_ISREG(st.st_mode) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
         static_cast<std::uint64_t>(st.st_size) <= kServiceActionFileLimit;
}

// libcrypto's SHA-256 uses the processor's own instructions: a scan hashes every menu, and
// GLib's portable one took most of the scan's time.
std::string file_id(const std::string& path, const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // g_error aborts the process, so the code below can count on a filled digest and length.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    g_error("libcrypto has no SHA-256");
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = lossy_text(path) + "#";
  // High half of the byte first: 0xa7 becomes "a7", and the 32 bytes give 64 digits.
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(kDigits[digest[i] >> 4]);
    out.push_back(kDigits[digest[i] & 15]);
  }
  return out;
}

// The budget is shared by every walk of one scan, so a crowded folder starves the later ones.
void walk_action_folder(const std::string& folder, int depth, std::size_t& budget, std::vector<std::string>& out) {
  struct stat st {};
  // lstat rather than stat: a folder that is itself a symlink is not entered, which also keeps the
  // recursion out of link loops.
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
  if (dir == nullptr) return;
  while (const char* entry = g_dir_read_name(dir)) {
    if (budget == 0) break;
    // Paid before the name is looked at, so hidden entries and files later turned down use up the
    // budget too.
    --budget;
    if (entry[0] == '.') continue;
    std::string path = folder + "/" + entry;
    struct stat child {};
    if (lstat(path.c_str(), &child) != 0) continue;
    if (S_ISDIR(child.st_mode)) {
      // Depth counts the levels still allowed below this folder; 0 lists its own files and enters
      // no subfolder.
      if (depth > 0) walk_action_folder(path, depth - 1, budget, out);
    } else if (safe_mode(child)) {
      out.push_back(std::move(path));
    }
  }
  g_dir_close(dir);
}

// Splits on semicolons and drops empty pieces: "a;;b;" gives "a" and "b". A missing key gives an
// empty list, the same as an empty value.
std::vector<std::string> split_list(GKeyFile* file, const char* key) {
  std::vector<std::string> out;
  char* value = g_key_file_get_string(file, "Desktop Entry", key, nullptr);
  if (value == nullptr) return out;
  std::string_view rest(value);
  while (!rest.empty()) {
    const auto semi = rest.find(';');
    std::string_view piece = rest.substr(0, semi);
    if (!piece.empty()) out.emplace_back(piece);
    if (semi == std::string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
  g_free(value);
  return out;
}

// GLib returns 0 on failure, so just the error tells a missing or malformed number from a stored
// 0.
std::optional<std::uint64_t> read_u64(GKeyFile* file, const char* key) {
  GError* error = nullptr;
  const guint64 value = g_key_file_get_uint64(file, "Desktop Entry", key, &error);
  if (error != nullptr) {
    g_error_free(error);
    return std::nullopt;
  }
  return value;
}

// A present but empty value comes back as an empty string, not nullopt; callers that care must
// test for both.
std::optional<std::string> read_string(GKeyFile* file, const char* group, const char* key, bool localised) {
  char* value = localised ? g_key_file_get_locale_string(file, group, key, nullptr, nullptr)
                          : g_key_file_get_string(file, group, key, nullptr);
  if (value == nullptr) return std::nullopt;
  std::string out(value);
  g_free(value);
  return out;
}

// Looks at the last path component alone, so a dot in a folder name does not count, and
// "x.desktop.bak" is refused.
bool has_extension_desktop(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  const auto dot = name.rfind('.');
  return dot != std::string_view::npos && name.substr(dot + 1) == "desktop";
}

bool type_matches(std::string_view entry, const std::string& content_type) {
  if (entry == "all/all" || entry == content_type) return true;
  if (entry == "all/allfiles") return content_type != "inode/directory";
  if (entry.ends_with('*')) return content_type.starts_with(entry.substr(0, entry.size() - 1));
  return g_content_type_is_a(content_type.c_str(), std::string(entry).c_str());
}

std::string uri_scheme(const std::string& uri) {
  GFile* file = g_file_new_for_uri(uri.c_str());
  char* scheme = g_file_get_uri_scheme(file);
  g_object_unref(file);
  std::string out = scheme != nullptr ? scheme : "";
  g_free(scheme);
  return out;
}

}  // namespace

std::optional<std::string> read_action_file(const std::string& path) {
  // O_NOFOLLOW makes the open fail on a symlink, and O_NONBLOCK keeps a FIFO of that name from
  // blocking the scan until a writer appears.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> out;
  // Asked of the open descriptor, not the path, so the verdict holds for the very file being read
  // even if the path was replaced after the walk.
  if (fstat(fd, &st) == 0 && safe_mode(st)) {
    // Read one byte past the limit: a file that grew since fstat is refused, not cut.
    std::string bytes(kServiceActionFileLimit + 1, '\0');
    std::size_t got = 0;
    bool failed = false;
    // A read may return fewer bytes than asked for, so this goes on until end of file or a full
    // buffer; an interrupted read is simply repeated.
    while (got < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0) {
        if (errno == EINTR) continue;
        failed = true;
        break;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (!failed && got <= kServiceActionFileLimit) {
      bytes.resize(got);
      out = std::move(bytes);
    }
  }
  close(fd);
  return out;
}

// Gives one record per usable action. An empty result stands for every refusal of the whole file:
// unreadable, not UTF-8, hidden, wrong type, missing program or no MIME types.
std::vector<ServiceAction> parse_service_menu(const std::string& path) {
  std::vector<ServiceAction> out;
  const auto bytes = read_action_file(path);
  if (!bytes || !g_utf8_validate(bytes->data(), static_cast<gssize>(bytes->size()), nullptr)) return out;
  // Hashes the same bytes that are parsed below, so the id cannot describe another state of the
  // file.
  const std::string id = file_id(path, *bytes);
  std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> owned(g_key_file_new(), g_key_file_free);
  GKeyFile* file = owned.get();
  if (!g_key_file_load_from_data(file, bytes->data(), bytes->size(), G_KEY_FILE_NONE, nullptr)) return out;
  constexpr const char* kEntry = "Desktop Entry";

  GError* error = nullptr;
  const bool hidden = g_key_file_get_boolean(file, kEntry, "Hidden", &error);
  // A missing key also sets the error and counts as false. It must be cleared because the same
  // variable is passed again for Terminal, and GLib expects it to be null.
  if (error != nullptr) g_clear_error(&error);
  else if (hidden) return out;
  if (read_string(file, kEntry, "Type", false) != "Service") return out;
  if (auto try_exec = read_string(file, kEntry, "TryExec", false)) {
    char* found = g_find_program_in_path(try_exec->c_str());
    if (found == nullptr) return out;
    g_free(found);
  }
  const bool terminal = g_key_file_get_boolean(file, kEntry, "Terminal", &error);
  if (error != nullptr) g_clear_error(&error);
  else if (terminal) return out;
  if (g_key_file_has_key(file, kEntry, "X-KDE-ShowIfRunning", nullptr)) return out;
  auto mime_types = split_list(file, "MimeType");
  // Menus must name their types: in matches() an empty list means no restriction, which is how
  // scripts use it.
  if (mime_types.empty()) return out;
  auto protocols = split_list(file, "X-KDE-Protocols");
  const std::uint64_t min_urls = read_u64(file, "X-KDE-MinNumberOfUrls").value_or(1);
  std::uint64_t max_urls = read_u64(file, "X-KDE-MaxNumberOfUrls").value_or(256);
  // An explicit 0 is read as no stated maximum and gets the same 256 as a missing key.
  if (max_urls == 0) max_urls = 256;
  const auto submenu = read_string(file, kEntry, "X-KDE-Submenu", true);

  for (const std::string& action : split_list(file, "Actions")) {
    const std::string group = "Desktop Action " + action;
    auto name = read_string(file, group.c_str(), "Name", true);
    auto exec = read_string(file, group.c_str(), "Exec", false);
    // An action that lacks a name or command, or whose command line is refused, is skipped alone;
    // the others in the file still count.
    if (!name || !exec) continue;
    auto arguments = check_exec_line(*exec);
    if (!arguments) continue;
    ServiceAction record;
    record.id = id + ":" + action;
    // With submenu "Compress" and name "As zip" the record is called "Compress / As zip".
    record.name = submenu && !submenu->empty() ? *submenu + " / " + *name : *name;
    record.path = path;
    record.mime_types = mime_types;
    record.protocols = protocols;
    record.exec = std::move(*exec);
    record.min_urls = min_urls;
    record.max_urls = max_urls;
    // A standalone single-item code means the action takes one item at most.
    if (std::ranges::any_of(*arguments, [](const std::string& a) { return a == "%f" || a == "%u"; }))
      record.max_urls = 1;
    out.push_back(std::move(record));
  }
  return out;
}

// Every target must pass, not just one. An empty protocol or type list lets everything through; a
// URI without a scheme yields "" and fails against a list that lacks it.
bool ServiceAction::matches(std::span<const ServiceTarget> targets) const {
  const std::uint64_t n = targets.size();
  if (n < min_urls || n > max_urls) return false;
  for (const ServiceTarget& target : targets) {
    if (!protocols.empty() && std::ranges::find(protocols, uri_scheme(target.uri)) == protocols.end()) return false;
    if (!mime_types.empty() &&
        std::ranges::none_of(mime_types, [&](const std::string& e) { return type_matches(e, target.content_type); }))
      return false;
  }
  return true;
}

// Checks the selection again along with the id, so knowing an id is not enough to get an action.
// The pointer leads into the caller's span and lives only as long as that array; null means no
// match.
const ServiceAction* find_matching_action(std::span<const ServiceAction> actions, std::string_view id,
                                          std::span<const ServiceTarget> targets) {
  for (const ServiceAction& action : actions)
    if (action.id == id && action.matches(targets)) return &action;
  return nullptr;
}

std::vector<ServiceAction> collect_service_actions(std::span<const std::string> data_folders,
                                                   const std::string& scripts_folder) {
  std::vector<ServiceAction> out;
  // Spent in order: menu folders first, scripts with whatever is left.
  std::size_t budget = kServiceScanEntryBudget;
  for (const std::string& folder : data_folders) {
    for (const char* sub : {"/kio/servicemenus", "/kservices5/ServiceMenus"}) {
      std::vector<std::string> files;
      walk_action_folder(folder + sub, 0, budget, files);
      for (const std::string& file : files) {
        if (!has_extension_desktop(file)) continue;
        auto actions = parse_service_menu(file);
        std::ranges::move(actions, std::back_inserter(out));
      }
    }
  }
  std::vector<std::string> scripts;
  walk_action_folder(scripts_folder, kServiceScriptDepth, budget, scripts);
  for (const std::string& script : scripts) {
    struct stat st {};
    // One execute bit of the three is enough. The walk does not test for it, hence the second
    // lstat.
    if (lstat(script.c_str(), &st) != 0 || (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) continue;
    const auto bytes = read_action_file(script);
    if (!bytes) continue;
    ServiceAction record;
    record.id = file_id(script, *bytes);
    // The slash belongs to the prefix, so "tools/a.sh" below the scripts folder is named just
    // that, without a leading slash.
    const std::string prefix = scripts_folder + "/";
    record.name = lossy_text(script.starts_with(prefix) ? std::string_view(script).substr(prefix.size())
                                                     : std::string_view(script));
    record.path = script;
    // Limits scripts to targets with a file URI; their type list stays empty, so any content type
    // fits.
    record.protocols = {"file"};
    out.push_back(std::move(record));
  }
  // Cutting before sorting means that collection order, not the name, decides what is dropped:
  // scripts go first, as they were added last. Equal names then keep their collection order.
  if (out.size() > kServiceActionsKept) out.resize(kServiceActionsKept);
  std::ranges::stable_sort(out, {}, &ServiceAction::name);
  return out;
}

// Returns at once; `done` later receives the list by way of the context taken here, on the calling
// thread.
void scan_service_actions(std::function<void(std::vector<ServiceAction>)> done) {
  struct Scan {
    std::vector<std::string> data_folders;
    std::string scripts_folder;
    std::function<void(std::vector<ServiceAction>)> done;
    GMainContext* context;
    ~Scan() { g_main_context_unref(context); }
  };
  auto* scan = new Scan{{}, {}, std::move(done), g_main_context_ref_thread_default()};
  scan->data_folders.emplace_back(g_get_user_data_dir());
  for (const char* const* dir = g_get_system_data_dirs(); *dir != nullptr; ++dir) scan->data_folders.emplace_back(*dir);
  // Relies on the user data folder having been added first.
  scan->scripts_folder = scan->data_folders.front() + "/nautilus/scripts";
  GTask* task = g_task_new(nullptr, nullptr, nullptr, nullptr);
  // The task owns the scan and deletes it, which also drops the context reference.
  g_task_set_task_data(task, scan, +[](gpointer data) { delete static_cast<Scan*>(data); });
  g_task_run_in_thread(task, +[](GTask*, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<Scan*>(data);
    auto actions = collect_service_actions(job->data_folders, job->scripts_folder);
    // `done` is moved into the posted call because the scan may be deleted before that call runs.
    post_to_context(job->context, [actions = std::move(actions), done = std::move(job->done)]() mutable {
      if (done) done(std::move(actions));
    });
  });
  // The running thread holds its own reference, so the task outlives this one.
  g_object_unref(task);
}

}  // namespace tw
