/*
 * Finds a terminal emulator, builds its command line and starts it in a folder, on the host even
 * when the program runs in a sandbox. detect_terminals gathers the root and the ordered
 * preferences, choose_terminal turns them into an installed program and its kind, and the kind
 * selects a row of kKinds that supplies the flags. Program paths are kept as the host sees them,
 * while file checks go through the root prefix, so the two forms must not be mixed.
 * launch_terminal checks the folder, starts the child and watches it briefly for an early failure.
 * Errors travel as TerminalError and become text in terminal_error_message.
 */
#include "tw-core/integration/terminal.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <gio/gio.h>
#include <glib.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/icon_files/bounded_file.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/integration/host_command.hpp"
#include "tw-core/integration/terminal_icon.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// The leading "/" has to go, since joining an absolute path with fs::path would discard the root.
// "/run/host" and "/usr/bin/kitty" give "/run/host/usr/bin/kitty".
fs::path under_root(std::string_view root, const fs::path& host_path) {
  return fs::path(root) / host_path.relative_path();
}

// Follows the link chain of a host path inside the root (at most 39 links).
std::optional<fs::path> resolve_in_host_root(std::string_view root, fs::path current) {
  // The result is a host path without the root. A path that is missing or cannot be examined
  // counts as no link and is returned as it stands, so callers still have to check the file. A
  // chain that has not ended by the fortieth look, such as a loop, gives nothing.
  for (int links = 0; links < 40; ++links) {
    std::error_code error;
    const fs::path seen = under_root(root, current);
    if (!fs::is_symlink(fs::symlink_status(seen, error))) return current;
    const fs::path target = fs::read_symlink(seen, error);
    if (error) return current;
    if (!current.has_parent_path()) return std::nullopt;
    // ".." stops at the host's "/", as it does on the host: never above the root.
    current = (target.is_absolute() ? target : current.parent_path() / target).lexically_normal();
  }
  return std::nullopt;
}

}  // namespace

// With "/" as the root, under_root leaves an absolute path unchanged, so the same lookup code
// serves both cases.
std::string host_root_prefix(bool sandboxed) { return sandboxed ? "/run/host" : "/"; }

// Takes a bare program name and tries three fixed folders in order, without consulting PATH. A
// name with a slash is refused, as it could lead out of those folders.
std::optional<std::string> find_program(std::string_view root, std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..")
    return std::nullopt;
  for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    const fs::path candidate = fs::path(folder) / name;
    const auto resolved = resolve_in_host_root(root, candidate);
    if (!resolved) continue;
    // The checks run on the resolved file under the root, but the unresolved candidate is
    // returned: with root "/run/host" the answer is "/usr/bin/kitty", the path that holds where
    // the host runs it.
    const fs::path seen = under_root(root, *resolved);
    std::error_code error;
    if (!fs::is_regular_file(fs::status(seen, error))) continue;
    if (::access(seen.c_str(), X_OK) != 0) continue;
    return candidate.string();
  }
  return std::nullopt;
}

