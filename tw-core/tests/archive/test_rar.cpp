// RAR archives, stored RAR4 and RAR5 made by a small generator of ours (there is no RAR writer
// in Debian), listed and read through bsdtar in bubblewrap; and the tools' failures: missing
// tools, damage, and a tool that stalls until it is cancelled.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <thread>

#include "archive_fixtures.hpp"
#include "tw-core/archive/browse.hpp"
#include "tw-core/archive/preview.hpp"
#include "tw-core/archive/rar.hpp"
#include "tw-core/tests/support/build_root.hpp"

namespace tw {
namespace {

using Kind = ArchiveError::Kind;

// Writes the test archives with the standard library alone. Both generators read the global
// `files`, where None marks a folder, so rebinding it to an empty list makes the last two archives
// headers without members. The garbage comes from a fixed formula behind a valid signature, so the
// files are still taken for RAR and every run sees the same bytes. b.bin holds 256 * 300 = 76,800
// bytes, more than one read of a small buffer.
constexpr const char* kRarScript = R"(
import struct, zlib, time
files = [("docs/", None), ("docs/a.txt", b"alpha in a rar\n"), ("b.bin", bytes(range(256)) * 300),
         ("docs/c.txt", b"the last one\n")]
stamp = int(time.mktime((2022, 3, 4, 5, 6, 8, 0, 0, -1)))
def dos(t):
    l = time.localtime(t)
    return ((l.tm_year - 1980) << 25) | (l.tm_mon << 21) | (l.tm_mday << 16) | (l.tm_hour << 11) | (l.tm_min << 5) | (l.tm_sec // 2)
def rar4():
    def block(kind, flags, body, data=b""):
        head = struct.pack("<BHH", kind, flags, 7 + len(body)) + body
        return struct.pack("<H", zlib.crc32(head) & 0xFFFF) + head + data
    out = b"Rar!\x1a\x07\x00" + block(0x73, 0, b"\0" * 6)
    for name, data in files:
        folder = data is None
        data = data or b""
        raw = name.rstrip("/").encode()
        body = struct.pack("<IIBIIBBHI", len(data), len(data), 3, zlib.crc32(data), dos(stamp), 20, 0x30, len(raw),
                           (0o40755 if folder else 0o100644))
        out += block(0x74, 0x8000 | (0xE0 if folder else 0), body + raw, data)
    return out + block(0x7B, 0x4000, b"")
def vint(n):
    out = b""
    while True:
        b = n & 0x7F
        n >>= 7
        out += bytes([b | (0x80 if n else 0)])
        if not n: return out
def rar5():
    def header(kind, flags, body, data=b""):
        rest = vint(kind) + vint(flags) + (vint(len(data)) if flags & 2 else b"") + body
        sized = vint(len(rest)) + rest
        return struct.pack("<I", zlib.crc32(sized)) + sized + data
    out = b"Rar!\x1a\x07\x01\x00" + header(1, 0, vint(0))
    for name, data in files:
        folder = data is None
        data = data or b""
        raw = name.rstrip("/").encode()
        body = (vint(0x2 | 0x4 | (0x1 if folder else 0)) + vint(len(data)) + vint(0o40755 if folder else 0o100644)
                + struct.pack("<II", stamp, zlib.crc32(data)) + vint(0) + vint(1) + vint(len(raw)) + raw)
        out += header(2, 2, body, data)
    return out + header(5, 0, vint(0))
open("four.rar", "wb").write(rar4())
open("five.rar", "wb").write(rar5())
open("broken.rar", "wb").write(rar4()[:100])  # inside the first file's data
garbage = bytes((i * 37 + 11) % 256 for i in range(4096))
open("garbage4.rar", "wb").write(b"Rar!\x1a\x07\x00" + garbage)
open("garbage5.rar", "wb").write(b"Rar!\x1a\x07\x01\x00" + garbage)
files = []
open("empty4.rar", "wb").write(rar4())
open("empty5.rar", "wb").write(rar5())
)";

class RarArchives : public test::ArchiveScratch {
 protected:
  void SetUp() override {
    ArchiveScratch::SetUp();
    ASSERT_EQ(run({"python3", "-c", kRarScript}), "");
    // Tests below change PATH for the whole process. The value is copied because a later g_setenv
    // may invalidate the string that g_getenv returned.
    path_ = g_getenv("PATH");
  }
  void TearDown() override {
    // gtest runs this after a failed assertion too, so a changed PATH does not leak into the next
    // test.
    g_setenv("PATH", path_.c_str(), TRUE);
    ArchiveScratch::TearDown();
  }
  ArchiveAccess access() const { return {(root_ / "previews").string(), std::nullopt, location_archive_source()}; }
  std::string path_;
};

// bsdtar's own output is the measure for each member. Comparing inside EXPECT_TRUE keeps a
// mismatch in b.bin from printing all its bytes.
TEST_F(RarArchives, StoredRar4AndRar5ListAndReadThroughBsdtar) {
  for (const char* name : {"four.rar", "five.rar"}) {
    SCOPED_TRACE(name);
    auto archive = test::open_archive(uri(root_ / name));
    ASSERT_TRUE(archive) << archive.error().message();
    ASSERT_EQ(archive->kind(), OpenedArchive::Kind::Rar);
    // Read out of order: going back runs the tool over the archive again.
    for (const char* member : {"docs/c.txt", "docs/a.txt", "b.bin"}) {
      SCOPED_TRACE(member);
      auto bytes = test::read_member(*archive, test::index_of(*archive, member));
      ASSERT_TRUE(bytes) << bytes.error().message();
      EXPECT_TRUE(*bytes == run({"bsdtar", "-xOf", name, member}));
    }
    // An empty folder path asks for the top level: docs/ appears once, and a.txt and c.txt below
    // it do not appear at all.
    auto root = browse_archive_folder(access(), uri(root_ / name), "", adopt(g_cancellable_new()));
    ASSERT_TRUE(root) << root.error().message();
    std::vector<std::string> paths;
    for (const ArchiveEntry& e : root->entries) paths.push_back(e.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"docs/", "b.bin"}));
    auto staged = stage_member_preview(access(), uri(root_ / name), "docs/a.txt", adopt(g_cancellable_new()));
    ASSERT_TRUE(staged) << staged.error().message();
    EXPECT_EQ(slurp(staged->file), "alpha in a rar\n");
  }
}

