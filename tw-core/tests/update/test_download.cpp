/*
 * Exercises save_installer, check_package_fields and folder_fingerprint with data made up on the
 * spot, so no network is needed. A ChunkBody plays the part of the download, while release_of
 * states the size and digest that the download is held to; a test makes the two differ to provoke
 * a failure. The Downloads fixture gives each of its tests a fresh temporary folder and deletes it
 * afterwards. What is left on disk after a save matters as much as the returned error.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "tw-core/base/gobject.hpp"
#include "tw-core/update/download.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using K = UpdateError::Kind;

// Serves a text from memory in pieces of at most 50000 bytes, so the 300000-byte installer below
// needs at least six reads and the saving loop is really used.
class ChunkBody final : public BodyReader {
 public:
  explicit ChunkBody(std::string text) : text_(std::move(text)) {}
  std::expected<std::size_t, IoError> read(std::span<char> buffer) override {
    // Once at_ reaches the end of text_ this gives 0, and so does every later read. at_ never
    // passes the end, so the subtraction cannot wrap.
    const std::size_t n = std::min({buffer.size(), text_.size() - at_, std::size_t{50000}});
    std::memcpy(buffer.data(), text_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  std::string text_;
  std::size_t at_ = 0;
};

std::string sha256(const std::string& bytes) {
  // GLib returns the digest as lower-case hex in a buffer it allocated; the return copies it into
  // a string before digest goes out of scope.
  GLibPtr<char> digest{g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()),
                                                   bytes.size())};
  return digest.get();
}

class Downloads : public ::testing::Test {
 protected:
  void SetUp() override {
    // g_mkdtemp replaces the XXXXXX in place, so this must be a writable array, and base_ may take
    // the path only after the call.
    char pattern[] = "/tmp/tw-downloads-XXXXXX";
    ASSERT_NE(g_mkdtemp(pattern), nullptr);
    base_ = pattern;
    // Only the path is set here. save_installer has to create the folder and its parents, which is
    // why its mode can be tested.
    downloads_ = base_ / "cache/orvalend/updates";
  }
  void TearDown() override { fs::remove_all(base_); }
  Release release_of(const std::string& bytes) {
    Release release;
    release.asset_name = "tidewell_2.1.4_all.deb";
    release.digest = sha256(bytes);
    release.size = bytes.size();
    release.version = Version{2, 1, 4};
    return release;
  }
  std::vector<std::string> release_folders() {
    std::vector<std::string> names;
    // directory_iterator throws on a missing folder, and a failed save may leave none, so that
    // counts as empty.
    if (!fs::exists(downloads_)) return names;
    for (const auto& entry : fs::directory_iterator(downloads_)) names.push_back(entry.path().filename().string());
    return names;
  }
  fs::path base_;
  fs::path downloads_;
};

TEST_F(Downloads, OnlyTheExactBytesAreKept) {
  const std::string installer(300000, 'd');
  std::string changed = installer;
  // The length stays at 300000, so only the digest can reveal this change.
  changed[123456] = 'e';
  struct Case {
    const char* name;
    std::string body;
    std::optional<K> error;
  };
  // 300001 bytes exceed the promised size and give InstallerTooLarge, while 299999 bytes have no
  // error of their own and show up as ChecksumMismatch.
  const Case cases[] = {
      {"exact", installer, std::nullopt},
      {"one byte more", installer + "x", K::InstallerTooLarge},
      {"one byte short", installer.substr(1), K::ChecksumMismatch},
      {"one byte changed", changed, K::ChecksumMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChunkBody body(c.body);
    auto saved = save_installer(body, release_of(installer), downloads_, nullptr);
    if (c.error) {
      ASSERT_FALSE(saved.has_value());
      EXPECT_EQ(saved.error().kind, *c.error);
      EXPECT_TRUE(release_folders().empty());
      continue;
    }
    ASSERT_TRUE(saved.has_value()) << saved.error().debug_text();
    const fs::path file = (*saved)->file();
    EXPECT_EQ(file.filename(), "tidewell_2.1.4_all.deb");
    EXPECT_TRUE((*saved)->folder().filename().string().starts_with("release-"));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600U);
    ASSERT_EQ(stat(downloads_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700U);
    EXPECT_EQ(fs::file_size(file), installer.size());
    // Resetting the result removes its release folder, so the checks on the file have to come
    // before this.
    saved->reset();
    EXPECT_TRUE(release_folders().empty());
  }
}

// Another attempt's folder may be a download still running in another session of the same
// user: it stays. A cancel leaves nothing of its own.
TEST_F(Downloads, OtherAttemptsFoldersStayAndACancelLeavesNothing) {
  fs::create_directories(downloads_ / "release-AAAAAA");
  std::ofstream(downloads_ / "release-AAAAAA" / "tidewell_2.1.3_all.deb") << "old";
  fs::create_directories(base_ / "elsewhere");
  // The link carries the release- prefix too. A cleanup that followed it would delete the file in
  // elsewhere.
  fs::create_directory_symlink(base_ / "elsewhere", downloads_ / "release-link");
  std::ofstream(base_ / "elsewhere" / "keep") << "kept";
  GCancellable* cancellable = g_cancellable_new();
  // Cancelled before the save begins, so even a body that matches its release must not be kept.
  g_cancellable_cancel(cancellable);
  ChunkBody body("abc");
  auto saved = save_installer(body, release_of("abc"), downloads_, cancellable);
  g_object_unref(cancellable);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().kind, K::Cancelled);
  std::vector<std::string> folders = release_folders();
  // Directory iteration has no fixed order.
  std::ranges::sort(folders);
  EXPECT_EQ(folders, (std::vector<std::string>{"release-AAAAAA", "release-link"}));
  EXPECT_TRUE(fs::exists(downloads_ / "release-AAAAAA" / "tidewell_2.1.3_all.deb"));
  EXPECT_TRUE(fs::exists(base_ / "elsewhere" / "keep"));
}

TEST_F(Downloads, ALinkInPlaceOfTheFolderIsRefused) {
  fs::create_directories(downloads_.parent_path());
  fs::create_directories(base_ / "target");
  fs::create_directory_symlink(base_ / "target", downloads_);
  ChunkBody body("abc");
  auto saved = save_installer(body, release_of("abc"), downloads_, nullptr);
  ASSERT_FALSE(saved.has_value());
  EXPECT_TRUE(saved.error().kind == K::Io || saved.error().kind == K::Refused) << saved.error().debug_text();
  EXPECT_TRUE(fs::is_empty(base_ / "target"));
}

TEST(PackageFields, MustBeExactlyTheReleasesOwn) {
  const std::string good = "Package: tidewell\nVersion: 2.1.4\nArchitecture: all\n";
  // Carriage returns and lines without a colon are tolerated, and the later of two Version lines
  // counts: 2.1.3 followed by 2.1.4 passes. An extra field, a missing one or a non-zero exit
  // status fails.
  const std::pair<PackageOutput, std::optional<K>> cases[] = {
      {{good, "", 0}, std::nullopt},
      {{"Package: tidewell\r\nno colon line\nVersion: 2.1.3\nVersion: 2.1.4\nArchitecture: all", "", 0}, std::nullopt},
      {{good + "Depends: libc6\n", "", 0}, K::MetadataMismatch},
      {{"Package: tidewell\nVersion: 2.1.4\nArchitecture: amd64\n", "", 0}, K::MetadataMismatch},
      {{"Package: tidewell\nVersion: 2.1.4\n", "", 0}, K::MetadataMismatch},
      {{good, "dpkg-deb: error", 2}, K::PackageToolFailed},
  };
  for (const auto& [output, error] : cases) {
    auto checked = check_package_fields(output, Version{2, 1, 4});
    EXPECT_EQ(checked.has_value(), !error.has_value()) << output.out;
    if (!checked && error) {
      EXPECT_EQ(checked.error().kind, *error);
    }
  }
  EXPECT_EQ(check_package_fields({good, "", 2}, Version{2, 1, 4}).error().message(),
            "The package tool /usr/bin/dpkg-deb failed (exit status 2).");
}

TEST_F(Downloads, FolderFingerprintCoversOnlyTheScriptsAndPages) {
  const fs::path app = base_ / "app";
  fs::create_directories(app / "ui");
  std::ofstream(app / "a.py") << "A";
  std::ofstream(app / "b.txt") << "B";
  std::ofstream(app / ".py") << "hidden";
  std::ofstream(app / "ui" / "x.js") << "X";
  std::ofstream(app / "ui" / "y.PY") << "Y";
  auto identity = folder_fingerprint(app, "2.1.3");
  ASSERT_TRUE(identity.has_value());
  // The digest runs over path, zero byte and contents of a.py, then of ui/x.js. The lengths 6 and
  // 9 are spelled out because a plain literal would end at the zero byte. b.txt, the bare .py and
  // y.PY add nothing, so the suffix match is case-sensitive and needs a name before it.
  EXPECT_EQ(identity->build, sha256(std::string("a.py\0A", 6) + std::string("ui/x.js\0X", 9)));
  EXPECT_EQ(identity->version, "2.1.3");
  EXPECT_EQ(identity->protocol, 1U);
  EXPECT_EQ(folder_fingerprint(base_ / "missing", "2.1.3")->build, sha256(""));
}

}  // namespace
}  // namespace tw