namespace {

// How one terminal wants its arguments. They are put together in the order program, before,
// folder, command, followed by the command itself.
struct KindRow {
  std::string_view program;
  std::string_view display;
  std::string_view before;   // arguments right after the program ("" for none)
  std::string_view folder;   // working-folder flag ("" for none)
  std::string_view command;  // what comes before the command ("" for nothing)
};

// The row number is the TerminalKind value, so rows and enumerators must keep the same order. The
// order is also the preference when nothing else names a terminal: GNOME Terminal is tried first.
// xdg-terminal-exec has to stay last, because two loops leave out the final row to skip it.
constexpr std::array<KindRow, 15> kKinds{{
    {"gnome-terminal", "GNOME Terminal", "", "--working-directory=", "--"},
    {"kgx", "Console", "", "--working-directory=", "--"},
    {"ptyxis", "Ptyxis", "--new-window", "--working-directory=", "--"},
    {"xfce4-terminal", "Xfce Terminal", "", "--working-directory=", "-x"},
    {"konsole", "Konsole", "", "--workdir=", "-e"},
    {"kitty", "kitty", "", "--directory=", ""},
    {"ghostty", "Ghostty", "", "--working-directory=", ""},
    {"alacritty", "Alacritty", "", "--working-directory=", "-e"},
    {"wezterm", "WezTerm", "start", "--cwd", "--"},
    {"foot", "foot", "", "--working-directory=", ""},
    {"tilix", "Tilix", "", "--working-directory=", "-e"},
    {"terminator", "Terminator", "--no-dbus", "--working-directory=", "-x"},
    {"xterm", "XTerm", "", "", "-e"},
    {"uxterm", "UXTerm", "", "", "-e"},
    {"xdg-terminal-exec", "Terminal", "", "--dir=", "--"},
}};

const KindRow& row(TerminalKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

// The bytes are read as unsigned, so those of a multi-byte UTF-8 character, 0x80 and up, do not
// fall below 0x20 as negative chars would.
bool has_control(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

// The path may hold invalid UTF-8 and is repaired first, as the detail is shown to the user as it
// is.
TerminalError system_error(const std::string& path, int error) {
  gchar* shown = g_utf8_make_valid(path.c_str(), -1);
  std::string detail = std::string(shown) + ": " + g_strerror(error);
  g_free(shown);
  return TerminalError{TerminalErrorKind::SystemError, std::move(detail)};
}

}  // namespace

std::string_view terminal_program_name(TerminalKind kind) { return row(kind).program; }
std::string_view terminal_display_name(TerminalKind kind) { return row(kind).display; }

// The last row is left out: xdg-terminal-exec is a launcher that picks a terminal, not a terminal
// a preference could name.
std::optional<TerminalKind> terminal_kind_for_program(std::string_view name) {
  for (std::size_t i = 0; i + 1 < kKinds.size(); ++i)
    if (kKinds[i].program == name) return static_cast<TerminalKind>(i);
  return std::nullopt;
}

namespace {

// In bytes; a longer list is ignored as a whole, not cut.
constexpr std::size_t kTerminalListLimit = 65536;

// Lower-cased because the names become file name prefixes: "ubuntu:GNOME" gives "ubuntu" and
// "gnome", in that order. An unset or invalid variable gives no names, and the plain list is still
// read.
std::vector<std::string> desktop_names() {
  std::vector<std::string> names;
  const char* value = g_getenv("XDG_CURRENT_DESKTOP");
  if (value == nullptr || !g_utf8_validate(value, -1, nullptr)) return names;
  gchar** parts = g_strsplit(value, ":", -1);
  for (gchar** part = parts; *part != nullptr; ++part) {
    if (**part == '\0') continue;
    gchar* lower = g_ascii_strdown(*part, -1);
    names.emplace_back(lower);
    g_free(lower);
  }
  g_strfreev(parts);
  return names;
}

void read_terminal_list(const fs::path& file, std::vector<TerminalPreference>& out) {
  // Another program's file: opened without blocking (a FIFO put in its place cannot hold the
  // choice up), taken only as a regular file, bounded, and only text.
  auto opened = BoundedFile::open(file.string());
  if (!opened || opened->size() > kTerminalListLimit) return;
  auto bytes = opened->read_exact_at(0, static_cast<std::size_t>(opened->size()));
  if (!bytes) return;
  const std::string content(bytes->begin(), bytes->end());
  if (!g_utf8_validate(content.data(), static_cast<gssize>(content.size()), nullptr)) return;
  // At the last line end is the content's size, so start becomes size + 1 and the loop ends. After
  // a final newline, start equals the size, which substr allows, and the empty line is skipped.
  for (std::size_t start = 0; start <= content.size();) {
    std::size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string_view line = std::string_view(content).substr(start, end - start);
    start = end + 1;
    while (!line.empty() && g_ascii_isspace(line.front())) line.remove_prefix(1);
    while (!line.empty() && g_ascii_isspace(line.back())) line.remove_suffix(1);
    // Comments and the lines starting with "+", "-" or "/" name no terminal to prefer here.
    if (line.empty() || std::string_view("#+-/").find(line.front()) != std::string_view::npos) continue;
    // An action after a colon is cut off: "kitty.desktop:new-window" leaves "kitty.desktop".
    // Without a colon, find gives npos and the whole line is the id.
    const std::string_view id = line.substr(0, line.find(':'));
    if (id.empty()) continue;
    // An id of no known kind is still added, with no kind: choose_terminal takes such an entry as
    // a reason to ask the freedesktop launcher.
    out.push_back({TerminalPreference::Origin::TerminalList, terminal_kind_of_desktop_id(id)});
  }
}

// Only a value the user set counts: the schema's own default names no choice.
std::optional<TerminalKind> gnome_default_terminal() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return std::nullopt;
  // Schema and key are looked up first because GSettings aborts the process when asked for one
  // that is not installed.
  GSettingsSchema* schema =
      g_settings_schema_source_lookup(source, "org.gnome.desktop.default-applications.terminal", TRUE);
  if (schema == nullptr) return std::nullopt;
  std::optional<TerminalKind> kind;
  if (g_settings_schema_has_key(schema, "exec")) {
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    if (GVariant* value = g_settings_get_user_value(settings, "exec")) {
      if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
        // The setting may hold a full path, so its last part is compared: "/usr/bin/kitty" counts
        // as "kitty".
        const fs::path exec = g_variant_get_string(value, nullptr);
        const std::string name = exec.filename().string();
        if (!name.empty() && name != "." && name != ".." && g_utf8_validate(name.c_str(), -1, nullptr))
          kind = terminal_kind_for_program(name);
      }
      g_variant_unref(value);
    }
    g_object_unref(settings);
  }
  g_settings_schema_unref(schema);
  return kind;
}

}  // namespace

