// Exec lines are checked and expanded without a shell; scripts get their selection in variables.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "tw-core/service_actions/command_line.hpp"

namespace tw {
namespace {

using Args = std::vector<std::string>;
using Outcome = std::variant<Args, std::string>;  // the arguments, or the refusal

// Both outcomes are folded into one variant so that a single EXPECT_EQ covers success and refusal.
// Variants compare by alternative first, so a refusal text can never equal an argument list.
Outcome checked(const std::string& line) {
  auto result = check_exec_line(line);
  if (result) return *result;
  return result.error();
}

// The check splits and unquotes but expands nothing: '%U' loses its quotes, "a b" stays one
// argument, and %% comes back as two characters. Expansion is tested separately through built().
TEST(ExecLine, RefusesWhatIsNotRunAndKeepsArgumentsWhole) {
  const struct {
    const char* line;
    Outcome expected;
  } cases[] = {
      {"/usr/bin/convert %f out.png", Args{"/usr/bin/convert", "%f", "out.png"}},
      {"tool '%U' \"a b\" %%", Args{"tool", "%U", "a b", "%%"}},
      {"tool %c %k %F %u", Args{"tool", "%c", "%k", "%F", "%u"}},
      {"/usr/bin/python3 script.py %f", std::string("Use an executable script instead of an interpreter command.")},
      {"python3.12 -c x", std::string("Use an executable script instead of an interpreter command.")},
      // The interpreter test comes before the glued field code.
      {"sh -c echo%f", std::string("Use an executable script instead of an interpreter command.")},
      {"env FOO=1 tool", std::string("Use an executable script instead of an interpreter command.")},
      {"/opt/python3x/tool %f", Args{"/opt/python3x/tool", "%f"}},
      {"pythonic %F", Args{"pythonic", "%F"}},
      {"/opt/100%/tool", std::string("The program must be fixed.")},
      {"%f", std::string("The program must be fixed.")},
      {"tool --input=%f", std::string("File field codes must be standalone arguments.")},
      {"tool %f.png", std::string("File field codes must be standalone arguments.")},
      {"tool %i", std::string("File field codes must be standalone arguments.")},
      {"tool 50%", std::string("File field codes must be standalone arguments.")},
  };
  // The interpreter rule goes by the program's own name, version digits included: python3.12 is
  // refused, while pythonic passes and a folder called python3x does no harm. A percent sign
  // anywhere in the program word is refused too, even in a folder name such as 100%.
  for (const auto& c : cases) EXPECT_EQ(checked(c.line), c.expected) << c.line;
}

TEST(ExecLine, UnsplittableLinesGiveTheParsersMessage) {
  // Empty and blank lines hold no argument at all, and the third line never closes its quote. Each
  // has to end as an error, not as an empty argument list.
  for (const std::string line : {"", "   ", "tool 'open"}) {
    auto result = check_exec_line(line);
    ASSERT_FALSE(result.has_value()) << '"' << line << '"';
    // Only the presence of a text is tested, since the wording belongs to the parser.
    EXPECT_FALSE(result.error().empty());
  }
  // A NUL would cut the line short inside GLib: refused, not run as its first half.
  EXPECT_FALSE(check_exec_line(std::string("tool\0 rm", 8)).has_value());
}

// Name, path and shown folder are fixed here, so a row's result depends on its Exec line and
// targets alone: %c gives Shrink and %k gives /menus/shrink.desktop.
Outcome built(const char* exec, const std::vector<std::string>& uris) {
  auto result = build_service_command({.name = "Shrink", .path = "/menus/shrink.desktop", .exec = exec}, uris,
                                      "file:///home/me");
  if (result) return result->arguments;
  return result.error();
}

// %f and %u take the first target, %F and %U take them all, one argument each. The file codes need
// local targets and decode them, so a%20b.png arrives as "a b.png" in one argument; the URI codes
// pass remote addresses on. Without targets a code disappears instead of leaving an empty
// argument.
TEST(ServiceCommand, FieldCodesExpandOverTheTargets) {
  const std::vector<std::string> two_local = {"file:///tmp/a%20b.png", "file:///tmp/c.png"};
  const std::vector<std::string> two_remote = {"smb://server/share/a.png", "smb://server/share/b.png"};
  const std::vector<std::string> none;
  // The rows refer to the three lists above without copying them, so those lists must outlive the
  // table.
  const struct {
    const char* exec;
    const std::vector<std::string>& uris;
    Outcome expected;
  } cases[] = {
      {"tool %f", two_local, Args{"tool", "/tmp/a b.png"}},
      {"tool %F --", two_local, Args{"tool", "/tmp/a b.png", "/tmp/c.png", "--"}},
      {"tool %U", two_remote, Args{"tool", "smb://server/share/a.png", "smb://server/share/b.png"}},
      {"tool %u", two_remote, Args{"tool", "smb://server/share/a.png"}},
      {"tool %F", two_remote, std::string("This service requires local files.")},
      {"tool %f", two_remote, std::string("This service requires local files.")},
      {"tool %f %u", none, Args{"tool"}},
      {"tool %c %k %%", none, Args{"tool", "Shrink", "/menus/shrink.desktop", "%"}},
      {"tool --x=%f", two_local, std::string("File field codes must be standalone arguments.")},
  };
  // The last row shows that building a command applies the same refusals as check_exec_line.
  for (const auto& c : cases) EXPECT_EQ(built(c.exec, c.uris), c.expected) << c.exec;
}

// A folder without a local path, remote or empty, gives no working folder; that is not an error,
// and the command is still built.
TEST(ServiceCommand, WorkingFolderIsTheShownFolderWhenLocal) {
  const ServiceCommandSource action{.name = "x", .path = "/p", .exec = "tool"};
  EXPECT_EQ(build_service_command(action, {}, "file:///home/me/Pictures")->working_folder, "/home/me/Pictures");
  EXPECT_EQ(build_service_command(action, {}, "smb://server/share/")->working_folder, std::nullopt);
  EXPECT_EQ(build_service_command(action, {}, "")->working_folder, std::nullopt);
}

TEST(ServiceCommand, ScriptsGetTheirSelectionInVariables) {
  // A source without an Exec line is treated as a script: its own path becomes the program and the
  // selection follows as arguments.
  const ServiceCommandSource script{.name = "tidy", .path = "/home/me/.local/share/nautilus/scripts/tidy", .exec = std::nullopt};
  const std::vector<std::string> uris = {"file:///tmp/a", "file:///tmp/b%20c"};
  auto command = build_service_command(script, uris, "file:///tmp");
  ASSERT_TRUE(command.has_value()) << command.error();
  EXPECT_EQ(command->arguments, (Args{script.path.data(), "/tmp/a", "/tmp/b c"}));
  using Env = std::vector<std::pair<std::string, std::string>>;
  // Each entry ends in a line feed, the last one included. Paths are decoded while URIs stay as
  // given, so b%20c shows up in both forms. The pairs are compared as a list, so their order
  // counts as well.
  EXPECT_EQ(command->environment, (Env{{"NAUTILUS_SCRIPT_SELECTED_FILE_PATHS", "/tmp/a\n/tmp/b c\n"},
                                       {"NAUTILUS_SCRIPT_SELECTED_URIS", "file:///tmp/a\nfile:///tmp/b%20c\n"},
                                       {"NAUTILUS_SCRIPT_CURRENT_URI", "file:///tmp"}}));
  EXPECT_EQ(command->working_folder, "/tmp");

  auto empty = build_service_command(script, {}, "smb://server/share/");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->arguments, Args{script.path.data()});
  // With nothing selected the two lists hold a lone line feed, not an empty string. The current
  // URI is passed even when it is remote, because only the selection has to be local.
  EXPECT_EQ(empty->environment, (Env{{"NAUTILUS_SCRIPT_SELECTED_FILE_PATHS", "\n"},
                                     {"NAUTILUS_SCRIPT_SELECTED_URIS", "\n"},
                                     {"NAUTILUS_SCRIPT_CURRENT_URI", "smb://server/share/"}}));
  EXPECT_EQ(empty->working_folder, std::nullopt);

  // One remote target among local ones refuses the whole run; the local part is not run alone.
  const std::vector<std::string> remote = {"file:///tmp/a", "sftp://host/b"};
  EXPECT_EQ(build_service_command(script, remote, "").error(), "Nautilus scripts require local files.");
}

// A line break in a name cannot be told apart from the separator of the variables; an Exec
// line hands the raw path over as one argument.
TEST(ServiceCommand, NamesWithLineBreaks) {
  // The %0A turns into a real line feed once the address is decoded, so the address looks harmless
  // until it becomes a path.
  const std::vector<std::string> uris = {"file:///tmp/two%0Alines"};
  const ServiceCommandSource script{.name = "s", .path = "/scripts/s", .exec = std::nullopt};
  EXPECT_EQ(build_service_command(script, uris, "").error(),
            "Nautilus script variables cannot represent newline-containing names.");
  const ServiceCommandSource menu{.name = "m", .path = "/m.desktop", .exec = "tool %f"};
  EXPECT_EQ(build_service_command(menu, uris, "")->arguments, (Args{"tool", "/tmp/two\nlines"}));
}

}  // namespace
}  // namespace tw
