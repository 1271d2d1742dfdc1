/*
 * Checks which files count as desktop links, how a link's URL is sorted or refused, and how the
 * time-bounded look-up delivers its answer. The fixture gives a test its own temporary folder and
 * its own thread-default main context. The file reader is called directly, while the bounded call
 * goes through a helper that iterates that context until the callback has run, turning the late
 * answer into a return value. Two tests pass their own look-up function, one to count calls and
 * one to hang past the bound.
 */
#include "tw-app/bounded_io/bounded_io.hpp"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace tw {
namespace {

namespace fs = std::filesystem;

const std::string kRefusal = "This link points to an address Tidewell cannot open.";

class BoundedIo : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/tw-look-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
  }
  void TearDown() override {
    // The context has to be popped on the thread that pushed it, before the fixture gives up its
    // reference.
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
    fs::remove_all(root_);
  }
  fs::path link(const char* name, const std::string& url, const char* type = "Link") {
    const fs::path path = root_ / name;
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is returned. Reusing a name overwrites the earlier file.
    std::ofstream(path) << "[Desktop Entry]\nName=x\nType=" << type << "\nURL=" << url << "\n";
    return path;
  }
  static std::string uri(const fs::path& path) { return "file://" + path.string(); }

  // Runs the bounded look-up and iterates the main context until it answers.
  std::optional<LinkTarget> look(std::string_view uri, std::string_view name,
                                 std::optional<std::string_view> type, FileLook custom = {},
                                 std::chrono::milliseconds bound = kLinkLookBound) {
    // The callback writes to these locals by reference, so this function must stay until the
    // answer has come.
    bool answered = false;
    std::optional<LinkTarget> result;
    read_link_target_bounded(
        uri, name, type,
        [&](std::optional<LinkTarget> target) {
          EXPECT_FALSE(answered) << "answered twice";
          answered = true;
          result = std::move(target);
        },
        std::move(custom), bound);
    EXPECT_FALSE(answered) << "the answer comes on the main context, not inside the call";
    while (!answered) g_main_context_iteration(context_, TRUE);
    return result;
  }

  fs::path root_;
  GMainContext* context_ = nullptr;
};