// The order of the result is the order of preference: folders come first to last, and within a
// folder the desktop's own lists stand before the general one. Missing files add nothing.
std::vector<TerminalPreference> read_terminal_lists(const std::vector<std::string>& folders,
                                                    const std::vector<std::string>& desktops) {
  std::vector<std::string> names;
  for (const std::string& desktop : desktops) names.push_back(desktop + "-xdg-terminals.list");
  names.emplace_back("xdg-terminals.list");
  std::vector<TerminalPreference> out;
  for (const std::string& folder : folders)
    for (const std::string& name : names) read_terminal_list(fs::path(folder) / name, out);
  return out;
}

// Collects preferences from strongest to weakest: lists in the configuration folders, the
// desktop's setting, then lists in the data folders. The order of the pushes is the ranking, so a
// step moved here changes which terminal opens.
TerminalLookup detect_terminals(bool sandboxed) {
  TerminalLookup lookup;
  lookup.root = host_root_prefix(sandboxed);
  std::vector<std::string> config, data;
  if (sandboxed) {
    // In a Flatpak sandbox the usual configuration variable names the sandbox's own folder, so the
    // host's is taken from HOST_XDG_CONFIG_HOME. A relative or missing value falls back to .config
    // in the home folder.
    const char* host_config = g_getenv("HOST_XDG_CONFIG_HOME");
    config.push_back(host_config != nullptr && g_path_is_absolute(host_config)
                         ? std::string(host_config)
                         : (fs::path(g_get_home_dir()) / ".config").string());
    config.emplace_back("/run/host/etc/xdg");
    data = {"/run/host/usr/local/share", "/run/host/usr/share"};
  } else {
    config.emplace_back(g_get_user_config_dir());
    for (const gchar* const* d = g_get_system_config_dirs(); *d != nullptr; ++d) config.emplace_back(*d);
    for (const gchar* const* d = g_get_system_data_dirs(); *d != nullptr; ++d) data.emplace_back(*d);
  }
  // In data folders the lists sit in a subfolder named after the launcher, in configuration
  // folders directly.
  for (std::string& folder : data) folder = (fs::path(folder) / "xdg-terminal-exec").string();
  const std::vector<std::string> desktops = desktop_names();
  lookup.preferences = read_terminal_lists(config, desktops);
  if (const auto gnome = gnome_default_terminal())
    lookup.preferences.push_back({TerminalPreference::Origin::DesktopSetting, *gnome});
  for (TerminalPreference& p : read_terminal_lists(data, desktops)) lookup.preferences.push_back(p);
  return lookup;
}

// Without preferences the choice starts at the Debian alternative.
std::optional<TerminalChoice> choose_terminal(std::string_view root, bool allow_launcher) {
  return choose_terminal(TerminalLookup{std::string(root), {}}, allow_launcher);
}

