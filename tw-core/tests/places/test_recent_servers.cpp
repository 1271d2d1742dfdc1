// Recent servers from GTK's two XBEL files: network addresses only, newest visit first, one of
// each, at most ten.
#include <gtest/gtest.h>
#include <glib.h>

#include <filesystem>

#include <memory>

#include "tw-core/base/gobject.hpp"
#include "tw-core/places/recent_servers.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

struct Entry {
  const char* uri;
  gint64 visited;  // 0: none
};

fs::path write_xbel(const fs::path& folder, const char* name, std::initializer_list<Entry> entries) {
  GBookmarkFile* file = g_bookmark_file_new();
  for (const Entry& e : entries) {
    g_bookmark_file_set_title(file, e.uri, "x");
    // An entry without an application is not written.
    g_bookmark_file_add_application(file, e.uri, "chooser", "true");
    // Adding the application stamps a visit: set (or clear, with 0) the time after it.
    GDateTime* when = g_date_time_new_from_unix_utc(e.visited);
    g_bookmark_file_set_visited_date_time(file, e.uri, when);
    g_date_time_unref(when);
  }
  const fs::path path = folder / name;
  EXPECT_TRUE(g_bookmark_file_to_file(file, path.c_str(), nullptr));
  g_bookmark_file_free(file);
  return path;
}

class RecentServers : public ::testing::Test {
 protected:
  void SetUp() override {
    gchar* dir = g_dir_make_tmp("tw-servers-XXXXXX", nullptr);
    folder_ = dir;
    g_free(dir);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

TEST_F(RecentServers, NewestFirstOnceEachNetworkOnly) {
  EXPECT_TRUE(recent_servers(folder_ / "none4", folder_ / "none3").empty());
  const fs::path four = write_xbel(folder_, "four", {{"smb://nas/share", 100}, {"sftp://old.example/", 0},
                                                     {"file:///home/u", 500}, {"trash:///", 600}});
  const fs::path three = write_xbel(folder_, "three", {{"smb://nas/share", 300}, {"ftp://files.example/", 200},
                                                      {"dav://quiet.example/", 0}});
  const auto list = recent_servers(four, three);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].rfind("smb://nas/share", 0), 0u) << list[0];
  EXPECT_EQ(list[1].rfind("ftp://files.example", 0), 0u) << list[1];
  // Without a visit time: after the rest, gtk-4.0's first.
  EXPECT_EQ(list[2].rfind("sftp://old.example", 0), 0u) << list[2];
  EXPECT_EQ(list[3].rfind("dav://quiet.example", 0), 0u) << list[3];
}

TEST_F(RecentServers, CredentialsAreNotListed) {
  const fs::path file = write_xbel(folder_, "creds", {{"sftp://ann:secret@host.example/srv", 30},
                                                      {"smb://nas/share", 20},
                                                      {"sftp://host.example/srv", 10}});
  const auto list = recent_servers(file, folder_ / "none");
  ASSERT_EQ(list.size(), 2u);
  for (const std::string& address : list) EXPECT_EQ(address.find("secret"), std::string::npos) << address;
  // The entry with a sign-in is left out; the same server recorded without one stays, at its own time.
  EXPECT_EQ(list[0].rfind("smb://nas/share", 0), 0u) << list[0];
  EXPECT_EQ(list[1].rfind("sftp://host.example/srv", 0), 0u) << list[1];
}

TEST_F(RecentServers, TenAtMost) {
  GBookmarkFile* file = g_bookmark_file_new();
  for (int i = 0; i < 12; ++i) {
    const std::string uri = "smb://host" + std::to_string(i) + "/share";
    g_bookmark_file_set_title(file, uri.c_str(), "x");
    g_bookmark_file_add_application(file, uri.c_str(), "chooser", "true");
    GDateTime* when = g_date_time_new_from_unix_utc(1000 + i);
    g_bookmark_file_set_visited_date_time(file, uri.c_str(), when);
    g_date_time_unref(when);
  }
  ASSERT_TRUE(g_bookmark_file_to_file(file, (folder_ / "many").c_str(), nullptr));
  g_bookmark_file_free(file);
  const auto list = recent_servers(folder_ / "many", folder_ / "none");
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front().rfind("smb://host11/", 0), 0u);
  EXPECT_EQ(list.back().rfind("smb://host2/", 0), 0u);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

