// Restoring to the original place when the folders on the way are not all the user's. Started
// as root, the test lays out a shared folder open to all (sticky, as /tmp is) where another
// user has put a link in place of the user's folder, then restores as the unprivileged test
// user through the test harness (a private home, bus and GVfs of that user), which reports one
// line per case. Started as anyone else, only the cases of the user's own folders run.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/transfer/restore.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFixtureVariable = "TW_RESTORE_OWNERS_FIXTURE";
constexpr uid_t kOtherUser = 65534;  // nobody

struct Case {
  const char* what;
  const char* original;  // where the item was, below the fixture
  bool over;             // restored over the item that now holds its name, not beside it
  bool other_user;       // needs another user's folder or link: checked only when started as root
  const char* lands;     // where the restored item is then, or "" when it stays in the bin
  const char* told;      // the refusal
};

const Case kCases[] = {
    {"the user's own folder", "own/proj/notes.txt", false, false, "own/proj/notes.txt", ""},
    {"a folder of the user's that is gone", "own/gone/deeper/notes.txt", false, false,
     "own/gone/deeper/notes.txt", ""},
    {"the user's own link in the shared folder", "shared/mine/notes.txt", false, false,
     "own/elsewhere/notes.txt", ""},
    {"another user's link where the user's folder was", "shared/proj/notes.txt", false, true, "",
     "The original folder of “notes.txt” is reached through “{fixture}/shared/proj”, a link that "
     "belongs to another user, so it was left in the Recycle Bin."},
    {"a folder that is gone from the system's sticky shared folder", "shared/gone/notes.txt", false, true,
     "shared/gone/notes.txt", ""},
    {"a folder that is gone from a folder of the system's that is not sticky", "gone/notes.txt", false, true, "",
     "The original folder “{fixture}/gone” of “notes.txt” is gone, and it is not made again "
     "inside a folder of another user, so it was left in the Recycle Bin."},
    {"replacing a file found through another user's link", "shared/proj/report.txt", true, true, "",
     "The original folder of “report.txt” is reached through “{fixture}/shared/proj”, a link that "
     "belongs to another user, so it was left in the Recycle Bin."},
    {"another user's folder made where the user's folder was", "shared/proj3/r.txt", false, true, "",
     "The original folder “{fixture}/shared/proj3” of “r.txt” belongs to another user, so it was "
     "left in the Recycle Bin."},
    {"replacing their file in their folder", "shared/proj3/report.txt", true, true, "",
     "The original folder “{fixture}/shared/proj3” of “report.txt” belongs to another user, so it "
     "was left in the Recycle Bin."},
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string with_fixture(std::string text, const fs::path& fixture) {
  for (std::size_t at; (at = text.find("{fixture}")) != std::string::npos;)
    text.replace(at, 9, fixture.string());
  return text;
}

// The bin's item that came from `original`, or "".
std::string bin_uri_of(const std::string& original) {
  const Ref<GFile> root = adopt(g_file_new_for_uri("trash:///"));
  GFileEnumerator* e = g_file_enumerate_children(root.get(), "standard::name,trash::orig-path",
                                                 G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
  std::string found;
  for (GFileInfo* info = nullptr; e && (info = g_file_enumerator_next_file(e, nullptr, nullptr));
       g_object_unref(info)) {
    const char* orig = g_file_info_get_attribute_byte_string(info, "trash::orig-path");
    if (orig == nullptr || original != orig) continue;
    GFile* child = g_file_enumerator_get_child(e, info);
    gchar* uri = g_file_get_uri(child);
    found = uri;
    g_free(uri);
    g_object_unref(child);
  }
  if (e) g_object_unref(e);
  return found;
}

// The user's side: puts one item per case into the user's own Recycle Bin as if it had been
// deleted from its original place, restores it there, and reports one line per case:
// "<index> restored|refused|missing <text>" and whether it is still in the bin.
std::string restore_cases(const fs::path& fixture, bool other_users) {
  const fs::path trash = fs::path(g_get_user_data_dir()) / "Trash";
  fs::create_directories(trash / "files");
  fs::create_directories(trash / "info");
  GDateTime* now = g_date_time_new_now_local();
  gchar* stamp = g_date_time_format(now, "%Y-%m-%dT%H:%M:%S");
  g_date_time_unref(now);
  std::vector<std::size_t> run;
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    if (kCases[i].other_user && !other_users) continue;
    const std::string name = "owners-" + std::to_string(i);
    std::ofstream(trash / "files" / name) << "case " << i;
    std::ofstream(trash / "info" / (name + ".trashinfo"))
        << "[Trash Info]\nPath=" << (fixture / kCases[i].original).string() << "\nDeletionDate=" << stamp
        << "\n";
    run.push_back(i);
  }
  g_free(stamp);
  std::ostringstream lines;
  const OperationContext context;
  for (std::size_t i : run) {
    const std::string original = (fixture / kCases[i].original).string();
    const std::string item = bin_uri_of(original);
    lines << i << ' ';
    if (item.empty()) {
      lines << "missing not in the bin\n";
      continue;
    }
    const Ref<GFile> target = adopt(g_file_new_for_path(original.c_str()));
    const auto restored = kCases[i].over
                              ? restore_over_original({2, 0, item, ""}, target.get(), context)
                              : restore_item(item, "", context);
    lines << (restored ? "restored " + *restored : "refused " + restored.error().sentence)
          << (bin_uri_of(original).empty() ? "" : " (still in the bin)") << '\n';
  }
  return lines.str();
}

TEST(RestoreOwners, TheOriginalFolderIsReachedOnlyThroughTheUsersOwnLinksAndFolders) {
  const bool root = ::geteuid() == 0;
  const passwd* user = getpwnam(getenv("TW_TEST_USER") ? getenv("TW_TEST_USER") : "twtest");
  if (root && user == nullptr) GTEST_SKIP() << "no unprivileged test user";
  const char* source_root = getenv("TW_SOURCE_ROOT");
  if (root && source_root == nullptr) GTEST_SKIP() << "no test harness to become the test user";
  const uid_t uid = root ? user->pw_uid : ::getuid();
  const gid_t gid = root ? user->pw_gid : ::getgid();

  std::string pattern = (fs::temp_directory_path() / "tw-owners-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path fixture = pattern;
  ASSERT_EQ(::chmod(fixture.c_str(), 0755), 0);
  for (const char* folder : {"own", "own/proj", "own/elsewhere"}) {
    fs::create_directory(fixture / folder);
    ASSERT_EQ(::chown((fixture / folder).c_str(), uid, gid), 0) << folder;
  }
  // The shared folder is root's when started as root, like /tmp.
  fs::create_directory(fixture / "shared");
  ASSERT_EQ(::chmod((fixture / "shared").c_str(), 01777), 0);
  fs::create_symlink(fixture / "own/elsewhere", fixture / "shared/mine");
  ASSERT_EQ(::lchown((fixture / "shared/mine").c_str(), uid, gid), 0);
  if (root) {
    // The other user's drop folder: the user may put files in, but not even list it.
    fs::create_directory(fixture / "shared/drop");
    ASSERT_EQ(::chown((fixture / "shared/drop").c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(::chmod((fixture / "shared/drop").c_str(), 0733), 0);
    std::ofstream(fixture / "shared/drop/report.txt") << "theirs";
    ASSERT_EQ(::chown((fixture / "shared/drop/report.txt").c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(::chmod((fixture / "shared/drop/report.txt").c_str(), 0666), 0);
    fs::create_symlink(fixture / "shared/drop", fixture / "shared/proj");
    ASSERT_EQ(::lchown((fixture / "shared/proj").c_str(), kOtherUser, kOtherUser), 0);
    // Their real folder where the user's was, open to the user's files but not to a listing.
    fs::create_directory(fixture / "shared/proj3");
    std::ofstream(fixture / "shared/proj3/report.txt") << "theirs";
    for (const char* made : {"shared/proj3/report.txt", "shared/proj3"})
      ASSERT_EQ(::chown((fixture / made).c_str(), kOtherUser, kOtherUser), 0) << made;
    ASSERT_EQ(::chmod((fixture / "shared/proj3/report.txt").c_str(), 0666), 0);
    ASSERT_EQ(::chmod((fixture / "shared/proj3").c_str(), 0733), 0);
  } else {
    std::cerr << "not root: the cases of another user's folders are not checked\n";
  }

  std::string told;
  if (root) {
    // The harness drops to the test user, with a home, bus and GVfs of its own.
    const std::string harness = fs::path(source_root) / "build-aux/test-env";
    const std::string self = fs::read_symlink("/proc/self/exe");
    gchar** env = g_get_environ();
    env = g_environ_setenv(env, kFixtureVariable, fixture.c_str(), TRUE);
    env = g_environ_setenv(env, "TW_TEST_AS_ROOT", "0", TRUE);
    const char* argv[] = {harness.c_str(), self.c_str(), nullptr};
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = 0;
    GError* error = nullptr;
    const bool ran = g_spawn_sync(nullptr, const_cast<char**>(argv), env, G_SPAWN_DEFAULT, nullptr,
                                  nullptr, &out, &err, &status, &error);
    g_strfreev(env);
    ASSERT_TRUE(ran) << error->message;
    told = out;
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << err;
    g_free(out);
    g_free(err);
  } else {
    told = restore_cases(fixture, false);
  }

  std::istringstream lines(told);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) got.push_back(line);
  std::size_t next = 0;
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    if (c.other_user && !root) continue;
    SCOPED_TRACE(c.what);
    ASSERT_LT(next, got.size()) << told;
    const std::string line = got[next++];
    if (*c.lands != '\0') {
      EXPECT_EQ(line, std::to_string(i) + " restored " +
                          GioNode::from_path(fixture / c.original).uri());
      EXPECT_EQ(read_file(fixture / c.lands), "case " + std::to_string(i));
    } else {
      EXPECT_EQ(line, std::to_string(i) + " refused " + with_fixture(c.told, fixture) +
                          " (still in the bin)");
    }
  }
  if (root) {
    EXPECT_FALSE(fs::exists(fixture / "shared/drop/notes.txt"));
    EXPECT_EQ(read_file(fixture / "shared/drop/report.txt"), "theirs");
    EXPECT_FALSE(fs::exists(fixture / "gone"));
    struct stat made {};
    ASSERT_EQ(::stat((fixture / "shared/gone").c_str(), &made), 0);
    EXPECT_EQ(made.st_uid, uid) << "the folder made again is the user's";
    EXPECT_FALSE(fs::exists(fixture / "shared/proj3/r.txt"));
    EXPECT_EQ(read_file(fixture / "shared/proj3/report.txt"), "theirs");
  }
  std::error_code ec;
  fs::remove_all(fixture, ec);
}

}  // namespace
}  // namespace tw

int main(int argc, char** argv) {
  // The test user's side, started by the harness from the test above.
  if (const char* fixture = getenv(tw::kFixtureVariable)) {
    if (::geteuid() == 0) {
      std::cout << "the harness did not drop to the test user\n";
      return 1;
    }
    std::cout << tw::restore_cases(fixture, true);
    return 0;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
