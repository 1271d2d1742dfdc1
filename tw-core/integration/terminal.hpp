// Finding programs on the host (the fixed program folders under the host root, with link chains
// followed as the host would follow them), the known terminal programs, the choice among the
// installed ones, the argument list that opens one in a folder, and its start with a short watch
// for an early failure. The choice reads the user's and the desktop's terminal preferences
// (xdg-terminals.list, the GNOME default-terminal setting) before its fallback order.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// "/run/host" inside a sandbox, "/" otherwise.
[[nodiscard]] std::string host_root_prefix(bool sandboxed);

// The host path of the program in "/usr/bin", "/bin" or "/usr/local/bin" (first found), when it
// is, under `root`, a regular executable file. A name with a "/" or an empty name finds nothing.
[[nodiscard]] std::optional<std::string> find_program(std::string_view root, std::string_view name);

// In fallback order; the last is the freedesktop launcher, used only where a caller allows it.
enum class TerminalKind : std::uint8_t {
  GnomeTerminal, Kgx, Ptyxis, Xfce4Terminal, Konsole, Kitty, Ghostty, Alacritty, Wezterm, Foot, Tilix,
  Terminator, Xterm, Uxterm, XdgTerminalExec,
};

[[nodiscard]] std::string_view terminal_program_name(TerminalKind kind);
// The English display name ("GNOME Terminal", "kitty" ...), a message id.
[[nodiscard]] std::string_view terminal_display_name(TerminalKind kind);
// Kinds 0..13 by exact program file name.
[[nodiscard]] std::optional<TerminalKind> terminal_kind_for_program(std::string_view name);

struct TerminalChoice {
  std::string program;  // the host path, never prefixed with the host root
  TerminalKind kind = TerminalKind::GnomeTerminal;
};

// One preference for a terminal: the GNOME default-terminal setting, or a line of an
// xdg-terminals.list file (which keeps its place even when it names no known terminal).
struct TerminalPreference {
  enum class Origin : std::uint8_t { DesktopSetting, TerminalList };
  Origin origin = Origin::TerminalList;
  std::optional<TerminalKind> kind;
  friend bool operator==(const TerminalPreference&, const TerminalPreference&) = default;
};

struct TerminalLookup {
  std::string root = "/";  // the host root
  std::vector<TerminalPreference> preferences;
};

// The host root and the user's and desktop's terminal preferences, in order: the terminal lists
// of the configuration folders, the GNOME setting, the lists of the data folders. Blocking;
// what cannot be read adds nothing.
[[nodiscard]] TerminalLookup detect_terminals(bool sandboxed);
// The entries of the xdg-terminals.list files in the folders, for the desktops named (lower
// case) first: every readable file adds its lines, in folder order.
[[nodiscard]] std::vector<TerminalPreference> read_terminal_lists(const std::vector<std::string>& folders,
                                                                  const std::vector<std::string>& desktops);

// The preferences in order, else the Debian alternative x-terminal-emulator when it names a
// known terminal, else the first installed terminal in table order, else (when allowed)
// xdg-terminal-exec. Blocking. Opening a folder allows the launcher; running a command does not.
[[nodiscard]] std::optional<TerminalChoice> choose_terminal(const TerminalLookup& lookup, bool allow_launcher);
// The same without preferences.
[[nodiscard]] std::optional<TerminalChoice> choose_terminal(std::string_view root, bool allow_launcher);

enum class TerminalErrorKind : std::uint8_t {
  NoSupportedTerminal = 0,
  UnsupportedExecutable = 1,
  InvalidFolder = 2,
  NotAFolder = 3,
  NoPermission = 4,
  ServerListing = 5,
  ShareNotOpen = 6,
  LinkOrSpecial = 7,
  NeitherFileNorFolder = 8,
  PreviousVersion = 9,
  PreviousVersionSource = 10,  // the detail is the text to show
  SmbWithoutLocalPath = 11,
  StartFailed = 12,
  Cancelled = 13,
  BadAddress = 14,    // the detail is the text to show
  LookupFailed = 15,  // the detail is the text to show
  SystemError = 16,
};

struct TerminalError {
  TerminalErrorKind kind;
  std::string detail;  // the path and system text, or the display name of the terminal
  int code = 0;        // StartFailed: the exit code, or the negated signal number
};

// The sentence to show, through the catalogue.
[[nodiscard]] std::string terminal_error_message(const TerminalError& error);

// The PATH given to xdg-terminal-exec: ours without empty entries, else the usual folders.
[[nodiscard]] std::string launcher_path();

// The canonical folder for a path: absolute, no control characters, an existing folder the user
// may enter.
[[nodiscard]] std::expected<std::string, TerminalError> terminal_directory(std::string_view path);

// Program, the kind's own arguments, then its working-folder arguments with the canonical folder
// (none for xterm/uxterm, which start in the process's working folder); the folder's refusal
// from terminal_directory otherwise.
[[nodiscard]] std::expected<std::vector<std::string>, TerminalError> terminal_folder_command_line(
    const TerminalChoice& choice, std::string_view folder);

// The argument list that runs `command` in the terminal, started in the folder. With a wrapper
// name the command runs under /bin/sh (the name is its $0), which keeps the terminal open after
// it ends until Enter is pressed and exits with the command's status.
[[nodiscard]] std::vector<std::string> terminal_command_line(const TerminalChoice& choice, std::string_view folder,
                                                             const std::vector<std::string>& command,
                                                             std::optional<std::string_view> wrapper);

// Starts the terminal in the folder (working folder and PWD set, never through a shell) and
// watches it for 250 ms: an early non-zero exit is a start failure. Blocking: run on a worker.
[[nodiscard]] std::expected<void, TerminalError> launch_terminal(const TerminalChoice& choice,
                                                                 std::string_view folder, bool sandboxed);

}  // namespace tw
