// ISO 9660 images built block by block: which names the reader chooses, how it walks the tree
// and reads members, and the damaged images it refuses.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tw-core/archive/extract/plan.hpp"
#include "tw-core/archive/iso.hpp"
#include "tw-core/archive/tar.hpp"

namespace tw {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = ArchiveError::Kind;
// Block numbers in records and descriptors become byte offsets through this factor, so block 30
// starts at byte 61440. Being a constexpr, it also fits the 32-bit and 16-bit fields inside braces
// without a narrowing error.
constexpr std::size_t kBlock = 2048;

Bytes raw(std::string_view s) {
  return {s.begin(), s.end()};
}
void put(Bytes& out, const Bytes& more) {
  out.insert(out.end(), more.begin(), more.end());
}
// ISO 9660 stores such numbers twice, little-endian first and then big-endian: 30 becomes 1E 00 00
// 00 00 00 00 1E. The reader refuses a record whose copies differ, which several tests provoke by
// changing a byte of one copy.
Bytes both32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v),       static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24),
          static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 8),  static_cast<std::uint8_t>(v)};
}

// The tests fill this aggregate by position, as in {"A;1", 30, 5}, so reordering the fields would
// silently change what those records mean.
struct Rec {
  std::string id;
  std::uint32_t block = 0;
  std::uint32_t length = 0;
  std::uint8_t flags = 0;
  Bytes su{};
  std::array<std::uint8_t, 7> date{100, 1, 2, 3, 4, 5, 0};  // 2000-01-02 03:04:05 UTC
  // Nonzero marks the file as interleaved; the reader then lists it but won't open it.
  std::uint8_t unit = 0;
};

// Lays out one directory record. The block copies start at byte 2, the length copies at 10, the
// date at 18, the flags at 25, the identifier's length at 32 and the identifier at 33; tests that
// damage single bytes rely on these offsets.
Bytes record(const Rec& r) {
  // The part before the System Use bytes must have an even length. "A;1" gives 33 + 3 = 36 and
  // needs no pad, while "FIFO;1" gives 39 and gets one zero byte, making 40.
  const std::size_t pad = r.id.size() % 2 == 0 ? 1 : 0;
  // The record's length is a single byte, so identifier, pad and System Use data together must
  // stay within 222 bytes or the value wraps.
  Bytes out{static_cast<std::uint8_t>(33 + r.id.size() + pad + r.su.size()), 0};
  put(out, both32(r.block));
  put(out, both32(r.length));
  out.insert(out.end(), r.date.begin(), r.date.end());
  // The bytes 1, 0, 0, 1 in the middle are the volume sequence number 1, a 16-bit value stored in
  // both byte orders.
  put(out, {r.flags, r.unit, 0, 1, 0, 0, 1, static_cast<std::uint8_t>(r.id.size())});
  put(out, raw(r.id));
  if (pad) out.push_back(0);
  put(out, r.su);
  return out;
}

// The explicit length keeps the NUL byte; built from the literal alone, the string would be empty
// and the record would have no identifier.
const std::string kDot("\0", 1);
const std::string kDotDot("\x01", 1);

// System Use entries.
Bytes entry(std::string_view sig, const Bytes& data) {
  Bytes out = raw(sig);
  // The length covers the four header bytes too: two of signature, this one and the version.
  // nm("s") has two data bytes and so stores 6.
  out.push_back(static_cast<std::uint8_t>(4 + data.size()));
  out.push_back(1);
  put(out, data);
  return out;
}
// Goes into the root's "." record, where it announces that System Use entries are present. Without
// it the reader ignores NM and PX entries even when the records carry them.
Bytes sp() {
  return entry("SP", {0xBE, 0xEF, 0});
}
// Flag 0x01 says that the name goes on in the next NM entry.
Bytes nm(std::string_view name, std::uint8_t flags = 0) {
  Bytes data{flags};
  put(data, raw(name));
  return entry("NM", data);
}
Bytes px(std::uint32_t mode) {
  Bytes data = both32(mode);
  // Link count, user and group follow the mode; these tests check none of them, so all are 1.
  for (int i = 0; i < 3; ++i) put(data, both32(1));
  return entry("PX", data);
}
// After one flag byte for the whole entry, each component has its own flags, a length and its
// text. Component flag 0x04 stands for ".." and 0x08 for the root, both with empty text, so {0x04,
// ""}, {0, "target"} reads as "../target".
Bytes sl(const std::vector<std::pair<std::uint8_t, std::string>>& components) {
  Bytes data{0};
  for (const auto& [flags, content] : components) {
    put(data, {flags, static_cast<std::uint8_t>(content.size())});
    put(data, raw(content));
  }
  return entry("SL", data);
}
// Tells the reader that more System Use entries lie elsewhere: length bytes at the given offset in
// the given block.
Bytes ce(std::uint32_t block, std::uint32_t offset, std::uint32_t length) {
  Bytes data = both32(block);
  put(data, both32(offset));
  put(data, both32(length));
  return entry("CE", data);
}
// Marks a record as the place where a relocated folder belongs; the block is where that folder's
// own listing lies.
Bytes cl(std::uint32_t block) {
  return entry("CL", both32(block));
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) put(out, p);
  return out;
}