TEST_F(RarArchives, AMemberWithNothingLeftEndsEvenOnceCancelled) {
  // A member read to its end, and one without data: a later cancel does not turn the end into
  // a failure.
  for (const char* member : {"docs/a.txt", "docs/"}) {
    SCOPED_TRACE(member);
    // The cancellable given at opening is the one cancelled later; the reader is handed none of
    // its own.
    Ref<GCancellable> cancellable = adopt(g_cancellable_new());
    auto archive = test::open_archive(uri(root_ / "five.rar"), cancellable.get());
    ASSERT_TRUE(archive) << archive.error().message();
    auto reader = open_archive_reader(*archive, test::index_of(*archive, member), std::nullopt);
    ASSERT_TRUE(reader) << reader.error().message();
    std::vector<std::uint8_t> buffer(4096);
    // Reads up to the first result of 0, which is the end. The folder has no data and gets there
    // on its first read, the 15 bytes of a.txt need at least one read before it.
    for (;;) {
      auto n = reader->read(buffer);
      ASSERT_TRUE(n) << n.error().message();
      if (*n == 0) break;
    }
    g_cancellable_cancel(cancellable.get());
    auto after = reader->read(buffer);
    ASSERT_TRUE(after) << after.error().message();
    EXPECT_EQ(*after, 0u);
  }
}