TEST(IsDesktopFile, ByContentTypeOrNameIgnoringAsciiCase) {
  struct Case {
    std::optional<std::string_view> type;
    std::string_view name;
    bool expected;
  };
  // Either a matching type or a matching name is enough. The type is compared whole, so
  // application/x-desktop2 fails, and a name needs the dot: ".desktop" passes, "desktop" does not.
  const std::vector<Case> cases = {
      {"application/x-desktop", "readme", true}, {"text/plain", "Readme.DESKTOP", true},
      {std::nullopt, ".desktop", true},          {std::nullopt, "x.desktop.txt", false},
      {"application/x-desktop2", "x", false},    {std::nullopt, "desktop", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_desktop_file(c.type, c.name), c.expected) << c.name;
}

TEST_F(BoundedIo, ReadDesktopLinkSortsTargetsBySchemeAndRefusesTheRest) {
  struct Case {
    std::string url;
    DesktopLinkAnswer expected;
  };
  const std::vector<Case> cases = {
      {"file:///srv/docs", LinkLocalTarget{"file:///srv/docs"}},
      {"smb://nas/share", LinkLocalTarget{"smb://nas/share"}},
      {"SMB://nas/share", LinkLocalTarget{"SMB://nas/share"}},
      {"https://example.org/", LinkWebTarget{"https://example.org/"}},
      {"http://example.org/", LinkWebTarget{"http://example.org/"}},
      {"mailto:ann@example.org", LinkWebTarget{"mailto:ann@example.org"}},
      {"ftp://example.org/file", LinkRefusal{kRefusal}},
      {"javascript:alert(1)", LinkRefusal{kRefusal}},
      {"/no/scheme", LinkRefusal{kRefusal}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_desktop_link(link("l.desktop", c.url).string()), c.expected) << c.url;
  }
  EXPECT_EQ(read_desktop_link(link("app.desktop", "file:///x", "Application").string()),
            DesktopLinkAnswer{NotALink{}});
}

TEST_F(BoundedIo, ReadDesktopLinkOnlyReadsSmallRegularUtf8Files) {
  // The closing # starts a comment line, so the padding changes the file's size and not its keys.
  const std::string head = "[Desktop Entry]\nType=Link\nURL=file:///x\n#";
  std::ofstream(root_ / "exact.desktop") << head << std::string(65536 - head.size(), 'a');
  EXPECT_EQ(read_desktop_link((root_ / "exact.desktop").string()),
            DesktopLinkAnswer{LinkLocalTarget{"file:///x"}});
  // One byte more than the 65536 of the file above, which is the largest size still read.
  std::ofstream(root_ / "big.desktop") << head << std::string(65537 - head.size(), 'a');
  EXPECT_EQ(read_desktop_link((root_ / "big.desktop").string()), DesktopLinkAnswer{NotALink{}});
  std::ofstream(root_ / "bad.desktop") << "[Desktop Entry]\nType=Link\nURL=file:///\xFF\n";
  EXPECT_EQ(read_desktop_link((root_ / "bad.desktop").string()), DesktopLinkAnswer{NotALink{}});
  // Opening a pipe for reading normally waits for a writer, and none comes here, so a reader that
  // did so would hang.
  ASSERT_EQ(::mkfifo((root_ / "pipe.desktop").c_str(), 0600), 0);
  EXPECT_EQ(read_desktop_link((root_ / "pipe.desktop").string()), DesktopLinkAnswer{NotALink{}});
  fs::create_directory(root_ / "dir.desktop");
  EXPECT_EQ(read_desktop_link((root_ / "dir.desktop").string()), DesktopLinkAnswer{NotALink{}});
  EXPECT_EQ(read_desktop_link((root_ / "missing.desktop").string()), DesktopLinkAnswer{NotALink{}});
}

TEST_F(BoundedIo, LinksAreAnsweredAndEverythingElseGivesNothing) {
  const fs::path web = link("Site.DESKTOP", "https://example.org/");
  EXPECT_EQ(look(uri(web), "Site.DESKTOP", "text/plain"),
            (std::optional<LinkTarget>{LinkWebTarget{"https://example.org/"}}));
  // A refusal is an answer and fills the optional; a file that is not a link leaves it empty.
  const fs::path ftp = link("ftp.desktop", "ftp://example.org/");
  EXPECT_EQ(look(uri(ftp), "ftp.desktop", std::nullopt),
            (std::optional<LinkTarget>{LinkRefusal{kRefusal}}));
  const fs::path app = link("app.desktop", "", "Application");
  EXPECT_EQ(look(uri(app), "app.desktop", "application/x-desktop"), std::nullopt);
}

TEST_F(BoundedIo, NoThreadForOtherFilesOrAddressesWithoutALocalPath) {
  std::atomic<int> looks{0};
  const FileLook counting = [&](const std::string& path) {
    ++looks;
    return read_desktop_link(path);
  };
  // The content is a valid link, so the name and type alone must keep the look-up from starting.
  const fs::path text = link("notes.txt", "file:///x");
  EXPECT_EQ(look(uri(text), "notes.txt", "text/plain", counting), std::nullopt);
  EXPECT_EQ(look("sftp://host/x.desktop", "x.desktop", "application/x-desktop", counting),
            std::nullopt);
  EXPECT_EQ(looks.load(), 0);
}

TEST_F(BoundedIo, ALateAnswerIsDroppedAndItsThreadEnds) {
  // The look-up thread uses these locals by reference, so the test may not return before that
  // thread has set ended.
  std::atomic<bool> release{false};
  std::atomic<bool> ended{false};
  std::string thread_name;
  const FileLook hung = [&](const std::string&) -> DesktopLinkAnswer {
    // Linux limits a thread name to 15 characters and a null, which fits this buffer.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    thread_name = name;
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return LinkLocalTarget{"file:///late"};
  };
  const fs::path target = link("slow.desktop", "file:///x");
  const auto started = std::chrono::steady_clock::now();
  // A stand-in look-up that only returns when released; the thread is told when it is done.
  const FileLook tracked = [&](const std::string& path) {
    auto answer = hung(path);
    // Set after thread_name is written, so a test that sees true may also read the name.
    ended.store(true);
    return answer;
  };
  EXPECT_EQ(look(uri(target), "slow.desktop", std::nullopt, tracked), std::nullopt);
  const auto waited = std::chrono::steady_clock::now() - started;
  // Only a lower limit is checked, because a busy machine can make the wait longer.
  EXPECT_GE(waited, std::chrono::milliseconds(390));
  release.store(true);
  while (!ended.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Give the late delivery its turn on the main context: the callback must not run again.
  for (int i = 0; i < 20; ++i) {
    while (g_main_context_iteration(context_, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(thread_name, "tw-file-look");
}

}  // namespace
}  // namespace tw
