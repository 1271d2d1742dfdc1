#include "tw-core/integration/dialog_folders.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <tuple>

#include "tw-core/network/fuse_paths.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

class DialogFolderStore : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("tw-dialog-folders-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::permissions(folder_, fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path file() const { return folder_ / "dialog-folders.json"; }
  void write(const std::string& text) const {
    std::ofstream(file()) << text;
    fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write);
  }
  std::string read() const {
    std::stringstream text;
    text << std::ifstream(file()).rdbuf();
    return text.str();
  }
  fs::path folder_;
};

TEST_F(DialogFolderStore, RemembersTheFirstProposalAndTheLastFolder) {
  DialogFolders store = DialogFolders::load(folder_);
  EXPECT_TRUE(store.apps.empty());
  ASSERT_TRUE(store.remember("org.example.Editor", "/srv/docs", "file:///srv/docs/out"));
  EXPECT_EQ(read(),
            "{\n  \"apps\": [\n    {\n      \"app\": \"org.example.Editor\",\n      \"initial\": \"file:///srv/docs\",\n"
            "      \"last\": \"file:///srv/docs/out\"\n    }\n  ]\n}");
  // The first proposal stays; a later one does not replace it, and the record moves to the front.
  ASSERT_TRUE(store.remember("exe:viewer", std::nullopt, "SMB://ann:secret@nas/media"));
  ASSERT_TRUE(store.remember("org.example.Editor", "/elsewhere", "file:///srv/other"));
  DialogFolders again = DialogFolders::load(folder_);
  ASSERT_EQ(again.apps.size(), 2u);
  EXPECT_EQ(again.apps[0], (AppFolders{"org.example.Editor", "file:///srv/docs", "file:///srv/other"}));
  EXPECT_EQ(again.apps[1], (AppFolders{"exe:viewer", "", "smb://nas/media"}));
  EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // Places outside the known schemes, and keys too long, are not remembered.
  const std::string before = read();
  ASSERT_TRUE(again.remember("org.example.Editor", std::nullopt, "trash:///"));
  ASSERT_TRUE(again.remember(std::string(4097, 'k'), std::nullopt, "file:///srv"));
  EXPECT_EQ(read(), before);
  ASSERT_TRUE(again.remember(std::string(4096, 'k'), std::nullopt, "file:///srv"));
  EXPECT_EQ(DialogFolders::load(folder_).apps.size(), 3u);
}

TEST_F(DialogFolderStore, KeepsOnlyTheFiftyMostRecentApplications) {
  DialogFolders store = DialogFolders::load(folder_);
  for (int i = 0; i < 51; ++i) ASSERT_TRUE(store.remember("app" + std::to_string(i), std::nullopt, "file:///tmp"));
  DialogFolders loaded = DialogFolders::load(folder_);
  ASSERT_EQ(loaded.apps.size(), 50u);
  EXPECT_EQ(loaded.apps.front().app, "app50");
  EXPECT_EQ(loaded.apps.back().app, "app1") << "the least recently used went";
}

