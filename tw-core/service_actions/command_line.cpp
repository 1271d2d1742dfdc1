/*
 * Turns one service action and its selected targets into an argument list, environment and working
 * folder for a later launch. For a menu action, build_service_command passes the Exec line through
 * check_exec_line, then replaces field codes argument by argument; a script skips both steps and
 * gets its path, the target paths and the NAUTILUS_* variables. Each problem ends the work with a
 * message instead of a partial command. Nothing is kept between calls, and no program starts here.
 */
#include "tw-core/service_actions/command_line.hpp"

#include <gio/gio.h>

#include <array>

#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

// An argument counts as a field code when it equals one of these in full: "%f" does, "--in=%f"
// does not. The switch in build_service_command reads the second character, so a new code needs an
// entry here and a case there.
constexpr std::array<std::string_view, 7> kFieldCodes = {"%f", "%F", "%u", "%U", "%c", "%k", "%%"};

bool is_field_code(std::string_view argument) {
  for (std::string_view code : kFieldCodes)
    if (argument == code) return true;
  return false;
}

std::string_view last_component(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Gives nothing for an address that GIO cannot map to a local path. The GFile and the path both
// belong to this function and are released before it returns.
std::optional<std::string> local_path_of(std::string_view uri) {
  GFile* file = g_file_new_for_uri(std::string(uri).c_str());
  char* path = g_file_get_path(file);
  g_object_unref(file);
  if (path == nullptr) return std::nullopt;
  std::string out(path);
  g_free(path);
  return out;
}

// The last line gets its newline too: "/a" and "/b" give "/a\n/b\n", and an empty list gives a
// single "\n".
std::string joined_lines(std::span<const std::string> lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  out += '\n';
  return out;
}

}  // namespace

std::string lossy_text(std::string_view bytes) {
  char* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string out(valid);
  g_free(valid);
  return out;
}

bool is_interpreter_name(std::string_view name) {
  static constexpr std::array<std::string_view, 12> kNames = {
      "sh", "zsh", "env", "bash", "dash", "fish", "perl", "ruby", "node", "python", "python2", "python3"};
  for (std::string_view known : kNames)
    if (name == known) return true;
  // Covers versioned names such as "python3.11"; plain "python3" is matched by the table above.
  return name.starts_with("python3.");
}

// Field codes are tested after the shell quoting is removed, so a quoted '%f' is still a field
// code. "convert %f out.png" gives three arguments, "/usr/bin/python3 x.py" is refused for its
// last path component, and "tool --in=%f" for the glued code.
std::expected<std::vector<std::string>, std::string> check_exec_line(std::string_view line) {
  // GLib's parser takes C strings; a NUL would silently cut the line short.
  if (line.find('\0') != std::string_view::npos)
    return std::unexpected(translate("The program must be fixed."));
  int argc = 0;
  char** argv = nullptr;
  GError* error = nullptr;
  const std::string text(line);
  // This splits and unquotes as a shell would, but expands no variables, wildcards or command
  // substitutions. On failure argv holds nothing to free.
  if (!g_shell_parse_argv(text.c_str(), &argc, &argv, &error)) {
    std::string message = error != nullptr ? error->message : "";
    g_clear_error(&error);
    return std::unexpected(std::move(message));
  }
  std::vector<std::string> arguments(argv, argv + argc);
  g_strfreev(argv);
  if (arguments.empty()) return std::unexpected(translate("No program is specified."));
  // The interpreter test comes first, whatever the later arguments hold.
  if (is_interpreter_name(last_component(arguments.front())))
    return std::unexpected(translate("Use an executable script instead of an interpreter command."));
  // Even "%%" is refused in the program, so the expansion in build_service_command passes the
  // first argument on unchanged.
  if (arguments.front().find('%') != std::string::npos)
    return std::unexpected(translate("The program must be fixed."));
  for (std::size_t i = 1; i < arguments.size(); ++i)
    if (arguments[i].find('%') != std::string::npos && !is_field_code(arguments[i]))
      return std::unexpected(translate("File field codes must be standalone arguments."));
  return arguments;
}

// Missing local paths are not an error in themselves: they matter for a script, or once an Exec
// line reaches %f or %F.
std::expected<ServiceCommand, std::string> build_service_command(const ServiceCommandSource& action,
                                                                 std::span<const std::string> uris,
                                                                 std::string_view shown_address) {
  // One target without a local path leaves the action with none at all, not a shorter list.
  std::optional<std::vector<std::string>> paths(std::in_place);
  for (const std::string& uri : uris) {
    auto path = local_path_of(uri);
    if (!path) {
      paths.reset();
      break;
    }
    paths->push_back(std::move(*path));
  }
  ServiceCommand command;
  // The working folder stays unset when the address is empty or has no local path, for example a
  // remote folder.
  if (!shown_address.empty()) command.working_folder = local_path_of(shown_address);

  if (!action.exec) {
    if (!paths) return std::unexpected(translate("Nautilus scripts require local files."));
    std::vector<std::string> texts;
    texts.reserve(paths->size());
    for (const std::string& path : *paths) {
      // The converted text is for the environment alone. The variables hold one path a line, so a
      // name with a newline would read as two files.
      texts.push_back(lossy_text(path));
      if (texts.back().find_first_of("\n\r") != std::string::npos)
        return std::unexpected(translate("Nautilus script variables cannot represent newline-containing names."));
    }
    command.environment = {
        {"NAUTILUS_SCRIPT_SELECTED_FILE_PATHS", joined_lines(texts)},
        {"NAUTILUS_SCRIPT_SELECTED_URIS", joined_lines(uris)},
        {"NAUTILUS_SCRIPT_CURRENT_URI", std::string(shown_address)},
    };
    command.arguments.emplace_back(action.path);
    // The arguments take the paths as GIO gave them, not the converted texts, because a replaced
    // byte would name a different file.
    command.arguments.insert(command.arguments.end(), paths->begin(), paths->end());
    return command;
  }

  auto checked = check_exec_line(*action.exec);
  if (!checked) return std::unexpected(std::move(checked.error()));
  // Asked for at the code that needs it, so an action using %u or %U can run on targets that have
  // no local path.
  const auto need_paths = [&]() -> std::expected<void, std::string> {
    if (!paths) return std::unexpected(translate("This service requires local files."));
    return {};
  };
  for (std::string& argument : *checked) {
    if (!is_field_code(argument)) {
      command.arguments.push_back(std::move(argument));
      continue;
    }
    switch (argument[1]) {
      case 'f':
        if (auto ok = need_paths(); !ok) return std::unexpected(std::move(ok.error()));
        // With three targets %f passes the first and %F passes all three. With none, both add no
        // argument at all, rather than an empty one.
        if (!paths->empty()) command.arguments.push_back(paths->front());
        break;
      case 'F':
        if (auto ok = need_paths(); !ok) return std::unexpected(std::move(ok.error()));
        command.arguments.insert(command.arguments.end(), paths->begin(), paths->end());
        break;
      case 'u':
        if (!uris.empty()) command.arguments.push_back(uris.front());
        break;
      case 'U':
        command.arguments.insert(command.arguments.end(), uris.begin(), uris.end());
        break;
      case 'c':
        command.arguments.emplace_back(action.name);
        break;
      case 'k':
        command.arguments.emplace_back(action.path);
        break;
      // Of the listed codes only "%%" gets here, and it becomes a plain percent sign.
      default:
        command.arguments.emplace_back("%");
        break;
    }
  }
  return command;
}

}  // namespace tw
