/*
 * Reads and changes desktop launchers and symbolic links on disk. A launcher goes through GLib's
 * key file parser: load_launcher_file gives the parsed form that the kind check, the reader and
 * the writer share, and the writer loads it afresh rather than reusing what was read earlier. New
 * launcher text goes back through replace_contents and a link through retarget_symlink; both
 * prepare a sibling under a temporary name and finish with a rename. apply_shortcut_changes picks
 * between the two by kind. The writers return nothing on success and a message otherwise.
 */
#include "tw-core/integration/shortcut_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gio/gio.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/system_error/io_error.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// 1,048,576 bytes. A file of exactly this size is accepted, one byte more is refused.
constexpr off_t kLauncherLimit = 1 << 20;
constexpr const char* kGroup = "Desktop Entry";

std::string errno_text(int number) { return IoError::from_errno(number).description(); }

const char* target_key(ShortcutKind kind) { return kind == ShortcutKind::Link ? "URL" : "Exec"; }

// A missing key and an empty value both come back as "", so a caller cannot tell them apart.
std::string key_string(GKeyFile* file, const char* key) {
  gchar* value = g_key_file_get_string(file, kGroup, key, nullptr);
  std::string out = value != nullptr ? value : "";
  g_free(value);
  return out;
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && g_ascii_isspace(text.front())) text.remove_prefix(1);
  while (!text.empty() && g_ascii_isspace(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// The new text through a sibling file: written, synced and renamed over the launcher, keeping
// its mode, so that a failed write never leaves half a launcher behind.
std::optional<std::string> replace_contents(const std::string& path, std::string_view text) {
  // Links are resolved first: a rename onto a launcher reached through a link would replace the
  // link and leave the real file as it was.
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return errno_text(errno);
  const fs::path target = real;
  std::free(real);
  // A launcher the user may not write stays as it is, though its folder would allow a rename.
  const int check = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (check < 0) return errno_text(errno);
  struct stat status{};
  const bool stated = ::fstat(check, &status) == 0;
  // Saved before close, which may set errno itself.
  const int stat_error = errno;
  ::close(check);
  if (!stated) return errno_text(stat_error);
  // The sibling sits in the launcher's own folder because rename does not work across file
  // systems. In process 4321, app.desktop gets ".app.desktop.tw-4321".
  const fs::path temporary =
      target.parent_path() / ("." + target.filename().string() + ".tw-" + std::to_string(::getpid()));
  // O_EXCL refuses a name that is already taken, so the save ends with an error instead of
  // overwriting what is there. Mode 0600 holds until fchmod sets the launcher's own mode.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno_text(errno);
  const auto fail = [&](int number) {
    ::unlink(temporary.c_str());
    return errno_text(number);
  };
  // write may take fewer bytes than offered, so each round goes on from what was accepted; an
  // interrupted call is repeated.
  for (std::size_t written = 0; written < text.size();) {
    const ssize_t done = ::write(fd, text.data() + written, text.size() - written);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) {
      const int number = errno;
      ::close(fd);
      return fail(number);
    }
    written += static_cast<std::size_t>(done);
  }
  // The mask drops the file type bits: 0100755 becomes 0755. The sync comes before the rename, so
  // that after a crash the launcher's name does not stand for data that was not yet stored.
  if (::fchmod(fd, status.st_mode & 07777) != 0 || ::fsync(fd) != 0) {
    const int number = errno;
    ::close(fd);
    return fail(number);
  }
  if (::close(fd) != 0) return fail(errno);
  if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(errno);
  return std::nullopt;
}

}  // namespace

std::string could_not_change_text(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  // File names are bytes and need not be UTF-8; invalid parts are replaced so that the message is
  // valid text.
  gchar* shown = g_utf8_make_valid(name.c_str(), static_cast<gssize>(name.size()));
  std::string text = translate_format("{name} could not be changed.", {{"name", shown}});
  g_free(shown);
  return text;
}

GKeyFile* load_launcher_file(const std::string& path) {
  struct stat status{};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;
  // Checked again on the open file: what the name points at may have changed meanwhile.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kLauncherLimit) {
    ::close(fd);
    return nullptr;
  }
  std::string bytes;
  char buffer[16384];
  // The size from fstat is a snapshot, and a growing file can yield more. The loop stops once it
  // is past the limit, at most one buffer over, and the check after it refuses the file.
  while (bytes.size() <= static_cast<std::size_t>(kLauncherLimit)) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  if (bytes.size() > static_cast<std::size_t>(kLauncherLimit)) return nullptr;
  GKeyFile* file = g_key_file_new();
  GBytes* data = g_bytes_new(bytes.data(), bytes.size());
  const gboolean loaded = g_key_file_load_from_bytes(
      file, data, static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS), nullptr);
  g_bytes_unref(data);
  if (!loaded) {
    g_key_file_free(file);
    return nullptr;
  }
  return file;
}