// Tries the preferences, the Debian alternative, the table in its order and last the launcher.
// With a list of an unknown terminal followed by kitty, the first entry already goes to
// xdg-terminal-exec if that is allowed and installed; otherwise kitty is tried. A desktop setting
// whose terminal is missing is passed over without asking the launcher.
std::optional<TerminalChoice> choose_terminal(const TerminalLookup& lookup, bool allow_launcher) {
  const std::string_view root = lookup.root;
  for (const TerminalPreference& preference : lookup.preferences) {
    if (preference.kind)
      if (auto program = find_program(root, terminal_program_name(*preference.kind)))
        return TerminalChoice{*program, *preference.kind};
    // A listed terminal that is unknown or missing is the freedesktop launcher's to find.
    if (preference.origin == TerminalPreference::Origin::TerminalList && allow_launcher)
      if (auto program = find_program(root, "xdg-terminal-exec"))
        return TerminalChoice{*program, TerminalKind::XdgTerminalExec};
  }
  // The Debian alternative names a terminal through its links, followed inside the root; a
  // chain too long to follow names none.
  if (const auto alternative = find_program(root, "x-terminal-emulator"))
    if (const auto resolved = resolve_in_host_root(root, *alternative)) {
      // Debian's links can end at a wrapper script: "gnome-terminal.wrapper" loses 8 characters
      // and becomes "gnome-terminal". The program of that name is then looked up and used instead
      // of the script, so that the flags of its row fit.
      std::string name = resolved->filename().string();
      if (name.ends_with(".wrapper")) name.resize(name.size() - 8);
      if (const auto kind = terminal_kind_for_program(name))
        if (auto program = find_program(root, terminal_program_name(*kind))) return TerminalChoice{*program, *kind};
    }
  for (std::size_t i = 0; i + 1 < kKinds.size(); ++i)
    if (auto program = find_program(root, kKinds[i].program))
      return TerminalChoice{*program, static_cast<TerminalKind>(i)};
  if (allow_launcher)
    if (auto program = find_program(root, "xdg-terminal-exec"))
      return TerminalChoice{*program, TerminalKind::XdgTerminalExec};
  return std::nullopt;
}

std::string terminal_error_message(const TerminalError& error) {
  switch (error.kind) {
    case TerminalErrorKind::NoSupportedTerminal:
      return translate(
          "No supported terminal is installed. On Zorin, install GNOME Terminal with: sudo apt install "
          "gnome-terminal");
    case TerminalErrorKind::InvalidFolder:
      return translate("The terminal requires a valid absolute local directory.");
    case TerminalErrorKind::NotAFolder:
      return translate("The terminal destination is not a directory.");
    case TerminalErrorKind::NoPermission:
      return translate("You do not have permission to enter this directory.");
    case TerminalErrorKind::ServerListing:
      return translate("Open a network share first. A server listing is not a terminal directory.");
    case TerminalErrorKind::LinkOrSpecial:
      return translate("Open the real folder first; links and special files are not terminal destinations.");
    case TerminalErrorKind::SmbWithoutLocalPath:
      return translate(
          "This SMB folder needs a local mount before Terminal can use it. Connect to the share and install "
          "gvfs-fuse, or use a persistent CIFS mount. This does not open an SSH session.");
    // The detail holds the untranslated display name, and the code is an exit status or, after a
    // signal, its negative number.
    case TerminalErrorKind::StartFailed:
      return fill_placeholders(
          translate("{terminal} could not start (exit {code}). Check your terminal installation and desktop session."),
          {{"terminal", translate(error.detail)}, {"code", std::to_string(error.code)}});
    case TerminalErrorKind::UnsupportedExecutable:
      return translate("Unsupported terminal executable.");
    case TerminalErrorKind::ShareNotOpen:
      return translate("Open a network share before opening a terminal.");
    case TerminalErrorKind::NeitherFileNorFolder:
      return translate("Select a regular file or a directory.");
    case TerminalErrorKind::PreviousVersion:
      return translate("Previous-version locations cannot be opened in Terminal. Restore a copy first.");
    case TerminalErrorKind::Cancelled:
      return translate("Operation cancelled.");
    // The detail of these kinds is the message itself. The return after the switch covers a value
    // outside the enumeration.
    case TerminalErrorKind::PreviousVersionSource:
    case TerminalErrorKind::BadAddress:
    case TerminalErrorKind::LookupFailed:
    case TerminalErrorKind::SystemError:
      return error.detail;
  }
  return error.detail;
}

