/*
 * Checks how the words of a command line become a launch request. They are split into options and
 * other arguments, the others are turned into location URIs, and options and locations together
 * pick one LaunchKind. Those steps are tested one by one, while precheck_command_line gets a whole
 * argv and is asked only whether it passes. Further cases drop the restart option from an argv,
 * map FUSE locations and choose the address a new window opens at.
 */
#include <gtest/gtest.h>
#include <glib.h>

#include <string>
#include <vector>

#include "tw-app/application/entry.hpp"
#include "tw-app/application/file_dialogs.hpp"
#include "tw-app/application/requests.hpp"

namespace {

using tw::LaunchKind;

// Puts a program name in front, as in a real argv. The split leaves it out of both lists, so the
// tests below never expect "tidewell" there.
std::vector<std::string> argv_of(std::initializer_list<const char*> words) {
  std::vector<std::string> argv{"tidewell"};
  for (const char* w : words) argv.emplace_back(w);
  return argv;
}

TEST(CommandLine, SplitsOptionsFromPositionalArguments) {
  // The first "--" ends the options and is dropped. After it "--select" is a plain argument and
  // the second "--" is kept. "-x" has a single dash and so is no option either.
  auto split = tw::split_command_line_args(
      argv_of({"--quit", "-x", "plain", "--", "--select", "--", "b"}));
  EXPECT_EQ(split.options, (std::vector<std::string>{"--quit"}));
  EXPECT_EQ(split.others, (std::vector<std::string>{"-x", "plain", "--select", "--", "b"}));
  // "--" alone is dropped, a two-byte "--" is not an option.
  auto only = tw::split_command_line_args(argv_of({"--"}));
  EXPECT_TRUE(only.options.empty());
  EXPECT_TRUE(only.others.empty());
}

// Rank decides, not position: {"--select", "--quit"} gives Quit although --quit comes second, and
// the path missing for --select is then no error.
TEST(CommandLine, RequestFollowsTheOrderOfPrecedence) {
  const std::vector<std::string> one{"file:///tmp/a"};
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> locations;
    LaunchKind kind;
    // Separate from the kind: --split with --new-window is a Split with this flag set, while
    // --new-window alone is the kind NewWindow with the flag clear.
    bool new_window;
    // Kinds that use no location drop the ones given: --settings with one location keeps 0,
    // --select keeps it.
    size_t kept_locations;
  } cases[] = {
      {{"--select", "--quit"}, {}, LaunchKind::Quit, false, 0},
      {{"--filemanager-service", "--select"}, one, LaunchKind::FileManagerService, false, 0},
      {{"--select", "--windows"}, one, LaunchKind::Select, false, 1},
      {{"--windows", "--settings"}, {}, LaunchKind::Windows, false, 0},
      {{"--settings"}, one, LaunchKind::Settings, false, 0},
      {{"--split", "--new-window"}, one, LaunchKind::Split, true, 1},
      {{"--split"}, {}, LaunchKind::Split, false, 0},
      {{"--new-window"}, one, LaunchKind::NewWindow, false, 1},
      {{}, one, LaunchKind::Open, false, 1},
      {{}, {}, LaunchKind::Present, false, 0},
      {{"--software-rendering"}, {}, LaunchKind::Present, false, 0},
  };
  for (const auto& c : cases) {
    auto request = tw::LaunchRequest::from_arguments(c.options, c.locations);
    ASSERT_TRUE(request.has_value());
    // The first option names the failing row; rows without options must not index the empty
    // vector.
    EXPECT_EQ(request->kind, c.kind) << (c.options.empty() ? "" : c.options[0]);
    EXPECT_EQ(request->new_window, c.new_window);
    EXPECT_EQ(request->locations.size(), c.kept_locations);
  }
}

TEST(CommandLine, SelectWithoutPathIsRefused) {
  auto request = tw::LaunchRequest::from_arguments({"--select"}, {});
  ASSERT_FALSE(request.has_value());
  EXPECT_EQ(request.error().kind, tw::CommandLineError::Kind::SelectNeedsPath);
  EXPECT_EQ(request.error().message, "--select needs a file path.");
}

TEST(CommandLine, LocationsResolveRelativeToTheGivenFolder) {
  auto locations = tw::locations_from_arguments({"notes.txt", "/etc", "sftp://host/x"}, "/srv/data");
  ASSERT_TRUE(locations.has_value());
  EXPECT_EQ(*locations, (std::vector<std::string>{"file:///srv/data/notes.txt", "file:///etc",
                                                  "sftp://host/x"}));
}