// The file as written: two-space pretty print, a comma between records, strings escaped as JSON
// asks with other characters written as they are, invalid UTF-8 replaced, no records as "[]".
TEST_F(DialogFolderStore, WritesTheFileInItsPrettyFormWithStringsEscaped) {
  const auto one = [](const std::string& app, const std::string& last) {
    return "    {\n      \"app\": " + app + ",\n      \"initial\": \"\",\n      \"last\": " + last + "\n    }";
  };
  struct Case {
    std::string app;
    std::string written;
  };
  const Case cases[] = {
      {"org.example.Plain", "\"org.example.Plain\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"tab\tline\nend\r", "\"tab\\tline\\nend\\r\""},
      {std::string("nul\0bell\x07", 9), "\"nul\\u0000bell\\u0007\""},
      {"del\x7F", "\"del\x7F\""},
      {"Grüße 東京", "\"Grüße 東京\""},
      {"bad\xFF" "byte", "\"bad\xEF\xBF\xBD" "byte\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    fs::remove(file());
    ASSERT_TRUE(DialogFolders::load(folder_).remember(c.app, std::nullopt, "file:///srv"));
    EXPECT_EQ(read(), "{\n  \"apps\": [\n" + one(c.written, "\"file:///srv\"") + "\n  ]\n}");
  }
  fs::remove(file());
  ASSERT_TRUE(DialogFolders::load(folder_).remember("one", std::nullopt, "file:///srv/1"));
  ASSERT_TRUE(DialogFolders::load(folder_).remember("two", std::nullopt, "file:///srv/2"));
  EXPECT_EQ(read(), "{\n  \"apps\": [\n" + one("\"two\"", "\"file:///srv/2\"") + ",\n" +
                        one("\"one\"", "\"file:///srv/1\"") + "\n  ]\n}");
  write(R"({"apps": [["a/b", "", "file:///tmp"]]})");
  (void)DialogFolders::load(folder_);
  EXPECT_EQ(read(), "{\n  \"apps\": []\n}");
}

// Each remember starts from the file as it is now: what another window wrote since stays, and a
// record the file does not keep when read is gone from the next write too.
TEST_F(DialogFolderStore, RemembersOnTopOfTheFileAsItIsNow) {
  DialogFolders first = DialogFolders::load(folder_), second = DialogFolders::load(folder_);
  ASSERT_TRUE(first.remember("one", std::nullopt, "file:///srv/1"));
  ASSERT_TRUE(second.remember("two", std::nullopt, "file:///srv/2"));
  ASSERT_TRUE(first.remember("three", std::nullopt, "file:///srv/3"));
  const auto apps_of = [](const DialogFolders& store) {
    std::vector<std::string> out;
    for (const AppFolders& record : store.apps) out.push_back(record.app);
    return out;
  };
  EXPECT_EQ(apps_of(DialogFolders::load(folder_)), (std::vector<std::string>{"three", "two", "one"}));

  ASSERT_TRUE(first.remember("a/b", std::nullopt, "file:///srv/4"));
  ASSERT_TRUE(first.remember("four", std::nullopt, "file:///srv/4"));
  EXPECT_EQ(read().find("a/b"), std::string::npos) << read();
  EXPECT_EQ(apps_of(DialogFolders::load(folder_)), (std::vector<std::string>{"four", "three", "two", "one"}));

  write(R"({"apps": [{"app": "five", "initial": "", "last": "FILE:///srv/5"}]})");
  ASSERT_TRUE(first.remember("six", std::nullopt, "file:///srv/6"));
  EXPECT_EQ(DialogFolders::load(folder_).apps,
            (std::vector<AppFolders>{{"six", "", "file:///srv/6"}, {"five", "", "file:///srv/5"}}));
}

TEST_F(DialogFolderStore, CleansWhatItCanAndIgnoresWhatItCannotRead) {
  std::string sixty = "{\"apps\": [";
  for (int i = 0; i < 60; ++i) sixty += std::format("{}[\"a{}\", \"\", \"file:///tmp\"]", i ? "," : "", i);
  sixty += "], \"other\": 1}";
  struct Case {
    const char* what;
    std::string text;
    std::size_t kept;
    bool rewritten;
  };
  const std::vector<Case> cases = {
      {"sixty records", sixty, 50, true},
      {"a key holding a slash", R"({"apps": [{"app": "a/b", "initial": "", "last": "file:///tmp"}, ["ok", "", "file:///tmp"]]})", 1, true},
      {"a folder not yet in normal form", R"({"apps": [{"app": "a", "initial": "", "last": "FILE:///tmp"}]})", 1, true},
      {"no apps", R"({"other": true})", 0, false},
      {"a record without its initial folder", R"({"apps": [{"app": "a", "last": "file:///tmp"}]})", 0, false},
      {"a key given twice", R"({"apps": [{"app": "a", "app": "b", "initial": "", "last": "file:///tmp"}]})", 0, false},
      {"not JSON", "apps", 0, false},
      {"too big", "{\"apps\": []}" + std::string(600 * 1024, ' '), 0, false},
  };
  for (const Case& c : cases) {
    write(c.text);
    DialogFolders store = DialogFolders::load(folder_);
    EXPECT_EQ(store.apps.size(), c.kept) << c.what;
    EXPECT_EQ(read() != c.text, c.rewritten) << c.what;
  }
}

TEST(DialogFolderCandidates, OrdersWhereAPickerMayStart) {
  const AppFolders record{"a", "file:///proj", "file:///proj/sub"};
  const AppFolders home_last{"a", "file:///proj", "file:///home/u"};
  const std::vector<std::string> standard = {"/home/u/Documents", "/home/u/Desktop", "/home/u"};
  using P = StartPath;
  using L = StartLocation;
  struct Case {
    const char* what;
    std::optional<std::string> start, proposed;
    const AppFolders* record;
    std::vector<StartCandidate> expected;
  };
  const std::vector<Case> cases = {
      {"no record", std::nullopt, "/proj", nullptr,
       {P{"/proj"}, P{"/home/u/Documents"}, P{"/home/u/Desktop"}, P{"/home/u"}}},
      {"the first proposal again", std::nullopt, "/proj/", &record,
       {L{"file:///proj/sub"}, P{"/proj/"}, P{"/home/u/Documents"}, P{"/home/u/Desktop"}, P{"/home/u"}}},
      {"another proposal", std::nullopt, "/other", &record,
       {P{"/other"}, L{"file:///proj/sub"}, P{"/home/u/Documents"}, P{"/home/u/Desktop"}, P{"/home/u"}}},
      {"a save next to a current file", "/files", "/proj", &record,
       {P{"/files"}, P{"/proj"}, L{"file:///proj/sub"}, P{"/home/u/Documents"}, P{"/home/u/Desktop"}, P{"/home/u"}}},
      {"a last folder that is a standard one", std::nullopt, std::nullopt, &home_last,
       {P{"/home/u"}, P{"/home/u/Documents"}, P{"/home/u/Desktop"}}},
      {"a proposal that is a standard one", std::nullopt, "/home/u/Desktop", nullptr,
       {P{"/home/u/Desktop"}, P{"/home/u/Documents"}, P{"/home/u"}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(start_folder_candidates(c.start, c.proposed, c.record, standard), c.expected) << c.what;
}

TEST(DialogFolderCandidates, ComparesFoldersInOneNormalForm) {
  fs::create_directories(gvfs_fuse_folder());
  const std::string fuse = "file://" + gvfs_fuse_folder();
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"SMB://ann:pw@nas/media", "smb://nas/media"},
      {fuse + "/smb-share:server=nas,share=media/x", "smb://nas/media/x"},
      {fuse + "/unknown-mount/x", std::nullopt},
      {"trash:///", std::nullopt},
      {"recent:///", std::nullopt},
      {"no scheme", std::nullopt},
      {"file:///a\x01" "b", std::nullopt},
  };
  for (const auto& [text, normal] : cases) EXPECT_EQ(normalise_dialog_location(text), normal) << text;
}

TEST(DialogFolderCandidates, AShareWrittenWithoutAUserOpensAsTheMountedUsersShare) {
  struct Case {
    const char* what;
    std::string location;
    std::vector<std::string> roots;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"the one signed-in mount of the share", "smb://nas/media/docs",
       {"file:///", "smb://anna@nas/media/"}, "smb://anna@nas/media/docs"},
      {"the share itself", "smb://nas/media", {"smb://anna@nas/media/"}, "smb://anna@nas/media"},
      {"a mount without a user", "smb://nas/media/docs", {"smb://nas/media/"}, std::nullopt},
      {"a longer share name is another share", "smb://nas/mediaX/docs", {"smb://anna@nas/media/"}, std::nullopt},
      {"another server", "smb://other/media/docs", {"smb://anna@nas/media/"}, std::nullopt},
      {"two users of the same share", "smb://nas/media/docs",
       {"smb://anna@nas/media/", "smb://bo@nas/media/"}, std::nullopt},
      {"the same mount listed twice", "sftp://host/srv/x",
       {"sftp://anna@host/srv/", "sftp://anna@host/srv"}, "sftp://anna@host/srv/x"},
      {"no mounts", "smb://nas/media/docs", {}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(mount_uri_for_location(c.location, c.roots), c.expected) << c.what;
}

TEST(DialogFolderCandidates, ALocalPathOfASignedInShareOpensAsThePath) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"sftp://anna@host/srv/x", "/run/user/1/gvfs/sftp:host=host,user=anna/srv/x",
       "file:///run/user/1/gvfs/sftp:host=host,user=anna/srv/x"},
      {"smb://nas/media/x", "/run/user/1/gvfs/smb-share:server=nas,share=media/x", "smb://nas/media/x"},
      {"file:///home/u/x", "/home/u/x", "file:///home/u/x"},
      {"not a uri", "/home/u/x", "not a uri"},
  };
  for (const auto& [uri, path, expected] : cases) EXPECT_EQ(location_of_local_path(uri, path), expected) << uri;
}

}  // namespace
}  // namespace tw
