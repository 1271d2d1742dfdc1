// Where the desktop portal reads its settings, as the user manager's records tell it.
#include "tw-core/integration/portal_service.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tw {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using Answer = std::expected<std::optional<std::string>, std::string>;

TEST(PortalService, ReadsEnvironmentFilesAsTheUserManagerDoes) {
  using Entries = std::optional<std::vector<std::string>>;
  const std::vector<std::pair<std::string, Entries>> cases = {
      {"# a comment\n; another\n\nXDG_DESKTOP_PORTAL_DIR='/srv/my portals'\r\nNOVALUE\n  A = b  \n",
       std::vector<std::string>{"XDG_DESKTOP_PORTAL_DIR=/srv/my portals", "A=b"}},
      {"X=\"quoted\"\nY=\"\n", Entries{}},  // a lone quote
      {"X=a\\\nb\n", Entries{}},            // a continued line
      {"X=it's\n", Entries{}},
      {"X=\n", std::vector<std::string>{"X="}},
      // Unicode white space, next line and vertical tab included, is trimmed.
      {"\u0085\vB\u3000=\u2003c\u0085\n", std::vector<std::string>{"B=c"}},
  };
  for (const auto& [text, entries] : cases) EXPECT_EQ(parse_environment_file(text), entries) << text;

  const std::vector<std::pair<std::string, Answer>> processes = {
      {"A=1\0XDG_DESKTOP_PORTAL_DIR=/p\0XDG_DESKTOP_PORTAL_DIR=/q\0"s, std::optional<std::string>("/p")},
      {"XDG_DESKTOP_PORTAL_DIRX=/p\0XDG_DESKTOP_PORTAL_DIR\0"s, std::optional<std::string>()},
      {"XDG_DESKTOP_PORTAL_DIR=\xff\0"s, std::unexpected("its XDG_DESKTOP_PORTAL_DIR is not UTF-8")},
  };
  for (const auto& [environ, answer] : processes) EXPECT_EQ(portal_dir_of_process(environ), answer) << environ;
}

TEST(PortalService, ALaterSettingWinsUnlessTheUnitUnsetsIt) {
  const fs::path folder = fs::temp_directory_path() / ("tw-portal-unit-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string file = (folder / "portal.env").string();
  std::ofstream(file) << "XDG_DESKTOP_PORTAL_DIR=/second\n";
  const std::string continued = (folder / "continued.env").string();
  std::ofstream(continued) << "XDG_DESKTOP_PORTAL_DIR=/x\\\n";
  const std::string latin1 = (folder / "latin1.env").string();
  std::ofstream(latin1) << "X=caf\xe9\n";

  struct Case {
    const char* what;
    PortalUnitSettings unit;
    Answer expected;
  };
  const std::vector<Case> cases = {
      {"the manager's alone", {{"XDG_DESKTOP_PORTAL_DIR=/manager"}, {}, {}, {}}, std::optional<std::string>("/manager")},
      {"the unit's over the manager's",
       {{"XDG_DESKTOP_PORTAL_DIR=/manager"}, {"XDG_DESKTOP_PORTAL_DIR=/first"}, {}, {}},
       std::optional<std::string>("/first")},
      {"the file's over the unit's", {{}, {"XDG_DESKTOP_PORTAL_DIR=/first"}, {file}, {}}, std::optional<std::string>("/second")},
      {"unset by name", {{}, {"XDG_DESKTOP_PORTAL_DIR=/first"}, {file}, {"XDG_DESKTOP_PORTAL_DIR"}}, std::optional<std::string>()},
      {"unset with another value",
       {{}, {"XDG_DESKTOP_PORTAL_DIR=/first"}, {file}, {"XDG_DESKTOP_PORTAL_DIR=/first"}},
       std::optional<std::string>("/second")},
      {"a file that is not there", {{}, {"XDG_DESKTOP_PORTAL_DIR=/first"}, {file + ".gone"}, {}},
       std::optional<std::string>("/first")},
      {"a pattern of files", {{}, {}, {(folder / "*.env").string()}, {}},
       std::unexpected("its environment file " + (folder / "*.env").string() + " names several files")},
      {"a continued line", {{}, {}, {continued}, {}},
       std::unexpected("its environment file " + continued + " uses escapes or continued lines")},
      {"not UTF-8", {{}, {}, {latin1}, {}}, std::unexpected("its environment file " + latin1 + " is not UTF-8")},
      {"nothing set", {{"A=b"}, {}, {}, {}}, std::optional<std::string>()},
  };
  for (const Case& c : cases) EXPECT_EQ(portal_dir_of_unit(c.unit), c.expected) << c.what;
  fs::remove_all(folder);
}

}  // namespace
}  // namespace tw