// The member's bytes through RarReader itself, from a source the caller chooses; `wanted` is
// the member named at opening.
std::expected<std::string, ArchiveError> read_rar_member(const ArchiveSource& source, const std::string& location,
                                                         std::uint64_t length, std::string_view path,
                                                         std::string_view wanted = {}) {
  // Goes past the helpers used elsewhere, because those take neither a source nor a member to name
  // at opening.
  auto archive = RarReader::open(source, location, length, 100'000, adopt(g_cancellable_new()), wanted);
  if (!archive) return std::unexpected(archive.error());
  const auto& members = archive->members();
  std::size_t index = 0;
  while (index < members.size() && members[index].path != path) ++index;
  // A path that is not in the listing is reported like an unreadable archive, so a misspelt member
  // fails the caller's assertion instead of indexing past the end.
  if (index == members.size()) return std::unexpected(ArchiveError::of(Kind::RarUnreadable));
  auto reader = RarReader::open_member(*archive, index);
  if (!reader) return std::unexpected(reader.error());
  std::string out;
  // A buffer of 7,000 bytes splits the 3 MiB member into at least 450 reads, whose edges do not
  // line up with powers of two.
  std::vector<std::uint8_t> buffer(7000);
  for (;;) {
    auto n = reader->read(buffer);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return out;
    out.append(reinterpret_cast<const char*>(buffer.data()), *n);
  }
}

// Members far larger than a pipe and than what the stream keeps behind it.
const std::string kLargeRarScript = std::string(kRarScript) +
                                    "import random\n"
                                    "files = [('big.bin', random.Random(5).randbytes(3 << 20)), ('after.txt', b'after the big one\\n'),\n"
                                    "         ('odd.bin', random.Random(6).randbytes(200001))]\n"
                                    "open('large.rar', 'wb').write(rar5())\n";

TEST_F(RarArchives, ALargeMemberComesWholeFromAFileAndFromAStream) {
  // A local file goes to bsdtar by splice, a stream by reads and writes; both must give
  // bsdtar's own bytes, whether the member was named at opening (and kept as the listing passed
  // it) or not.
  ASSERT_EQ(run({"python3", "-c", kLargeRarScript}), "");
  const std::string path = (root_ / "large.rar").string();
  const std::uint64_t length = std::filesystem::file_size(path);
  const ArchiveSource file_source = location_archive_source();
  // Opens the same local file through GIO but hands it on as a plain input stream, so the reader
  // has to take the path meant for streams.
  const ArchiveSource stream_source = [](std::string_view location,
                                         GCancellable* cancellable) -> std::expected<ReadSource, ArchiveError> {
    // A string_view need not end in a NUL, which the C function requires, hence the copy.
    Ref<GFile> file = adopt(g_file_new_for_uri(std::string(location).c_str()));
    // g_file_read returns a reference the caller owns, or null on failure; adopt takes it over
    // below without adding another.
    GFileInputStream* stream = g_file_read(file.get(), cancellable, nullptr);
    if (stream == nullptr) return std::unexpected(ArchiveError::of(Kind::RarUnreadable));
    return ReadSource(LocationReader(adopt(G_INPUT_STREAM(stream)), share(cancellable), 0));
  };
  for (const auto& [label, source] : {std::pair{"file", &file_source}, std::pair{"stream", &stream_source}}) {
    SCOPED_TRACE(label);
    // The three members are the first, middle and last: one of 3,145,728 bytes, a short one that
    // is reached only after it, and one whose odd length of 200,001 ends off any block boundary.
    for (const char* member : {"big.bin", "after.txt", "odd.bin"}) {
      // Covers no name, the member itself, and the last member. The third choice names one member
      // while another is read, so bytes kept for odd.bin must not be served for big.bin.
      for (const std::string_view wanted : {std::string_view(), std::string_view(member), std::string_view("odd.bin")}) {
        SCOPED_TRACE(std::string(member) + ", named at opening: " + std::string(wanted));
        auto bytes = read_rar_member(*source, uri(root_ / "large.rar"), length, member, wanted);
        ASSERT_TRUE(bytes) << bytes.error().message();
        EXPECT_TRUE(*bytes == run({"bsdtar", "-xOf", "large.rar", member}));
      }
    }
  }
}

TEST_F(RarArchives, AMemberNamedAtOpeningReadsWithoutASecondRunOverTheArchive) {
  // The listing keeps the named member as it passes: it reads whole even once the archive is
  // gone, and again, where reading it back otherwise runs bsdtar over the archive again.
  ASSERT_EQ(run({"python3", "-c", kLargeRarScript}), "");
  // Taken from large.rar, which stays in place; the copy is what gets opened and then removed.
  const std::string expected = run({"bsdtar", "-xOf", "large.rar", "big.bin"});
  std::filesystem::copy_file(root_ / "large.rar", root_ / "gone.rar");
  // Calls the sniffing function directly so that the member can be named at opening.
  auto archive = sniff_archive_kind(location_archive_source(), uri(root_ / "gone.rar"), adopt(g_cancellable_new()),
                                    "big.bin");
  ASSERT_TRUE(archive) << archive.error().message();
  // From here on nothing can open the archive by its path, so a read that started the tool again
  // would fail.
  std::filesystem::remove(root_ / "gone.rar");
  // The second round shows that reading the kept member does not use it up.
  for (int round = 0; round < 2; ++round) {
    auto bytes = test::read_member(*archive, test::index_of(*archive, "big.bin"));
    ASSERT_TRUE(bytes) << bytes.error().message();
    EXPECT_TRUE(*bytes == expected);
  }
}

TEST_F(RarArchives, ToolFailuresSayWhatToDo) {
  // The cut already shows while the archive is listed, so opening fails and no member is ever
  // read.
  auto broken = test::open_archive(uri(root_ / "broken.rar"));
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind, Kind::RarUnreadable);
  EXPECT_EQ(broken.error().message(),
            "This RAR archive is damaged, encrypted or uses a feature that isn't supported. To open it, use a "
            "different archive app.");
  std::filesystem::create_directory(root_ / "empty-path");
  // With an empty folder as the whole search path, neither bsdtar nor unar can be found, and the
  // message names both as a remedy.
  g_setenv("PATH", (root_ / "empty-path").c_str(), TRUE);
  auto missing = test::open_archive(uri(root_ / "four.rar"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "Install libarchive-tools (bsdtar) or unar to open RAR archives.");
}

TEST_F(RarArchives, ASignatureBeforeGarbageIsUnreadableWithEitherTool) {
  // Tools that list such a file, or one of headers alone, as holding nothing: an archive of
  // no members is no archive.
  const auto tools = root_ / "tools";
  std::filesystem::create_directory(tools);
  // The tools are looked up before PATH changes, since afterwards they could not be found. One
  // that this machine lacks is left out without failing here.
  for (const char* tool : {"lsar", "unar", "bwrap", "true", "prlimit", "nice"})
    if (auto found = canonical_tool_path(tool)) std::filesystem::create_symlink(*found, tools / tool);
  for (const bool with_bsdtar : {true, false}) {
    // The first pass keeps the normal PATH and uses bsdtar; the second sees just the links above,
    // where bsdtar is missing, so lsar has to list.
    g_setenv("PATH", with_bsdtar ? path_.c_str() : tools.c_str(), TRUE);
    for (const char* name : {"garbage4.rar", "garbage5.rar", "empty4.rar", "empty5.rar"}) {
      SCOPED_TRACE(std::string(name) + (with_bsdtar ? " through bsdtar" : " through lsar"));
      auto archive = test::open_archive(uri(root_ / name));
      ASSERT_FALSE(archive) << archive->members().size() << " members";
      EXPECT_EQ(archive.error().kind, Kind::RarUnreadable) << archive.error().message();
    }
  }
}

TEST_F(RarArchives, ACancelStopsAToolThatStalls) {
  // A bsdtar that never answers: without the cancellable polled beside its pipe the listing
  // would wait for ever.
  std::filesystem::create_directory(root_ / "stall");
  // exec replaces the shell with sleep, so a single process remains to be stopped. 100,000 seconds
  // is more than a day, so the test ends in reasonable time only through the cancel.
  write(root_ / "stall" / "bsdtar", "#!/bin/sh\nexec sleep 100000\n");
  // The script needs its execute permission to be run as a tool.
  std::filesystem::permissions(root_ / "stall" / "bsdtar", std::filesystem::perms::owner_all);
  // The folder goes in front, so the fake bsdtar hides the real one while the sandbox tools and
  // sleep are still found in the rest.
  g_setenv("PATH", ((root_ / "stall").string() + ":" + path_).c_str(), TRUE);
  GCancellable* cancellable = g_cancellable_new();
  // Waits 0.3 seconds so that the opening below is normally under way when the cancel arrives from
  // this second thread.
  std::thread cancel([cancellable] {
    g_usleep(300'000);
    g_cancellable_cancel(cancellable);
  });
  auto archive = test::open_archive(uri(root_ / "four.rar"), cancellable);
  // Joining has to come before the reference is dropped, because the thread still uses the raw
  // pointer, and before any assertion that may return, because destroying a joinable std::thread
  // ends the program.
  cancel.join();
  g_object_unref(cancellable);
  ASSERT_FALSE(archive);
  EXPECT_EQ(archive.error().kind, Kind::Cancelled);
}

TEST_F(RarArchives, WithoutBsdtarLsarListsAndUnarReadsLocalArchives) {
  // A search path with the other tools and without bsdtar.
  const auto tools = root_ / "tools";
  std::filesystem::create_directory(tools);
  for (const char* tool : {"lsar", "unar", "bwrap", "true", "prlimit", "nice"})
    if (auto found = canonical_tool_path(tool)) std::filesystem::create_symlink(*found, tools / tool);
  g_setenv("PATH", tools.c_str(), TRUE);
  for (const char* name : {"four.rar", "five.rar"}) {
    SCOPED_TRACE(name);
    auto archive = test::open_archive(uri(root_ / name));
    ASSERT_TRUE(archive) << archive.error().message();
    // The folder carries its trailing slash here too, so paths look the same whichever tool made
    // the listing.
    EXPECT_EQ(archive->members()[0].path, "docs/");
    EXPECT_EQ(archive->members()[0].method, MemberMethod::Rar);
    for (const char* member : {"docs/c.txt", "b.bin", "docs/a.txt"}) {
      SCOPED_TRACE(member);
      auto bytes = test::read_member(*archive, test::index_of(*archive, member));
      ASSERT_TRUE(bytes) << bytes.error().message();
      // The comparison needs bsdtar, so the full PATH returns for that one run and is narrowed
      // again before the next member is read.
      g_setenv("PATH", path_.c_str(), TRUE);
      EXPECT_TRUE(*bytes == run({"bsdtar", "-xOf", name, member}));
      g_setenv("PATH", tools.c_str(), TRUE);
    }
    auto staged = stage_member_preview(access(), uri(root_ / name), "docs/a.txt", adopt(g_cancellable_new()));
    ASSERT_TRUE(staged) << staged.error().message();
    EXPECT_EQ(slurp(staged->file), "alpha in a rar\n");
  }
  auto remote = test::open_archive("sftp://nowhere.invalid/a.rar");
  // Removing the link leaves lsar, which can list but not extract. Opening has to refuse at once
  // instead of showing members that could not be read.
  std::filesystem::remove(tools / "unar");
  auto half = test::open_archive(uri(root_ / "four.rar"));
  ASSERT_FALSE(half);
  EXPECT_EQ(half.error().kind, Kind::RarToolsMissing) << "lsar alone is not enough";
}

TEST(LsarListing, EveryEntryIsReadOrTheWholeListingIsDamaged) {
  struct Case {
    const char* label;
    const char* json;
    std::optional<Kind> refused;
  };
  for (const Case& c : {
           Case{"lsarError 1", R"({"lsarError": 1, "lsarContents": []})", Kind::RarUnreadable},
           Case{"no XADIndex", R"({"lsarContents": [{"XADFileName": "a"}]})", Kind::RarUnreadable},
           Case{"not JSON", "{", Kind::RarUnreadable},
           Case{"no members", R"({"lsarError": 0, "lsarContents": []})", Kind::RarUnreadable},
           Case{"too many", R"({"lsarContents": [{"XADFileName": "a", "XADIndex": 0}, {"XADFileName": "b", "XADIndex": 1}, {"XADFileName": "c", "XADIndex": 2}]})",
                Kind::TooManyMembers},
       }) {
    SCOPED_TRACE(c.label);
    // The limit is 2 members, so the last case with its three entries is one over. The other cases
    // break off for their content: a reported error, an entry without its index, text that is not
    // JSON, or an empty list.
    auto parsed = parse_lsar_json(c.json, 2);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().kind, *c.refused);
  }
  auto parsed = parse_lsar_json(R"({"lsarError": 0, "lsarContents": [
      {"XADFileName": "docs", "XADIndex": 0, "XADIsDirectory": 1},
      {"XADFileName": "link", "XADIndex": 1, "XADIsLink": 1, "XADFileSize": 9},
      {"XADFileName": "a.txt", "XADIndex": 2, "XADFileSize": 5, "RAR5CRC32": 4294967296, "XADIsEncrypted": 1}]})",
                                2000);
  ASSERT_TRUE(parsed) << parsed.error().message();
  const auto& [members, entries] = *parsed;
  EXPECT_EQ(members[0].path, "docs/");
  // The upper 16 bits hold a Unix mode made up from the entry's marks, 0x4000 for a directory and
  // 0xA000 for a symbolic link, joined with fixed permissions.
  EXPECT_EQ(members[0].external_attributes >> 16, 0x4000u | 0755u);
  // The link's listed size of 9 is dropped in favour of 0. The fallback of 99 tells a size of zero
  // from one that is absent.
  EXPECT_EQ(members[1].size.value_or(99), 0u);
  EXPECT_EQ(members[1].external_attributes >> 16, 0xA000u | 0644u);
  EXPECT_EQ(members[2].compressed_size, 5u) << "no packed size: the size";
  // 0x41 is 0x40 | 0x01, the bits set for the entry marked as encrypted.
  EXPECT_EQ(members[2].flags, 0x41);
  // 4294967296 is 2^32, one more than 32 bits can hold; cutting it down would give a CRC of 0 that
  // the data could never be expected to match.
  EXPECT_FALSE(entries[2].crc32) << "a CRC past 32 bits is ignored";
  EXPECT_EQ(entries[2].xad_index, 2u);
}