// Returns the folder with its links resolved, or the reason it cannot be used. The checks go from
// the text to the file system, so a malformed path is refused before anything on disk is touched.
std::expected<std::string, TerminalError> terminal_directory(std::string_view path) {
  const std::string text(path);
  // g_utf8_strlen needs valid UTF-8, hence the repaired copy. The limit counts characters, not
  // bytes, and the repaired text serves for counting alone; the original bytes are used from here
  // on.
  gchar* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
  const glong length = g_utf8_strlen(valid, -1);
  g_free(valid);
  if (text.empty() || text.front() != '/' || has_control(text) || length > 16384)
    return std::unexpected(TerminalError{TerminalErrorKind::InvalidFolder, {}});
  std::error_code error;
  const fs::path canonical = fs::canonical(text, error);
  if (error) return std::unexpected(system_error(text, error.value()));
  const auto status = fs::status(canonical, error);
  if (error) return std::unexpected(system_error(canonical.string(), error.value()));
  if (!fs::is_directory(status)) return std::unexpected(TerminalError{TerminalErrorKind::NotAFolder, {}});
  // For a directory, execute permission is the right to enter it; one that can be listed but not
  // entered is refused.
  if (::access(canonical.c_str(), X_OK) != 0)
    return std::unexpected(TerminalError{TerminalErrorKind::NoPermission, {}});
  return canonical.string();
}

namespace {

// The folder is used as given, when it is absolute and free of control characters.
std::vector<std::string> folder_arguments(const TerminalChoice& choice, std::string_view folder) {
  const KindRow& r = row(choice.kind);
  std::vector<std::string> argv{choice.program};
  if (!r.before.empty()) argv.emplace_back(r.before);
  // The control characters are tested here as well, since terminal_command_line passes its folder
  // unchecked and a resolved link may lead to a name that has them. Such a folder gets no flag.
  if (!r.folder.empty() && !folder.empty() && folder.front() == '/' && !has_control(folder)) {
    // A flag that ends in "=" takes the folder in the same argument, "--workdir=/srv" for Konsole;
    // otherwise it is an argument of its own, as in "wezterm start --cwd /srv".
    if (r.folder.back() == '=') {
      argv.push_back(std::string(r.folder) + std::string(folder));
    } else {
      argv.emplace_back(r.folder);
      argv.emplace_back(folder);
    }
  }
  return argv;
}

}  // namespace

std::expected<std::vector<std::string>, TerminalError> terminal_folder_command_line(const TerminalChoice& choice,
                                                                                   std::string_view folder) {
  auto canonical = terminal_directory(folder);
  if (!canonical) return std::unexpected(canonical.error());
  return folder_arguments(choice, *canonical);
}

// Builds the arguments that run a command in the terminal; the folder's existence is not checked
// here. For Konsole, folder "/srv" and command "ls -l" the result is konsole, --workdir=/srv, -e,
// ls, -l. With a wrapper, a shell that runs the command and then waits takes the command's place.
std::vector<std::string> terminal_command_line(const TerminalChoice& choice, std::string_view folder,
                                               const std::vector<std::string>& command,
                                               std::optional<std::string_view> wrapper) {
  std::vector<std::string> inner;
  if (wrapper) {
    // The terminal would close with the command: the shell keeps it open until Enter.
    gchar* note = g_shell_quote(translate("Press Enter to close this window.").c_str());
    // The argument after the script becomes the shell's $0, so the wrapper name is not part of
    // "$@", which is exactly the command. The status is saved before printf overwrites it, and the
    // shell exits with it. The note is an argument of printf, not its format, so a percent sign in
    // a translation stays literal.
    inner = {"/bin/sh", "-c",
             std::string("\"$@\"; status=$?; printf '\\n%s' ") + note + "; read -r _; exit \"$status\"",
             std::string(*wrapper)};
    g_free(note);
  }
  inner.insert(inner.end(), command.begin(), command.end());
  std::vector<std::string> argv = folder_arguments(choice, folder);
  const KindRow& r = row(choice.kind);
  if (!r.command.empty()) argv.emplace_back(r.command);
  if (choice.kind == TerminalKind::Tilix || choice.kind == TerminalKind::Ghostty) {
    // Both take the whole command as one text that they split as a shell would.
    std::string joined;
    // Each argument is quoted by itself, so blanks inside one survive the later split: "ls" and "a
    // b" become 'ls' 'a b'.
    for (const std::string& arg : inner) {
      gchar* quoted = g_shell_quote(arg.c_str());
      joined += (joined.empty() ? "" : " ") + std::string(quoted);
      g_free(quoted);
    }
    if (choice.kind == TerminalKind::Ghostty) {
      // A window of its own that ends with the command, and no shell set-up around it.
      for (const char* option : {"--gtk-single-instance=false", "--quit-after-last-window-closed=true",
                                 "--shell-integration=none"})
        argv.emplace_back(option);
      joined.insert(0, "--initial-command=");
    }
    argv.push_back(std::move(joined));
  } else {
    argv.insert(argv.end(), inner.begin(), inner.end());
  }
  return argv;
}