ShortcutKind shortcut_kind(std::string_view uri) {
  GFile* file = g_file_new_for_uri(std::string(uri).c_str());
  gchar* local = g_file_get_path(file);
  g_object_unref(file);
  if (local == nullptr) return ShortcutKind::None;
  const std::string path = local;
  g_free(local);
  struct stat status{};
  // lstat looks at the entry itself, so a broken link still counts as a SymbolicLink, and so does
  // a link that leads to a launcher.
  if (::lstat(path.c_str(), &status) != 0) return ShortcutKind::None;
  if (S_ISLNK(status.st_mode)) return ShortcutKind::SymbolicLink;
  const std::string name = fs::path(path).filename().string();
  const std::size_t dot = name.rfind('.');
  // A file named just ".desktop" has its dot at 0 and is no shortcut. The ending is compared with
  // case: "a.DESKTOP" is None.
  if (dot == std::string::npos || dot == 0 || name == ".." || std::string_view(name).substr(dot + 1) != "desktop")
    return ShortcutKind::None;
  GKeyFile* launcher = load_launcher_file(path);
  if (launcher == nullptr) return ShortcutKind::None;
  gchar* type = g_key_file_get_string(launcher, kGroup, "Type", nullptr);
  ShortcutKind kind = ShortcutKind::None;
  if (type != nullptr && std::string_view(type) == "Application") kind = ShortcutKind::Application;
  if (type != nullptr && std::string_view(type) == "Link") kind = ShortcutKind::Link;
  g_free(type);
  g_key_file_free(launcher);
  return kind;
}

std::optional<LauncherFields> read_launcher_fields(const std::string& path, ShortcutKind kind) {
  GKeyFile* launcher = load_launcher_file(path);
  if (launcher == nullptr) return std::nullopt;
  LauncherFields fields{key_string(launcher, target_key(kind)), key_string(launcher, "Path"),
                        key_string(launcher, "Comment"), std::nullopt};
  g_key_file_free(launcher);
  if (kind == ShortcutKind::Application) {
    gint argc = 0;
    gchar** argv = nullptr;
    // The first word alone is looked up: for "env A=1 app" the program is the path of env. When
    // the line does not parse or nothing is found, program stays absent and the other fields are
    // still returned.
    if (g_shell_parse_argv(fields.target.c_str(), &argc, &argv, nullptr) && argc > 0) {
      if (gchar* found = g_find_program_in_path(argv[0])) {
        fields.program = found;
        g_free(found);
      }
    }
    g_strfreev(argv);
  }
  return fields;
}

std::optional<std::string> write_launcher_fields(const std::string& path, ShortcutKind kind,
                                                 const LauncherChanges& changes) {
  GKeyFile* launcher = load_launcher_file(path);
  if (launcher == nullptr) return could_not_change_text(path);
  const std::pair<const char*, const std::optional<std::string>*> fields[] = {
      {target_key(kind), &changes.target}, {"Path", &changes.start_in}, {"Comment", &changes.comment}};
  for (const auto& [key, change] : fields) {
    if (!*change) continue;
    if ((*change)->empty())
      g_key_file_remove_key(launcher, kGroup, key, nullptr);
    else
      g_key_file_set_string(launcher, kGroup, key, (*change)->c_str());
  }
  gsize length = 0;
  gchar* text = g_key_file_to_data(launcher, &length, nullptr);
  g_key_file_free(launcher);
  auto failure = replace_contents(path, std::string_view(text, length));
  g_free(text);
  return failure;
}

std::optional<std::string> retarget_symlink(const std::string& path, const std::string& target) {
  const fs::path link = path;
  // "app" has no parent path and "/a/b/" no file name; both are refused, as the sibling's name is
  // built from the two parts.
  if (!link.has_filename() || !link.has_parent_path()) return could_not_change_text(path);
  const fs::path temporary =
      link.parent_path() / ("." + link.filename().string() + ".tw-" + std::to_string(::getpid()));
  // The target is stored as text without a check that it exists; a relative one counts from the
  // link's folder.
  if (::symlink(target.c_str(), temporary.c_str()) != 0) return errno_text(errno);
  // One rename replaces the link: there is no moment without it.
  if (::rename(temporary.c_str(), link.c_str()) != 0) {
    const int number = errno;
    ::unlink(temporary.c_str());
    return errno_text(number);
  }
  return std::nullopt;
}

// Launcher fields are compared with the shown text without outer blanks: " firefox %u" against
// "firefox %u" leaves Exec alone. A real change is written as typed, and an emptied target removes
// its key. A symbolic link is retargeted without such a comparison.
std::optional<std::string> apply_shortcut_changes(const ShortcutEdit& edit) {
  if (edit.kind == ShortcutKind::SymbolicLink) return retarget_symlink(edit.path, edit.target);
  const auto changed = [](const std::optional<std::string>& value, const std::string& shown) -> std::optional<std::string> {
    if (!value || trimmed(*value) == trimmed(shown)) return std::nullopt;
    return value;
  };
  LauncherChanges changes;
  if (trimmed(edit.target) != trimmed(edit.shown_target)) changes.target = edit.target;
  changes.start_in = changed(edit.start_in, edit.shown_start_in);
  changes.comment = changed(edit.comment, edit.shown_comment);
  return write_launcher_fields(edit.path, edit.kind, changes);
}

}  // namespace tw