TEST(RarSandbox, ToolsOutsideTheSystemFoldersAreBoundReadOnly) {
  // Looks for a flag followed by the same path twice, the place outside and the place inside the
  // sandbox. Writing the bound as i + 2 < size keeps a short list from wrapping the unsigned
  // count.
  const auto has_pair = [](const std::vector<std::string>& args, std::string_view flag, std::string_view path) {
    for (std::size_t i = 0; i + 2 < args.size(); ++i)
      if (args[i] == flag && args[i + 1] == path && args[i + 2] == path) return true;
    return false;
  };
  const std::vector<std::string> system = bwrap_arguments("/usr/bin/bwrap", "/usr/bin/bsdtar");
  EXPECT_FALSE(has_pair(system, "--ro-bind", "/usr/bin/bsdtar")) << "/usr is bound once, whole";
  EXPECT_TRUE(has_pair(system, "--ro-bind", "/usr"));
  // /opt lies outside the folders bound as a whole, so the tool needs a bind of its own to exist
  // inside the sandbox.
  const std::vector<std::string> own = bwrap_arguments("/usr/bin/bwrap", "/opt/tools/bsdtar");
  EXPECT_TRUE(has_pair(own, "--ro-bind", "/opt/tools/bsdtar"));
  for (const char* flag : {"--unshare-all", "--die-with-parent", "--new-session"})
    EXPECT_NE(std::ranges::find(own, flag), own.end()) << flag;
  // The closing "--" ends bwrap's own options, so whatever is appended after it is taken as the
  // command to run.
  EXPECT_EQ(own.back(), "--");
  EXPECT_FALSE(has_pair(own, "--ro-bind", "/etc")) << "bsdtar sees no configuration";
  // Even with the configuration switched on by the third argument, /etc is not bound as a whole.
  EXPECT_FALSE(has_pair(bwrap_arguments("/usr/bin/bwrap", "/usr/bin/lsar", true), "--ro-bind", "/etc"))
      << "lsar and unar see only the files they start with";
}