// Rebuilds PATH without its empty entries: "/usr/bin::/bin:" becomes "/usr/bin:/bin". When nothing
// is left, the folders that find_program searches are used.
std::string launcher_path() {
  // The launcher looks for terminals in PATH; an empty entry there would mean the current folder.
  std::string joined;
  if (const char* path = g_getenv("PATH")) {
    for (std::string_view rest = path; !rest.empty();) {
      const std::size_t colon = rest.find(':');
      const std::string_view entry = rest.substr(0, colon);
      if (!entry.empty()) joined += (joined.empty() ? "" : ":") + std::string(entry);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return joined.empty() ? "/usr/bin:/bin:/usr/local/bin" : joined;
}

// Success means that the terminal ended with status 0 or was still running after a quarter of a
// second; a later failure is not reported. This blocks for up to about that time, plus the folder
// checks and the start.
std::expected<void, TerminalError> launch_terminal(const TerminalChoice& choice, std::string_view folder,
                                                   bool sandboxed) {
  auto canonical = terminal_directory(folder);
  if (!canonical) return std::unexpected(canonical.error());
  auto made = terminal_folder_command_line(choice, *canonical);
  if (!made) return std::unexpected(made.error());
  const std::vector<std::string>& argv = *made;
  HostCommand command(argv.front());
  command.args.assign(argv.begin() + 1, argv.end());
  // PWD is set along with the working folder, as an inherited value would still name the old one.
  // The working folder also serves terminals without a folder flag, such as xterm.
  command.env = {{"PWD", *canonical}};
  command.env_remove("GNOME_TERMINAL_SCREEN").env_remove("GNOME_TERMINAL_SERVICE");
  command.current_dir = *canonical;
  if (choice.kind == TerminalKind::XdgTerminalExec && !sandboxed) command.env.emplace_back("PATH", launcher_path());
  auto child = start_child(sandboxed ? command.to_flatpak_spawn() : command.to_command(), false);
  // A missing program has no error number of its own here, so it is reported as ENOENT, "No such
  // file or directory".
  if (!child) return std::unexpected(system_error(choice.program, child.error().missing ? ENOENT : child.error().code));
  const GPid pid = child->pid;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
  while (true) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    // Some terminals hand the window to a running server and end at once with 0, which is why an
    // early end is no failure in itself. The child is reaped here, so no thread is needed for it.
    if (done == pid) {
      g_spawn_close_pid(pid);
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
      // A signal is kept apart from an exit status by its sign: an end by SIGKILL gives -9, exit 1
      // gives 1.
      const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      return std::unexpected(
          TerminalError{TerminalErrorKind::StartFailed, std::string(terminal_display_name(choice.kind)), code});
    }
    if (done < 0 && errno != EINTR) return std::unexpected(system_error(choice.program, errno));
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  try {
    // A child has to be waited for by its parent, so a detached thread stays until the terminal
    // ends. It holds a copy of the pid and nothing else from this call, which returns long before.
    std::thread([pid] {
      // Linux limits a thread name to 15 characters, which this one fills; a longer name would be
      // refused.
      pthread_setname_np(pthread_self(), "tidewell-termin");
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      g_spawn_close_pid(pid);
    }).detach();
  } catch (...) {
    // Without a reaper the terminal stays a zombie once it ends; it did start.
  }
  return {};
}

}  // namespace tw