// A directory extent: its own records, then the children.
Bytes directory(const std::vector<Rec>& children, std::uint32_t self = 0, Bytes self_su = {}) {
  // The "." record gives its length as one block however many children follow; the listing's real
  // length comes from the record or descriptor that points at it.
  Bytes out = record({kDot, self, kBlock, 0x02, std::move(self_su)});
  put(out, record({kDotDot, self, kBlock, 0x02}));
  // Records are laid end to end with no regard for block edges, which a record may not cross, so
  // the children have to fit into the first block.
  for (const Rec& c : children) put(out, record(c));
  // Rounds up to whole blocks, 100 bytes to 2048 and 2049 to 4096. The zeros that fill the rest
  // read as a record length of 0, which ends the records of a block.
  out.resize(std::max(kBlock, (out.size() + kBlock - 1) / kBlock * kBlock), 0);
  return out;
}

class Image {
 public:
  // Overwrites in place and leaves other bytes alone, so a test can build a valid image and then
  // replace single blocks. Writing 5 bytes at block 30 grows the image to 31 whole blocks.
  void put_at(std::uint64_t offset, const Bytes& data) {
    if (bytes.size() < offset + data.size())
      bytes.resize((offset + data.size() + kBlock - 1) / kBlock * kBlock, 0);
    std::ranges::copy(data, bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  void put_block(std::uint32_t block, const Bytes& data) {
    // Widening first keeps the product from wrapping where std::size_t has 32 bits.
    put_at(std::uint64_t{block} * kBlock, data);
  }

  Bytes bytes;
};

Bytes descriptor(std::uint8_t type, std::uint32_t root_block, std::uint32_t root_length,
                 std::uint16_t block_size = kBlock, std::string_view escape = "",
                 std::uint8_t root_flags = 0x02) {
  // The parts not set here stay zero. Type 1 is the primary descriptor, 2 a supplementary one such
  // as Joliet, 0 a boot record and 255 the terminator.
  Bytes d(kBlock, 0);
  d[0] = type;
  std::ranges::copy(std::string_view("CD001"), d.begin() + 1);
  d[6] = 1;
  std::ranges::copy(escape, d.begin() + 88);
  // The block size is a 16-bit number in both byte orders: 2048 gives 00 08 08 00. Both copies
  // come from the same argument, so a test with size 1000 is refused for the value and not for a
  // mismatch.
  d[128] = static_cast<std::uint8_t>(block_size);
  d[129] = static_cast<std::uint8_t>(block_size >> 8);
  d[130] = d[129];
  d[131] = d[128];
  // With its one-byte identifier the root's record takes exactly the 34 bytes the descriptor
  // reserves for it.
  const Bytes root = record({kDot, root_block, root_length, root_flags});
  std::ranges::copy(root, d.begin() + 156);
  return d;
}

// A Joliet tree that is absent differs from an empty one: only when it is absent is no second
// descriptor written.
struct Tree {
  std::vector<Rec> root;
  bool rock_ridge = false;
  std::optional<std::vector<Rec>> joliet;
};

// Primary root at block 20, the Joliet root at 21; the caller places everything else at 30 on.
Image image_of(const Tree& tree) {
  Image image;
  // The flag controls the SP entry alone. NM or PX entries in the children are written either way.
  const Bytes root = directory(tree.root, 20, tree.rock_ridge ? sp() : Bytes{});
  // Descriptors start at block 16, since ISO 9660 leaves the first 16 blocks to the system.
  image.put_block(16, descriptor(1, 20, static_cast<std::uint32_t>(root.size())));
  // Descriptors must follow one another without a gap: the terminator goes to block 17, or to 18
  // when the Joliet descriptor takes 17.
  std::uint32_t next = 17;
  if (tree.joliet) {
    const Bytes joliet = directory(*tree.joliet, 21);
    // "%/E" is one of the escape sequences that mark a supplementary descriptor as Joliet.
    image.put_block(next++,
                    descriptor(2, 21, static_cast<std::uint32_t>(joliet.size()), kBlock, "%/E"));
    image.put_block(21, joliet);
  }
  image.put_block(next, descriptor(255, 0, 0));
  image.put_block(20, root);
  return image;
}

Ref<GInputStream> stream_of(const Image& image) {
  // g_bytes_new copies the data, so the stream stays valid after the image is gone.
  GBytes* bytes = g_bytes_new(image.bytes.data(), image.bytes.size());
  Ref<GInputStream> stream = adopt(g_memory_input_stream_new_from_bytes(bytes));
  // The stream holds its own reference to the bytes; this drops the local one.
  g_bytes_unref(bytes);
  return stream;
}

std::expected<IsoListing, ArchiveError> open(const Image& image, std::size_t max = 100'000,
                                             GCancellable* cancellable = nullptr) {
  // A caller's cancellable stays the caller's and is shared, while a new one has no other owner
  // and is adopted.
  Ref<GCancellable> cancel =
      cancellable ? Ref<GCancellable>::share(cancellable) : adopt(g_cancellable_new());
  return IsoReader::open(stream_of(image), max, std::move(cancel));
}

std::vector<std::string> paths(const IsoListing& listing) {
  std::vector<std::string> out;
  for (const ArchiveMember& m : listing.members) out.push_back(m.path);
  return out;
}

std::string read_all(const IsoListing& listing, std::size_t index) {
  auto reader = IsoReader::open_member(listing, index);
  // A gtest ASSERT needs a function that returns void, so failures are recorded with EXPECT and
  // the function leaves by hand.
  EXPECT_TRUE(reader);
  if (!reader) return {};
  std::string out;
  std::array<std::uint8_t, 3> buffer{};  // smaller than an extent, so reads stop inside one
  for (;;) {
    auto got = reader->read(buffer);
    EXPECT_TRUE(got);
    // Zero bytes mean the end of the member. An error has to leave the loop as well, or a failing
    // reader would keep the test running forever.
    if (!got || *got == 0) break;
    out.append(reinterpret_cast<const char*>(buffer.data()), *got);
  }
  return out;
}

// Works on single code units and checks nothing, so a lone surrogate can be written into a name on
// purpose. "a" becomes the bytes 00 61.
std::string utf16be(std::u16string_view s) {
  std::string out;
  for (char16_t u : s) {
    out += static_cast<char>(u >> 8);
    out += static_cast<char>(u & 0xFF);
  }
  return out;
}

// One tree with Rock Ridge entries in its primary records and Joliet names beside them.
Image named_image(bool rock_ridge) {
  Tree tree;
  tree.rock_ridge = rock_ridge;
  // These NM and PX entries stay in the image even when rock_ridge is false, so that case shows
  // that the reader depends on the SP entry and not on finding names.
  tree.root = {{"README.TXT;1", 30, 5, 0, cat({nm("Read Me.txt"), px(0100600)})},
               {"DOCS", 22, kBlock, 0x02, nm("Docs")}};
  // Both trees point at the same data blocks but at separate folder listings, 22 and 23, so the
  // names reveal which tree was walked.
  tree.joliet = std::vector<Rec>{{utf16be(u"Read Me (J).txt;1"), 30, 5},
                                 {utf16be(u"Docs J"), 23, kBlock, 0x02}};
  Image image = image_of(tree);
  image.put_block(22, directory({{"A.;1", 31, 3, 0, nm("a-rr")}}, 22));
  image.put_block(23, directory({{utf16be(u"a/b"), 31, 3}}, 23));
  image.put_block(30, raw("hello"));
  image.put_block(31, raw("abc"));
  return image;
}

TEST(IsoReader, RockRidgeNamesWinOverJolietNames) {
  auto listing = open(named_image(true));
  ASSERT_TRUE(listing) << listing.error().message();
  // Folders end in "/", and the whole root is listed before the children of Docs.
  EXPECT_EQ(paths(*listing), (std::vector<std::string>{"Read Me.txt", "Docs/", "Docs/a-rr"}));
  const ArchiveMember& readme = listing->members[0];
  EXPECT_EQ(readme.stored_path, "Read Me.txt");
  EXPECT_EQ(readme.size, 5u);
  EXPECT_EQ(readme.compressed_size, 5u);
  // The Unix mode sits in the upper 16 bits, here taken from the PX entry.
  EXPECT_EQ(readme.external_attributes, 0100600u << 16);
  EXPECT_EQ(readme.method, MemberMethod::Stored);
  EXPECT_EQ(readme.method_number, 0xFFFF);
  const DosDateTime dos = unix_to_dos_date_time(946782245);  // 2000-01-02 03:04:05 UTC
  EXPECT_EQ(readme.dos_date, dos.date);
  EXPECT_EQ(readme.dos_time, dos.time);
  // DOCS has no PX entry, so it gets the default folder mode.
  EXPECT_EQ(listing->members[1].external_attributes, 040755u << 16);
  EXPECT_FALSE(listing->members[1].size);
  EXPECT_TRUE(listing->extents[1].empty());
  EXPECT_EQ(read_all(*listing, 0), "hello");
  EXPECT_EQ(read_all(*listing, 2), "abc");
}

TEST(IsoReader, WithoutRockRidgeJolietNamesAreShown) {
  auto listing = open(named_image(false));
  ASSERT_TRUE(listing) << listing.error().message();
  EXPECT_EQ(paths(*listing),
            (std::vector<std::string>{"Read Me (J).txt", "Docs J/", "Docs J/a\uFFFDb"}));
  // The "/" stays in the stored path, so the two differ and browsing leaves the member out.
  EXPECT_EQ(listing->members[2].stored_path, "Docs J/a/b");
  // The primary record's 0600 doesn't carry over: Joliet records have no mode, and the default for
  // files applies.
  EXPECT_EQ(listing->members[0].external_attributes, 0100644u << 16);
}

TEST(IsoReader, PlainAndJolietNamesLoseTheirVersions) {
  struct Case {
    std::string id;
    bool joliet;
    std::string want;
  };
  // One version goes first, then a trailing dot: "A.;1" becomes "A.", then "A". Only the last ";2"
  // of "ODD;X;2" is removed, ";abc" stays because it isn't a number, and an empty version goes
  // too. A lone surrogate turns into U+FFFD. The last identifier has five bytes; its leftover 0x63
  // counts as the high byte of a unit whose low byte is zero, giving U+6300.
  const Case cases[] = {
      {"A.;1", false, "A"},
      {"NOEXT.", false, "NOEXT"},
      {"DIR", false, "DIR"},
      {"FILE.TXT;1", false, "FILE.TXT"},
      {"ODD;X;2", false, "ODD;X"},
      {utf16be(u"x;abc"), true, "x;abc"},
      {utf16be(u"y;12"), true, "y"},
      {utf16be(u"w;"), true, "w"},
      {utf16be(u"z."), true, "z"},
      {utf16be(u"\xD800q"), true, "\uFFFDq"},
      {utf16be(u"\U0001F600"), true, "\U0001F600"},
      {utf16be(u"ab") + "c", true, "ab\u6300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    Tree tree;
    // For a Joliet case the primary tree holds a plain "X;1", which would show up as "X" if the
    // wrong tree were read.
    tree.root = {{c.joliet ? "X;1" : c.id, 30, 1}};
    if (c.joliet) tree.joliet = std::vector<Rec>{{c.id, 30, 1}};
    Image image = image_of(tree);
    image.put_block(30, raw("x"));
    auto listing = open(image);
    ASSERT_TRUE(listing) << listing.error().message();
    ASSERT_EQ(listing->members.size(), 1u);
    EXPECT_EQ(listing->members[0].path, c.want);
  }
}

TEST(IsoReader, AFileInThreeExtentsIsOneMember) {
  Tree tree;
  // Flag 0x80 says that the file goes on in the next record. The fourth record has the same name
  // but follows one without the flag, so the flag and not the name decides what belongs together.
  tree.root = {
      {"BIG;1", 30, 4, 0x80}, {"BIG;1", 31, 3, 0x80}, {"BIG;1", 32, 2, 0}, {"BIG;1", 33, 1}};
  Image image = image_of(tree);
  image.put_block(30, raw("aaaa"));
  image.put_block(31, raw("bbb"));
  image.put_block(32, raw("cc"));
  image.put_block(33, raw("d"));
  auto listing = open(image);
  ASSERT_TRUE(listing) << listing.error().message();
  ASSERT_EQ(listing->members.size(), 2u);  // the chain ended with the record without the flag
  EXPECT_EQ(listing->members[0].size, 9u);
  EXPECT_EQ(listing->members[0].compressed_size, 9u);
  // Extents are kept as byte offsets and lengths, in the order in which they are read.
  EXPECT_EQ(std::vector<IsoExtent>(listing->extents[0].begin(), listing->extents[0].end()),
            (std::vector<IsoExtent>{{30 * kBlock, 4}, {31 * kBlock, 3}, {32 * kBlock, 2}}));
  EXPECT_EQ(read_all(*listing, 0), "aaaabbbcc");
  EXPECT_EQ(read_all(*listing, 1), "d");
}

// Records that point at data already used write it again: the extraction counts those bytes
// as unpacked but not as packed, so one block cannot become an unbounded output.
TEST(IsoReader, ReusedExtentsCountTowardTheRatio) {
  struct Case {
    const char* what;
    std::vector<Rec> root;
    bool planned;
    // Empty means that the whole archive is planned. A list holding one empty path, written {{}},
    // is not empty: it selects the root folder and so takes the other planning call.
    std::vector<std::vector<std::string>> selection{};
  };
  const Rec a{"A;1", 30, kBlock}, b{"B;1", 30, kBlock}, c{"C;1", 30, kBlock};
  // With a ratio limit of 2, two names of one block unpack 4096 bytes from 2048 and just pass,
  // while three unpack 6144 and fail. Three blocks of its own give a ratio of 1. The overlapping
  // extents unpack 2048 + 1024 + 2048 = 5120 bytes from 2048, a ratio of 2.5, so rounding down to
  // 2 would wrongly let them through.
  const Case cases[] = {
      {"one file", {a}, true},
      {"two names of one file", {a, b}, true},
      {"three names of one file", {a, b, c}, false},
      {"the second name alone", {a, b}, true, {{"B"}}},
      {"three names chosen by their folder", {a, b, c}, false, {{}}},
      {"a file in three blocks of its own",
       {{"F;1", 30, kBlock, 0x80}, {"F;1", 31, kBlock, 0x80}, {"F;1", 32, kBlock}},
       true},
      {"a file whose three extents are one block",
       {{"F;1", 30, kBlock, 0x80}, {"F;1", 30, kBlock, 0x80}, {"F;1", 30, kBlock}},
       false},
      {"extents that overlap by half a block",
       {{"F;1", 30, kBlock, 0x80}, {"F;1", 30, kBlock / 2, 0x80}, {"F;1", 30, kBlock}},
       false},
  };
  ExtractLimits limits;
  limits.max_ratio = 2;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Tree tree;
    tree.root = k.root;
    Image image = image_of(tree);
    // Fills blocks 30 to 32, the whole range the cases point into.
    image.put_block(30, Bytes(3 * kBlock, 'x'));
    auto listing = open(image);
    ASSERT_TRUE(listing) << listing.error().message();
    auto plan = k.selection.empty()
                    ? plan_whole_archive(listing->members, &listing->link_targets, limits, nullptr)
                    : plan_selected_members(listing->members, k.selection, limits, nullptr);
    EXPECT_EQ(plan.has_value(), k.planned) << (plan ? "" : plan.error().message());
    // The error may be read only when there is no plan; an unexpected refusal has already been
    // reported by the check above.
    if (!plan && !k.planned) {
      EXPECT_EQ(plan.error().kind, Kind::PerFileLimit);
    }
  }
}

TEST(IsoReader, ADirectoryListingItselfIsReadOnce) {
  Tree tree;
  // LOOP points at block 20, the root's own listing. Following it would give LOOP/LOOP/ and so on
  // without end.
  tree.root = {{"LOOP", 20, kBlock, 0x02}, {"F;1", 30, 1}};
  Image image = image_of(tree);
  image.put_block(30, raw("f"));
  auto listing = open(image);
  ASSERT_TRUE(listing) << listing.error().message();
  EXPECT_EQ(paths(*listing), (std::vector<std::string>{"LOOP/", "F"}));
}

TEST(IsoReader, FoldersDeeperThan256AreListedButNotRead) {
  Tree tree;
  tree.root = {{"D", 100, kBlock, 0x02}};
  Image image = image_of(tree);
  // Each folder holds the next one. The last listing, in block 399, points at block 400 past the
  // end of the image, so a reader without the depth limit would run off the data.
  for (std::uint32_t k = 0; k < 300; ++k)
    image.put_block(100 + k, directory({{"D", 101 + k, kBlock, 0x02}}, 100 + k));
  auto listing = open(image);
  ASSERT_TRUE(listing) << listing.error().message();
  // The folder at depth 256 is still read and yields member 257, whose own listing is not.
  EXPECT_EQ(listing->members.size(), 257u);
  std::string deepest;
  for (int i = 0; i < 257; ++i) deepest += "D/";
  EXPECT_EQ(listing->members.back().path, deepest);
}

TEST(IsoReader, RockRidgeEntriesGiveNamesModesLinksAndRelocations) {
  // A chain of 20 continuation areas, each adding to the name; only 16 are followed.
  Tree tree;
  tree.rock_ridge = true;
  // DEEP is written as an empty file, but its CL entry makes it a folder listed from block 50. The
  // same folder appears in rr_moved with an RE entry, which hides it there; otherwise it would be
  // listed twice. ABS splits its target over two SL entries, and NODATE has a month of 13.
  tree.root = {
      {"CHAIN;1", 30, 1, 0, cat({nm("n0"), ce(60, 0, 64)})},
      {"FIFO;1", 30, 1, 0, cat({nm("fifo"), px(010644)})},
      {"DEV;1", 30, 1, 0, cat({nm("dev"), px(020600)})},
      {"LINK;1", 30, 0, 0, cat({nm("up"), sl({{0x04, ""}, {0, "target"}, {0, "x"}})})},
      {"ABS;1", 30, 0, 0, cat({nm("abs"), sl({{0x08, ""}, {0, "usr"}}), sl({{0, "bin"}})})},
      {"DEEP", 0, 0, 0, cat({nm("deep"), cl(50)})},
      {"RR_MOVED", 51, kBlock, 0x02, nm("rr_moved")},
      {"NODATE;1", 30, 1, 0, nm("nodate"), {100, 13, 1, 0, 0, 0, 0}},
      {"PLAIN;1", 30, 1},
  };
  Image image = image_of(tree);
  for (std::uint32_t k = 1; k <= 20; ++k) {
    Bytes area = nm("n" + std::to_string(k));
    if (k < 20) put(area, ce(60 + k, 0, 64));
    // Each area must be exactly the 64 bytes its CE entry announces. A name and a CE entry need at
    // most 36 of them, and the zeros after them end the entries.
    area.resize(64, 0);
    image.put_block(60 + k - 1, area);
  }
  image.put_block(50, directory({{"INNER;1", 30, 1, 0, nm("inner")}}, 50));
  image.put_block(51,
                  directory({{"DEEP", 50, kBlock, 0x02, cat({nm("deep"), entry("RE", {})})}}, 51));
  image.put_block(30, raw("z"));
  auto listing = open(image);
  ASSERT_TRUE(listing) << listing.error().message();

  std::string chain;
  // The record's own "n0" and the 16 areas followed make 17 parts, n0 to n16.
  for (int k = 0; k <= 16; ++k) chain += "n" + std::to_string(k);
  EXPECT_EQ(paths(*listing),
            (std::vector<std::string>{chain, "fifo", "dev", "up", "abs", "deep/", "rr_moved/",
                                      "nodate", "PLAIN", "deep/inner"}));
  const auto& m = listing->members;
  EXPECT_EQ(m[1].external_attributes, 010644u << 16);
  // The record claims one byte, but a FIFO has no contents to extract, so the size is 0.
  EXPECT_EQ(m[1].size, 0u);
  EXPECT_EQ(m[2].external_attributes, 020600u << 16);
  // Without a PX entry, the SL entry alone makes the member a symbolic link.
  EXPECT_EQ(m[3].external_attributes, 0120644u << 16);
  EXPECT_EQ(listing->link_targets.at(3), "../target/x");
  EXPECT_EQ(listing->link_targets.at(4), "/usr/bin");
  EXPECT_EQ(listing->link_targets.size(), 2u);
  // A date that can't be valid leaves both DOS fields zero instead of failing the listing.
  EXPECT_EQ(m[7].dos_date, 0);
  EXPECT_EQ(m[7].dos_time, 0);
  EXPECT_NE(m[8].dos_date, 0);
}

// Names are built in buffers kept from record to record: each member must get its own name
// whole, however long the one before it was, and a record without a name entry its plain name.
TEST(IsoReader, RockRidgeNamesOfEveryFormStandAlone) {
  // Two hundred letters come close to the limit: inside the folder, "inner-" and this name make a
  // record of 249 bytes, and its length byte can hold at most 255.
  const std::string long_name(200, 'L');
  Tree tree;
  tree.rock_ridge = true;
  tree.root = {
      {"LONG", 22, kBlock, 0x02, nm(long_name)},
      {"SHORT;1", 30, 1, 0, nm("s")},
      {"PLAIN;1", 30, 1},
      {"ACUTE;1", 30, 1, 0, nm("caf\xC3\xA9")},
      {"BROKEN;1", 30, 1, 0, nm("a\xFF\xC3")},
      {"SLASH;1", 30, 1, 0, nm("x/y")},
      {"NUL;1", 30, 1, 0, nm(std::string_view("n\0m", 3))},
      {"SPLIT;1", 30, 1, 0, cat({nm("first-half-", 0x01), nm("second-half")})},
      {"LINK;1", 30, 0, 0, cat({nm("l"), sl({{0, "t"}})})},
      {"AFTER;1", 30, 1, 0, nm("after-link")},
      {"SLASHED", 24, kBlock, 0x02, nm("a/b")},
  };
  Image image = image_of(tree);
  // "Q;1" has no NM entry and follows the longest name, so any leftover of that name would show
  // here.
  image.put_block(22, directory({{"IN;1", 30, 1, 0, nm("inner-" + long_name)}, {"Q;1", 30, 1}}, 22));
  // Below a folder shown otherwise than stored, every level keeps the stored prefix.
  image.put_block(24, directory({{"D", 26, kBlock, 0x02, nm("d")}, {"C;1", 30, 1, 0, nm("c")}}, 24));
  image.put_block(26, directory({{"E;1", 30, 1, 0, nm("e")}}, 26));
  image.put_block(30, raw("z"));
  auto listing = open(image);
  ASSERT_TRUE(listing) << listing.error().message();
  struct Want {
    std::string name, path, stored_path;
  };
  // The order is level by level: the root's eleven records, then the children of the long folder
  // and of "a/b", then those of "d". Each invalid UTF-8 byte becomes one U+FFFD in the stored path
  // too, while "/" and NUL are replaced only in the shown name and path.
  const Want wants[] = {
      {long_name, long_name + "/", long_name + "/"},
      {"s", "s", "s"},
      {"PLAIN", "PLAIN", "PLAIN"},
      {"caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\uFFFD\uFFFD", "a\uFFFD\uFFFD", "a\uFFFD\uFFFD"},
      {"x\uFFFDy", "x\uFFFDy", "x/y"},
      {"n\uFFFDm", "n\uFFFDm", std::string("n\0m", 3)},
      {"first-half-second-half", "first-half-second-half", "first-half-second-half"},
      {"l", "l", "l"},
      {"after-link", "after-link", "after-link"},
      {"a\uFFFDb", "a\uFFFDb/", "a/b/"},
      {"inner-" + long_name, long_name + "/inner-" + long_name, long_name + "/inner-" + long_name},
      {"Q", long_name + "/Q", long_name + "/Q"},
      {"d", "a\uFFFDb/d/", "a/b/d/"},
      {"c", "a\uFFFDb/c", "a/b/c"},
      {"e", "a\uFFFDb/d/e", "a/b/d/e"},
  };
  ASSERT_EQ(listing->members.size(), std::size(wants));
  for (std::size_t i = 0; i < std::size(wants); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(listing->members[i].name, wants[i].name);
    EXPECT_EQ(listing->members[i].path, wants[i].path);
    EXPECT_EQ(listing->members[i].stored_path, wants[i].stored_path);
  }
  // Index 8 is the link "l"; neither its target nor its link mode may pass to "after-link" at
  // index 9.
  EXPECT_EQ(listing->link_targets, (std::map<std::size_t, std::string>{{8, "t"}}));
  EXPECT_EQ(listing->members[9].external_attributes, 0100644u << 16);
  EXPECT_EQ(read_all(*listing, 12), "z");
}

TEST(IsoReader, AnInterleavedFileIsListedButNotOpened) {
  Tree tree;
  // The last value is the file unit size, and being nonzero it marks the data as interleaved.
  tree.root = {{"WOVEN;1", 30, 4, 0, {}, {100, 1, 2, 3, 4, 5, 0}, 1}};
  Image image = image_of(tree);
  image.put_block(30, raw("abcd"));
  auto listing = open(image);
  ASSERT_TRUE(listing) << listing.error().message();
  ASSERT_EQ(listing->members.size(), 1u);
  EXPECT_EQ(listing->members[0].method, MemberMethod::Other);
  auto reader = IsoReader::open_member(*listing, 0);
  ASSERT_FALSE(reader);
  EXPECT_EQ(reader.error().kind, Kind::ZipMethodUnsupported);
}

TEST(IsoReader, DescriptorsWithoutATerminatorAreRead) {
  Tree tree;
  tree.root = {{"F;1", 90, 1}};
  Image image = image_of(tree);
  // Overwrites the terminator in block 17 and the root in block 20. Blocks 16 to 79 then hold 64
  // descriptors, and block 80 is zeros without a magic, yet the image must open.
  for (std::uint32_t s = 17; s < 80; ++s) image.put_block(s, descriptor(0, 0, 0));  // boot records
  image.put_block(20 + 70, raw("f"));
  // The root has to move out of the descriptors' way.
  image.put_block(16, descriptor(1, 85, kBlock));
  image.put_block(85, directory(tree.root, 85));
  auto listing = open(image);
  ASSERT_TRUE(listing) << listing.error().message();
  EXPECT_EQ(paths(*listing), std::vector<std::string>{"F"});
}

TEST(IsoReader, RefusesDamagedImages) {
  struct Case {
    const char* what;
    Image image;
    Kind want;
    std::size_t max = 100'000;
  };
  auto base = [] {
    Tree tree;
    tree.rock_ridge = true;
    tree.root = {{"A;1", 30, 1}, {"B;1", 30, 1}};
    Image image = image_of(tree);
    image.put_block(30, raw("x"));
    return image;
  };
  // Takes the image by value, so each case damages its own copy.
  auto changed = [](Image image, std::uint64_t at, std::uint8_t value) {
    image.bytes[at] = value;
    return image;
  };
  auto with = [&](auto change) {
    Image image = base();
    change(image);
    return image;
  };
  // Where the first child's record begins in the root: after "." with its SP entry and "..".
  const std::uint64_t first_child = 20 * kBlock + record({kDot, 20, kBlock, 0x02, sp()}).size() +
                                    record({kDotDot, 20, kBlock, 0x02}).size();
  // Each case makes one change to an image that otherwise opens, so its refusal can be traced to
  // that change.
  std::vector<Case> cases;
  cases.push_back(
      {"no volume descriptor", changed(base(), 16 * kBlock + 1, 'X'), Kind::IsoDamaged});
  cases.push_back({"a later descriptor without its magic", changed(base(), 17 * kBlock + 5, 'X'),
                   Kind::IsoDamaged});
  cases.push_back({"only a Joliet descriptor", with([](Image& i) {
                     i.put_block(16, descriptor(2, 20, kBlock, kBlock, "%/E"));
                   }),
                   Kind::IsoDamaged});
  cases.push_back({"a block size of 1000",
                   with([](Image& i) { i.put_block(16, descriptor(1, 20, kBlock, 1000)); }),
                   Kind::IsoDamaged});
  cases.push_back({"a root that is not a folder", with([](Image& i) {
                     i.put_block(16, descriptor(1, 20, kBlock, kBlock, "", 0));
                   }),
                   Kind::IsoDamaged});
  cases.push_back(
      {"a record longer than its directory", with([&](Image& i) {
         // The root starts its first child at byte 75 and now ends at 135. The child's true length
         // of 36 would fit, but the 100 written below reaches 175.
         i.put_block(16, descriptor(1, 20, static_cast<std::uint32_t>(first_child % kBlock + 60)));
         i.bytes[first_child] = 100;
       }),
       Kind::IsoDamaged});
  // Byte 10 of the record is the low byte of the little-endian length; the big-endian copy still
  // says 1.
  cases.push_back({"copies of a length that differ", changed(base(), first_child + 10, 0x77),
                   Kind::IsoDamaged});
  cases.push_back({"an image cut inside a directory",
                   with([](Image& i) { i.bytes.resize(20 * kBlock + 100); }), Kind::IsoDamaged});
  cases.push_back({"an image cut before its descriptors end",
                   with([](Image& i) { i.bytes.resize(17 * kBlock); }), Kind::IsoDamaged});
  cases.push_back({"a continuation past its block", with([](Image& i) {
                     // The area would end at 2000 + 100 = 2100, past the 2048 bytes of its block.
                     i.put_block(20, directory({{"A;1", 30, 1, 0, ce(40, 2000, 100)}}, 20, sp()));
                   }),
                   Kind::IsoDamaged});
  cases.push_back({"a child link to something that is not a folder's own record",
                   with([](Image& i) {
                     // The listing a CL entry points at has to begin with a "." record; block 30
                     // begins with the record of a file.
                     i.put_block(20, directory({{"A", 0, 0, 0, cl(30)}}, 20, sp()));
                     i.put_block(30, record({"A;1", 30, 1}));
                   }),
                   Kind::IsoDamaged});
  cases.push_back({"more members than allowed", base(), Kind::TooManyMembers, 1});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto listing = open(c.image, c.max);
    ASSERT_FALSE(listing);
    EXPECT_EQ(listing.error().kind, c.want) << listing.error().message();
  }
  // Proves that the unchanged image opens, without which the refusals above would mean little.
  EXPECT_TRUE(open(base()));
}

TEST(IsoReader, ACancelledOpenStops) {
  Ref<GCancellable> cancellable = adopt(g_cancellable_new());
  // Cancelled before the open starts, so the result doesn't depend on timing.
  g_cancellable_cancel(cancellable.get());
  auto listing = open(named_image(true), 100'000, cancellable.get());
  ASSERT_FALSE(listing);
  EXPECT_EQ(listing.error().kind, Kind::Cancelled);
}

// An image cut short, as an interrupted download leaves it, still lists and its whole members
// read; only a member whose data is missing is truncated, when it is read. Read from a real
// file, whose seeks past the end succeed as they do for a browsed image.
TEST(IsoReader, ACutImageListsAndOnlyItsMissingDataIsTruncated) {
  Tree tree;
  // M has one extent before the cut and one after it, so it must deliver its first byte and only
  // then fail. G lies wholly behind the cut.
  tree.root = {{"M;1", 29, 1, 0x80}, {"M;1", 90, 1}, {"A;1", 30, 5}, {"F;1", 31, 5000}, {"G;1", 100, 7}};
  Image image = image_of(tree);
  image.put_block(29, raw("m"));
  image.put_block(30, raw("whole"));
  image.put_block(31, Bytes(5000, 'f'));
  image.bytes.resize(32 * kBlock);  // one block of F is left; M's second extent and G are gone
  GFileIOStream* io = nullptr;
  GFile* file = g_file_new_tmp("tw-iso-XXXXXX", &io, nullptr);
  ASSERT_NE(file, nullptr);
  // Only the file itself is needed. Its contents are written through the path below, so the
  // temporary stream is released first.
  g_object_unref(io);
  ASSERT_TRUE(g_file_replace_contents(file, reinterpret_cast<const char*>(image.bytes.data()), image.bytes.size(),
                                      nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, nullptr, nullptr));
  Ref<GInputStream> stream = adopt(G_INPUT_STREAM(g_file_read(file, nullptr, nullptr)));
  auto listing = IsoReader::open(stream, 100'000, adopt(g_cancellable_new()));
  ASSERT_TRUE(listing) << listing.error().message();
  ASSERT_EQ(listing->members.size(), 4u);
  struct Case {
    const char* path;
    std::optional<std::string> data;  // none: truncated
    std::size_t got;                  // bytes read before that
  };
  for (const Case& c : {Case{"A", "whole", 5}, Case{"F", std::nullopt, kBlock}, Case{"M", std::nullopt, 1},
                        Case{"G", std::nullopt, 0}}) {
    SCOPED_TRACE(c.path);
    const auto at = std::ranges::find(listing->members, std::string_view(c.path), &ArchiveMember::path);
    ASSERT_NE(at, listing->members.end());
    auto reader = IsoReader::open_member(*listing, static_cast<std::size_t>(at - listing->members.begin()));
    ASSERT_TRUE(reader);
    std::string out;
    std::array<std::uint8_t, 4096> buffer{};
    // Declared outside the loop because the value that ends it is checked afterwards: 0 for a
    // complete member, an error for a truncated one. Bytes read before the error stay in out.
    std::expected<std::size_t, ArchiveError> got;
    while ((got = reader->read(buffer)) && *got > 0) out.append(reinterpret_cast<const char*>(buffer.data()), *got);
    if (c.data) {
      ASSERT_TRUE(got) << got.error().message();
      EXPECT_EQ(out, *c.data);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().kind, Kind::TruncatedMember) << got.error().message();
      EXPECT_EQ(out.size(), c.got);
    }
  }
  g_file_delete(file, nullptr, nullptr);
  g_object_unref(file);
}

TEST(IsoDirectoryRecords, InvalidRecordsAreNone) {
  // This record is 36 bytes long, 33 and the three of "F;1".
  const Bytes good = record({"F;1", 30, 1});
  ASSERT_TRUE(read_iso_directory_record(good));
  struct Case {
    const char* what;
    Bytes bytes;
  };
  auto changed = [&](std::size_t at, std::uint8_t value) {
    Bytes b = good;
    b[at] = value;
    return b;
  };
  // A record needs at least 34 bytes, 33 and a one-byte identifier. An identifier of 5 bytes would
  // end at 38, past the record's 36. Bytes 2 and 17 each belong to only one of the two copies of
  // block and length.
  const Case cases[] = {
      {"32 bytes", Bytes(good.begin(), good.begin() + 32)},
      {"a length past the bytes", changed(0, 60)},
      {"a length below 34", changed(0, 33)},
      {"an identifier past the record", changed(32, 5)},
      {"block copies that differ", changed(2, 31)},
      {"length copies that differ", changed(17, 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(read_iso_directory_record(c.bytes));
  }
  // The last date byte is the offset from GMT in quarter hours, so 4 means one hour ahead.
  // Midnight on 1 January 1970 with that offset falls before the epoch and gives no date, while
  // 01:00 gives 0. A day past the month's end rolls over, 31 February 2000 to 2 March, and second
  // 60 counts as the next minute. Month 0, hour 24 and offset 53 are out of range.
  struct Dated {
    std::array<std::uint8_t, 7> date;
    std::optional<std::int64_t> want;
  };
  for (const Dated& d :
       {Dated{{70, 1, 1, 0, 0, 0, 0}, 0}, Dated{{70, 1, 1, 0, 0, 0, 4}, std::nullopt},
        Dated{{70, 1, 1, 1, 0, 0, 4}, 0}, Dated{{100, 2, 31, 0, 0, 0, 0}, 951955200},
        Dated{{100, 1, 1, 0, 0, 60, 0}, 946684860}, Dated{{100, 0, 1, 0, 0, 0, 0}, std::nullopt},
        Dated{{100, 1, 1, 24, 0, 0, 0}, std::nullopt},
        Dated{{100, 1, 1, 0, 0, 0, 53}, std::nullopt}}) {
    Rec r{"F;1", 30, 1};
    r.date = d.date;
    auto parsed = read_iso_directory_record(record(r));
    // A bad date costs only the time; the record itself still has to parse.
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->modified, d.want);
  }
}

}  // namespace
}  // namespace tw
