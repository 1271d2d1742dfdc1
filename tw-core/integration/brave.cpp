#include "tw-core/integration/brave.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/system_error/io_error.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {
namespace {

BraveError io_error(const std::string& path, int number) {
  return BraveError{BraveError::Kind::Io, path + ": " + system_error_text(IoError::from_errno(number))};
}

std::string lossy(std::string_view bytes) {
  gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string out = valid;
  g_free(valid);
  return out;
}

// The first `limit` characters of UTF-8 text.
std::string first_chars(const std::string& text, std::size_t limit) {
  const char* p = text.c_str();
  for (std::size_t n = 0; n < limit && *p != '\0'; ++n) p = g_utf8_next_char(p);
  return std::string(text.c_str(), static_cast<std::size_t>(p - text.c_str()));
}

std::string text_of(const nlohmann::json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

bool real_folder(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<BraveProfile> read_brave_profile(const std::string& path, std::size_t channel, uid_t uid) {
  const std::string folder = lossy(path.substr(path.rfind('/') + 1));
  auto prefs = read_browser_preferences(path + "/Preferences", uid);
  if (!prefs) return std::nullopt;
  const nlohmann::json& top = prefs->object;
  BraveProfile profile;
  profile.name = folder;
  if (auto p = top.find("profile"); p != top.end()) {
    if (!p->is_object()) return std::nullopt;
    if (auto name = p->find("name"); name != p->end()) profile.name = text_of(*name);
  }
  profile.name = first_chars(profile.name, 160);
  if (auto d = top.find("download"); d != top.end()) {
    if (!d->is_object()) return std::nullopt;
    if (auto dir = d->find("default_directory"); dir != d->end()) profile.download_directory = text_of(*dir);
    if (auto ask = d->find("prompt_for_download"); ask != d->end() && ask->is_boolean())
      profile.prompt_for_download = ask->get<bool>();
  }
  profile.download_directory = first_chars(profile.download_directory, 4096);
  profile.path = path;
  profile.channel = channel;
  profile.id = std::string(kBraveChannels[channel]) + ":" + folder;
  return profile;
}

constexpr std::array<std::string_view, 6> kBraveNames = {"brave",          "brave-browser",         "brave-browser-beta",
                                                         "brave-browser-stable", "brave-browser-nightly",
                                                         "brave_crashpad_handler"};

enum class Look : std::uint8_t { Skip, Running, Fallback };

// What the process's command line says; a process we may not look into is asked by its comm.
Look look_at_cmdline(int process_dir) {
  const int fd = openat(process_dir, "cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? Look::Skip : errno == EACCES ? Look::Fallback : Look::Running;
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      close(fd);
      return error == ESRCH || error == ENOENT ? Look::Skip : error == EACCES ? Look::Fallback : Look::Running;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.find('\0') != std::string::npos) break;
  }
  close(fd);
  const std::string_view first = std::string_view(bytes).substr(0, bytes.find('\0'));
  const std::size_t slash = first.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? first : first.substr(slash + 1);
  return std::ranges::contains(kBraveNames, last) ? Look::Running : Look::Skip;
}

bool comm_says_brave(int process_dir) {
  const int fd = openat(process_dir, "comm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  char buffer[256];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  close(fd);
  if (n < 0) return true;
  gchar* folded = g_utf8_casefold(lossy(std::string_view(buffer, static_cast<std::size_t>(n))).c_str(), -1);
  const bool brave = std::strstr(folded, "brave") != nullptr;
  g_free(folded);
  return brave;
}

}  // namespace

std::string BraveError::message() const {
  switch (kind) {
    case Kind::ApplyUnconfirmed: return translate("Confirm updating the selected Brave profiles.");
    case Kind::RestoreUnconfirmed: return translate("Confirm restoring the previous Brave download directory.");
    case Kind::ProfileSelection: return translate("Select 1–40 distinct Brave profiles.");
    case Kind::InvalidFolder: return translate("Invalid download directory.");
    case Kind::RelativeFolder: return translate("Use an absolute download directory.");
    case Kind::UnusableFolder: return translate("Downloads must be an existing writable local or persistent-mount path.");
    case Kind::NotDedicatedFolder: return translate("Use a persistent, dedicated download directory.");
    case Kind::RunningOnApply:
      return translate(
          "Fully quit Brave, including background processes, then retry. Tidewell will not force it to close.");
    case Kind::RunningOnRestore: return translate("Fully quit Brave before restoring.");
    case Kind::UnsupportedStructure: return translate("Unsupported browser preference structure.");
    case Kind::SymlinkedBackups: return translate("Refusing a symlinked backup directory.");
    case Kind::ChangedBeforeApply: return translate("Brave started or its preferences changed. Close Brave and retry.");
    case Kind::ChangedBeforeRestore: return translate("Browser preferences changed; retry after closing Brave.");
    case Kind::NoUndoRecord: return translate("No previous download setting was recorded for this profile.");
    case Kind::NothingRestorable:
      return translate("Brave settings changed since Tidewell last updated them. Nothing was overwritten.");
    case Kind::Sandboxed:
      return translate(
          "Tidewell runs as a Flatpak and cannot change Brave's settings. Set the download folder in "
          "brave://settings/downloads.");
    case Kind::UnknownProfile:
      return translate(
          "Choose a detected native Brave profile. Custom, Snap and Flatpak profiles require manual browser settings.");
    case Kind::SymlinkedPreferences: return translate("Refusing a symlinked browser preference file.");
    case Kind::UnsupportedFile: return translate("Browser preferences are not a supported private regular file.");
    case Kind::NotAnObject: return translate("Browser preferences are not an object.");
    case Kind::Json:
    case Kind::Io: return detail;
  }
  return detail;
}

bool is_profile_folder_name(std::string_view name) {
  if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) return false;
  if (name == "Default") return true;
  constexpr std::string_view kPrefix = "Profile ";
  if (!name.starts_with(kPrefix) || name.size() == kPrefix.size()) return false;
  return std::ranges::all_of(name.substr(kPrefix.size()), [](char c) { return c >= '0' && c <= '9'; });
}

std::expected<BrowserPreferences, BraveError> read_browser_preferences(const std::string& path, uid_t uid) {
  using K = BraveError::Kind;
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) return std::unexpected(BraveError{K::SymlinkedPreferences, {}});
    return std::unexpected(io_error(path, errno));
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    close(fd);
    return std::unexpected(io_error(path, error));
  }
  // Checked on the descriptor: what was opened is what is read.
  if (!S_ISREG(st.st_mode) || st.st_uid != uid || st.st_size > static_cast<off_t>(kBravePreferencesLimit)) {
    close(fd);
    return std::unexpected(BraveError{K::UnsupportedFile, {}});
  }
  BrowserPreferences out;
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
    out.bytes.append(buffer, static_cast<std::size_t>(n));
    if (out.bytes.size() > kBravePreferencesLimit) {
      close(fd);
      return std::unexpected(BraveError{K::UnsupportedFile, {}});
    }
  }
  close(fd);
  try {
    out.object = nlohmann::json::parse(out.bytes);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(BraveError{K::Json, e.what()});
  }
  if (!out.object.is_object()) return std::unexpected(BraveError{K::NotAnObject, {}});
  return out;
}