// What lsar and unar see of the system configuration in their real sandbox: the account list
// they start with and the time zone their dates are given in, nothing else of /etc.
TEST(RarSandbox, TheGnustepToolsSeeOnlyTheFilesTheyStartWith) {
  // A command without --unshare-all means that no sandbox can be set up here, and running ls would
  // then list the real /etc.
  const std::vector<std::string> probe = sandboxed_tool_command("/usr/bin/true", {}, true);
  if (std::ranges::find(probe, "--unshare-all") == probe.end()) TW_SKIP_UNLESS_IN_ROOT("no sandbox here");
  // Runs ls inside the sandbox and returns the names it finds in /etc, hidden ones included. A
  // failed start leaves `out` null and gives an empty set.
  const auto listing = [](bool system_config) {
    std::vector<std::string> argv = sandboxed_tool_command("/usr/bin/ls", {"-A", "/etc"}, system_config);
    std::vector<char*> args;
    // The array points into the strings of `argv`, which must stay unchanged until the spawn
    // returns, and ends in the null pointer that g_spawn_sync expects.
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    gchar* out = nullptr;
    gint status = -1;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda has to
    // return a set.
    EXPECT_TRUE(g_spawn_sync("/", args.data(), nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &out, nullptr,
                             &status, nullptr));
    std::set<std::string> names;
    std::istringstream lines(out != nullptr ? out : "");
    g_free(out);
    for (std::string line; std::getline(lines, line);) names.insert(line);
    return names;
  };
  std::set<std::string> wanted;
  // Expects only the names this machine has. symlink_status does not follow links, so a link with
  // a missing target still counts.
  for (const char* name : {"ld.so.cache", "alternatives", "passwd", "localtime", "timezone"})
    if (std::filesystem::exists(std::filesystem::symlink_status(std::string("/etc/") + name))) wanted.insert(name);
  EXPECT_EQ(listing(true), wanted);
  // Without the configuration the account list and both time zone files must vanish, while
  // ld.so.cache and alternatives stay if the machine has them.
  wanted.erase("passwd");
  wanted.erase("localtime");
  wanted.erase("timezone");
  EXPECT_EQ(listing(false), wanted) << "bsdtar sees no configuration";
  // The zone is the one outside, a link as a link.
  std::error_code error;
  const auto zone = std::filesystem::read_symlink("/etc/localtime", error);
  // An error means that /etc/localtime is missing or no link, and then there is no target to
  // compare.
  if (!error) {
    std::vector<std::string> argv = sandboxed_tool_command("/usr/bin/readlink", {"/etc/localtime"}, true);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    gchar* out = nullptr;
    ASSERT_TRUE(g_spawn_sync("/", args.data(), nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &out, nullptr,
                             nullptr, nullptr));
    // readlink prints the target and a newline. An exact match shows that the link itself was
    // recreated inside; a copy of the zone file would make readlink print nothing.
    EXPECT_EQ(std::string(out != nullptr ? out : ""), zone.string() + "\n");
    g_free(out);
  }
}

}  // namespace
}  // namespace tw