TEST(CommandLine, PrecheckRefusesBadLocationsAndLonelySelect) {
  // GIO keeps the escaped control character; the normaliser refuses it with its own sentence.
  auto bad = tw::precheck_command_line(argv_of({"smb://server/a%01b"}));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().kind, tw::CommandLineError::Kind::BadLocation);
  EXPECT_FALSE(bad.error().message.empty());
  // The precheck follows the same precedence as the request: a lone --select is refused, but
  // --quit outranks it and needs no path.
  EXPECT_FALSE(tw::precheck_command_line(argv_of({"--select"})).has_value());
  EXPECT_TRUE(tw::precheck_command_line(argv_of({"--select", "--quit"})).has_value());
  // An option-looking word after "--" is a location, so --select has its path.
  EXPECT_TRUE(tw::precheck_command_line(argv_of({"--select", "--", "--odd-name"})).has_value());
}

// An item to select is named by its file name's bytes; an address to open is not, and a bad
// folder is refused either way.
TEST(CommandLine, ItemsToSelectKeepTheirNamesBytes) {
  const struct {
    std::vector<std::string> args;
    // Passed as the third argument: true reads the words as file names and escapes odd bytes, so a
    // newline becomes %0A; false reads them as addresses, where the same newline is refused.
    bool items;
    const char* want;  // nullptr: refused
  } cases[] = {
      {{"/srv/two\nlines.txt"}, true, "file:///srv/two%0Alines.txt"},
      {{"/srv/\xff.txt"}, true, "file:///srv/%FF.txt"},
      {{"/srv/two\nlines.txt"}, false, nullptr},
      {{"smb://server/a%01b"}, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    auto locations = tw::locations_from_arguments(c.args, "/", c.items);
    if (c.want == nullptr) {
      EXPECT_FALSE(locations.has_value());
      // A refused row has no value to dereference and no expected string to build.
      continue;
    }
    ASSERT_TRUE(locations.has_value()) << locations.error().message;
    EXPECT_EQ(*locations, std::vector<std::string>{c.want});
  }
  // The precheck has to see from --select that the word is an item, since the same path read as an
  // address is refused.
  EXPECT_TRUE(tw::precheck_command_line(argv_of({"--select", "/srv/two\nlines.txt"})).has_value());
}

TEST(CommandLine, RestartIsDroppedBeforeTheStartGoesOn) {
  // The first word is taken for the program name and kept whatever it says, so of the two leading
  // "--restart" only the second goes. The one after "--" is a location and stays.
  EXPECT_EQ(tw::without_restart({"--restart", "--restart", "/tmp/a", "--", "--restart"}),
            (std::vector<std::string>{"--restart", "/tmp/a", "--", "--restart"}));
  EXPECT_EQ(tw::without_restart(argv_of({"--restart", "/tmp/a", "--", "--restart"})),
            (std::vector<std::string>{"tidewell", "/tmp/a", "--", "--restart"}));
}

TEST(CommandLine, OnlyFuseFolderLocationsAreMapped) {
  // Addresses outside the FUSE folder, remote or local, come back unchanged.
  EXPECT_EQ(tw::network_location_of_fuse_path("smb://server/share"), "smb://server/share");
  EXPECT_EQ(tw::network_location_of_fuse_path("file:///home/user/a"), "file:///home/user/a");
  // Without a mount behind it a FUSE path stays as it is.
  std::string inside = std::string("file://") + g_get_user_runtime_dir() + "/gvfs/nothing/x";
  EXPECT_EQ(tw::network_location_of_fuse_path(inside), inside);
}

// A new window opens where the active one is when that is a place of files, near or far; a
// device and the program's own pages give the default start instead.
TEST(NewWindow, KeepsTheActiveAddressOnlyForPlacesOfFiles) {
  const struct {
    const char* address;
    bool kept;
  } cases[] = {
      {"file:///home/ann/Documents", true},
      {"smb://nas/media", true},
      {"SMB://nas/media", true},
      {"sftp://host/srv", true},
      {"ssh://host/srv", true},
      {"ftp://host/pub", true},
      {"ftps://host/pub", true},
      {"dav://host/dav", true},
      {"davs://host/dav", true},
      {"webdav://host/dav", true},
      {"webdavs://host/dav", true},
      {"nfs://host/export", true},
      {"onedrive://me/Documents", true},
      {"google-drive://me/Drive", true},
      {"mtp://phone/Internal", false},
      {"afc://ipad/", false},
      {"gphoto2://camera/", false},
      {"trash:///", false},
      {"recent:///", false},
      {"network:///", false},
      {"tw:home", false},
      {"tw:pc", false},
      {"tw:settings", false},
      {"", false},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> kept = tw::new_window_address(c.address);
    EXPECT_EQ(kept.has_value(), c.kept) << c.address;
    if (kept) {
      EXPECT_EQ(*kept, c.address);
    }
  }
}

}  // namespace