class RecordingServers : public ::testing::Test {
 protected:
  void SetUp() override {
    gchar* dir = g_dir_make_tmp("tw-record-XXXXXX", nullptr);
    root_ = dir;
    g_free(dir);
    file_ = root_ / "gtk-4.0" / "servers";
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  GBookmarkFile* load() {
    GBookmarkFile* bookmarks = g_bookmark_file_new();
    EXPECT_TRUE(g_bookmark_file_load_from_file(bookmarks, file_.c_str(), nullptr));
    return bookmarks;
  }
  std::filesystem::path root_, file_;
};

TEST_F(RecordingServers, AddressesWithoutPasswordsTitlesAndVisits) {
  // No folder and no file yet: both are made.
  ASSERT_TRUE(write_recent_server(file_, "sftp://ann:secret@host.example/srv/", "Files", nullptr));
  ASSERT_TRUE(write_recent_server(file_, "file:///tmp", "Local", nullptr));
  ASSERT_TRUE(write_recent_server(file_, "mtp://phone/", "Phone", nullptr));
  ASSERT_TRUE(write_recent_server(file_, "sftp://ann:secret@host.example/srv/", "", nullptr));
  GBookmarkFile* bookmarks = load();
  gsize count = 0;
  gchar** uris = g_bookmark_file_get_uris(bookmarks, &count);
  ASSERT_EQ(count, 1u) << "local and device addresses stay out; the same server once";
  const std::string uri = uris[0];
  g_strfreev(uris);
  EXPECT_EQ(uri, "sftp://host.example/srv") << "the sign-in part is left out";
  GLibPtr<char> title{g_bookmark_file_get_title(bookmarks, uri.c_str(), nullptr)};
  EXPECT_STREQ(title.get(), "Files") << "an empty name keeps the title";
  guint registered = 0;
  EXPECT_TRUE(g_bookmark_file_get_application_info(bookmarks, uri.c_str(), "Tidewell", nullptr, &registered,
                                                   nullptr, nullptr));
  EXPECT_EQ(registered, 2u);
  g_bookmark_file_free(bookmarks);

  // A file that does not parse is not overwritten.
  g_file_set_contents(file_.c_str(), "not a bookmark file", -1, nullptr);
  GError* error = nullptr;
  EXPECT_FALSE(write_recent_server(file_, "smb://nas/share", "", &error));
  EXPECT_NE(error, nullptr);
  g_clear_error(&error);
  GLibPtr<char> kept;
  ASSERT_TRUE(g_file_get_contents(file_.c_str(), std::out_ptr(kept), nullptr, nullptr));
  EXPECT_STREQ(kept.get(), "not a bookmark file");
}

// Other programs' dialogs read this file: the sign-in part of the addresses that carry one in
// the open is left out, and no password is kept for any other scheme either.
TEST_F(RecordingServers, TheSharedFileHoldsNoSignIn) {
  const struct {
    const char* typed;
    const char* stored;
  } cases[] = {
      {"ftp://ann:secret@files.example/pub/", "ftp://files.example/pub"},
      {"ftps://ann@files.example/", "ftps://files.example/"},
      {"dav://ann:secret@dav.example/team/", "dav://dav.example/team"},
      {"davs://ann:secret@dav.example/", "davs://dav.example/"},
      {"ssh://ann:secret@shell.example/home/", "sftp://shell.example/home"},
      {"webdavs://ann:secret@dav.example/", "davs://dav.example/"},
      {"google-drive://ann:secret@drive.example/", "google-drive://ann@drive.example/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    std::filesystem::remove(file_);
    ASSERT_TRUE(write_recent_server(file_, c.typed, "", nullptr));
    GLibPtr<char> text;
    ASSERT_TRUE(g_file_get_contents(file_.c_str(), std::out_ptr(text), nullptr, nullptr));
    EXPECT_EQ(std::string(text.get()).find("secret"), std::string::npos);
    GBookmarkFile* bookmarks = load();
    gsize count = 0;
    gchar** uris = g_bookmark_file_get_uris(bookmarks, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(uris[0], c.stored);
    g_strfreev(uris);
    g_bookmark_file_free(bookmarks);
  }
}

// Updates that meet used to load, change and write the whole file each: the later write won.
TEST_F(RecordingServers, UpdatesThatMeetKeepEveryServer) {
  constexpr int kServers = 24;
  int done = 0;
  for (int i = 0; i < kServers; ++i)
    record_recent_server(file_, "smb://server" + std::to_string(i) + "/share", "", [&] { ++done; });
  const gint64 end = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while (done < kServers && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, TRUE);
  ASSERT_EQ(done, kServers);
  GBookmarkFile* bookmarks = load();
  EXPECT_EQ(g_bookmark_file_get_size(bookmarks), kServers);
  g_bookmark_file_free(bookmarks);
}

}  // namespace
}  // namespace tw