std::vector<BraveProfile> list_brave_profiles(const std::string& config_home, uid_t uid) {
  std::vector<BraveProfile> out;
  for (std::size_t channel = 0; channel < std::size(kBraveChannels); ++channel) {
    const std::string folder = config_home + "/BraveSoftware/" + kBraveChannels[channel];
    if (!real_folder(folder)) continue;
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) continue;
    std::vector<std::string> paths;
    while (const dirent* entry = readdir(listing))
      if (is_profile_folder_name(entry->d_name) && real_folder(folder + "/" + entry->d_name))
        paths.push_back(folder + "/" + entry->d_name);
    closedir(listing);
    std::ranges::sort(paths);
    for (const std::string& path : paths)
      if (auto profile = read_brave_profile(path, channel, uid)) out.push_back(std::move(*profile));
  }
  return out;
}

BraveStatus inspect_brave(const std::string& home, const std::string& config_home, const std::string& process_root,
                          uid_t uid, bool in_flatpak) {
  BraveStatus status;
  if (in_flatpak) {
    status.sandboxed = true;
    status.running = true;
    return status;
  }
  status.profiles = list_brave_profiles(config_home, uid);
  status.running = brave_running(process_root, uid);
  struct stat st {};
  if (stat((home + "/.var/app/com.brave.Browser").c_str(), &st) == 0) status.manual.push_back(ManualInstall::Flatpak);
  if (stat((home + "/snap/brave").c_str(), &st) == 0) status.manual.push_back(ManualInstall::Snap);
  return status;
}

std::expected<std::string, BraveError> find_brave_profile(const std::string& config_home, const std::string& id,
                                                          uid_t uid, bool in_flatpak) {
  if (!in_flatpak)
    for (const BraveProfile& profile : list_brave_profiles(config_home, uid))
      if (profile.id == id) return profile.path + "/Preferences";
  return std::unexpected(BraveError{BraveError::Kind::UnknownProfile, {}});
}

bool brave_running(const std::string& root, uid_t uid) {
  DIR* listing = opendir(root.c_str());
  if (listing == nullptr) return true;
  bool running = false;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(listing);
    if (entry == nullptr) {
      running = errno != 0;  // the listing itself failed: doubt
      break;
    }
    const std::string_view name = entry->d_name;
    if (name.empty() || !std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; })) continue;
    struct stat st {};
    Look look = Look::Skip;
    if (fstatat(dirfd(listing), entry->d_name, &st, 0) != 0) {
      if (errno == ENOENT) continue;
      if (errno != EACCES) {
        running = true;
        break;
      }
      look = Look::Fallback;
    } else if (st.st_uid != uid) {
      continue;  // another user's browser is not ours to wait for
    }
    const int process = openat(dirfd(listing), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (process < 0) {
      if (errno == ENOENT) continue;
      running = true;
      break;
    }
    if (look != Look::Fallback) look = look_at_cmdline(process);
    if (look == Look::Fallback) look = comm_says_brave(process) ? Look::Running : Look::Skip;
    close(process);
    if (look == Look::Running) {
      running = true;
      break;
    }
  }
  closedir(listing);
  return running;
}

}  // namespace tw
