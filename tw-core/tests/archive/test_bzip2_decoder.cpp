// Our bzip2 decoder against libbz2: the same bytes for every stream libbz2 accepts (data of many
// sizes, kinds and block sizes, concatenated streams, randomised blocks), and an error, never a
// crash or different bytes, for damaged, cut and bit-flipped streams.
#include <bzlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tw-core/archive/byte_reader.hpp"
#include "tw-core/archive/bzip2_decoder.hpp"

namespace tw {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Gives its bytes in pieces of a chosen size, as a slow source would.
class MemoryReader final : public ByteReader {
 public:
  MemoryReader(const Bytes& data, std::size_t piece) : data_(data), piece_(piece) {}
  std::expected<std::size_t, IoError> read(std::span<std::uint8_t> buffer) override {
    const std::size_t n = std::min({buffer.size(), piece_, data_.size() - at_});
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(at_), n, buffer.begin());
    at_ += n;
    return n;
  }

 private:
  const Bytes& data_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

Bytes compress(const Bytes& data, int level) {
  Bytes out(data.size() + data.size() / 100 + 600);
  auto size = static_cast<unsigned>(out.size());
  static char nothing = 0;  // libbz2 refuses a null source, even of no bytes
  char* source = data.empty() ? &nothing : const_cast<char*>(reinterpret_cast<const char*>(data.data()));
  const int rc = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size,
                                          source,
                                          static_cast<unsigned>(data.size()), level, 0, 30);
  EXPECT_EQ(rc, BZ_OK);
  out.resize(size);
  return out;
}

struct Result {
  Bytes bytes;
  bool ok = true;
  IoError error;
};

// libbz2's answer for one stream and whatever follows it.
Result libbz2_decode(const Bytes& packed) {
  Result r;
  bz_stream s{};
  BZ2_bzDecompressInit(&s, 0, 0);
  s.next_in = const_cast<char*>(reinterpret_cast<const char*>(packed.data()));
  s.avail_in = static_cast<unsigned>(packed.size());
  std::vector<char> chunk(1 << 16);
  for (;;) {
    s.next_out = chunk.data();
    s.avail_out = static_cast<unsigned>(chunk.size());
    const int rc = BZ2_bzDecompress(&s);
    r.bytes.insert(r.bytes.end(), chunk.data(), s.next_out);
    if (rc == BZ_STREAM_END) break;
    // Input used up with no end: cut short.
    if (rc != BZ_OK || (s.avail_in == 0 && s.next_out == chunk.data())) {
      r.ok = false;
      break;
    }
  }
  BZ2_bzDecompressEnd(&s);
  return r;
}

Result ours(const Bytes& packed, bool multi, std::size_t piece = 5'000, std::size_t out_size = 70'000) {
  Result r;
  auto reader = make_bzip2_reader(std::make_unique<MemoryReader>(packed, piece), multi);
  Bytes chunk(out_size);
  for (;;) {
    auto n = reader->read(chunk);
    if (!n) {
      r.ok = false;
      r.error = n.error();
      break;
    }
    if (*n == 0) break;
    r.bytes.insert(r.bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*n));
  }
  return r;
}

Bytes random_bytes(std::size_t n, std::uint32_t seed, int alphabet = 256) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng() % static_cast<unsigned>(alphabet));
  return out;
}

// Words from a small vocabulary, as text compresses.
Bytes words(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> vocabulary;
  for (int i = 0; i < 300; ++i) {
    std::string w;
    for (int k = 0; k < 3 + static_cast<int>(rng() % 7); ++k) w += static_cast<char>('a' + rng() % 10);
    vocabulary.push_back(w);
  }
  Bytes out;
  while (out.size() < n) {
    const auto& w = vocabulary[rng() % vocabulary.size()];
    out.insert(out.end(), w.begin(), w.end());
    out.push_back(' ');
  }
  out.resize(n);
  return out;
}

// Runs of every length around the ones the format writes apart (4, 4 + 255).
Bytes runs() {
  Bytes out;
  for (int len : {1, 2, 3, 4, 5, 6, 254, 255, 256, 257, 258, 259, 260, 261, 518, 519, 520, 1000, 70'000})
    for (int b : {0, int{'x'}, 255}) out.insert(out.end(), static_cast<std::size_t>(len), static_cast<std::uint8_t>(b));
  return out;
}

struct Case {
  std::string name;
  Bytes data;
};

std::vector<Case> cases() {
  std::vector<Case> c;
  c.push_back({"empty", {}});
  c.push_back({"one byte", {'a'}});
  c.push_back({"four equal bytes", Bytes(4, 'q')});
  c.push_back({"every byte value", [] {
                 Bytes b(256);
                 for (int i = 0; i < 256; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
                 return b;
               }()});
  c.push_back({"random 1000", random_bytes(1000, 1)});
  c.push_back({"random 3 values 300k", random_bytes(300'000, 2, 3)});
  c.push_back({"random 2.5M", random_bytes(2'500'000, 3)});
  c.push_back({"words 2M", words(2'000'000, 4)});
  c.push_back({"runs", runs()});
  c.push_back({"one byte 3M times", Bytes(3'000'000, 'z')});
  c.push_back({"two byte values 1M", random_bytes(1'000'000, 5, 2)});
  return c;
}

TEST(Bzip2Decoder, GivesLibbz2sBytesForEveryKindOfDataAndBlockSize) {
  for (const auto& [name, data] : cases())
    for (int level : {1, 2, 5, 9}) {
      SCOPED_TRACE(name + " level " + std::to_string(level));
      const Bytes packed = compress(data, level);
      ASSERT_EQ(libbz2_decode(packed).bytes, data);
      for (bool multi : {false, true}) {
        const Result r = ours(packed, multi);
        ASSERT_TRUE(r.ok) << r.error.description();
        ASSERT_EQ(r.bytes.size(), data.size());
        ASSERT_TRUE(r.bytes == data);
      }
    }
}

TEST(Bzip2Decoder, ReadsThroughAnyPieceAndBufferSize) {
  const Bytes data = [] {
    Bytes d = words(400'000, 7);
    const Bytes r = runs();
    d.insert(d.begin() + 1000, r.begin(), r.end());
    return d;
  }();
  const Bytes packed = compress(data, 1);
  for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{8'192}, std::size_t{100'000}})
    for (std::size_t out : {std::size_t{1}, std::size_t{3}, std::size_t{4'096}, std::size_t{1'000'000}}) {
      SCOPED_TRACE("piece " + std::to_string(piece) + " buffer " + std::to_string(out));
      if (piece == 1 && out == 1) continue;  // slow, and covered by its neighbours
      const Result r = ours(packed, true, piece, out);
      ASSERT_TRUE(r.ok) << r.error.description();
      ASSERT_TRUE(r.bytes == data);
    }
}

TEST(Bzip2Decoder, ConcatenatedStreamsAreReadThroughOnlyWhenAsked) {
  const Bytes a = words(150'000, 8), b = random_bytes(10, 9), c = runs();
  Bytes packed = compress(a, 1);
  const Bytes empty;
  for (const Bytes* next : {&empty, &b, &c}) {
    const Bytes p = compress(*next, 3);
    packed.insert(packed.end(), p.begin(), p.end());
  }
  Bytes all = a;
  all.insert(all.end(), b.begin(), b.end());
  all.insert(all.end(), c.begin(), c.end());
  const Result multi = ours(packed, true);
  ASSERT_TRUE(multi.ok) << multi.error.description();
  EXPECT_TRUE(multi.bytes == all);
  const Result single = ours(packed, false);
  ASSERT_TRUE(single.ok);
  EXPECT_TRUE(single.bytes == a);

  // Something that is not a stream after the first is damage, as libbz2 calls it; the start of
  // a header alone is a stream cut short.
  for (const auto& [tail, kind] : {std::pair{Bytes{0, 0, 0, 0}, IoErrorKind::InvalidData},
                                   std::pair{Bytes{0}, IoErrorKind::InvalidData},
                                   std::pair{Bytes{'B', 'Z', 'x'}, IoErrorKind::InvalidData},
                                   std::pair{Bytes{'B', 'Z'}, IoErrorKind::UnexpectedEof},
                                   std::pair{Bytes{'B', 'Z', 'h', '9'}, IoErrorKind::UnexpectedEof}}) {
    Bytes trailing = compress(a, 1);
    trailing.insert(trailing.end(), tail.begin(), tail.end());
    const Result bad = ours(trailing, true);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.error.kind, kind) << tail.size();
    EXPECT_TRUE(bad.bytes == a);
  }
}

// Sets or flips bits counted from the start of a stream, most significant first.
void flip_bit(Bytes& b, std::size_t bit) { b[bit / 8] ^= static_cast<std::uint8_t>(0x80 >> (bit % 8)); }
void put_bits(Bytes& b, std::size_t bit, int width, std::uint32_t value) {
  for (int i = 0; i < width; ++i) {
    const std::size_t at = bit + static_cast<std::size_t>(i);
    const bool on = (value >> (width - 1 - i)) & 1;
    b[at / 8] = static_cast<std::uint8_t>((b[at / 8] & ~(0x80 >> (at % 8))) | (on ? 0x80 >> (at % 8) : 0));
  }
}

TEST(Bzip2Decoder, AWrongBlockOrStreamCheckIsDamage) {
  const Bytes data = words(250'000, 10);
  const Bytes packed = compress(data, 1);  // three blocks
  // The first block's CRC follows the stream and block headers; the stream's ends the data, but
  // for at most seven bits of padding.
  for (std::size_t bit : {std::size_t{10 * 8 + 3}, packed.size() * 8 - 20}) {
    SCOPED_TRACE(bit);
    Bytes bad = packed;
    flip_bit(bad, bit);
    ASSERT_FALSE(libbz2_decode(bad).ok);
    const Result r = ours(bad, false);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.kind, IoErrorKind::InvalidData);
    EXPECT_EQ(r.error.text, "invalid bzip2 data");
  }
  // A start of the walk beyond the block, and beyond any block of the size.
  for (std::uint32_t origin : {0xffffffu, 100'000u}) {
    Bytes bad = compress(Bytes(2'000, 'r'), 1);
    put_bits(bad, 32 + 48 + 32 + 1, 24, origin);
    ASSERT_FALSE(libbz2_decode(bad).ok);
    const Result r = ours(bad, true);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.kind, IoErrorKind::InvalidData);
  }
}

TEST(Bzip2Decoder, ACutStreamEndsOrFailsButNeverGivesOtherBytes) {
  const Bytes data = words(220'000, 11);
  const Bytes packed = compress(data, 1);
  std::mt19937 rng(12);
  std::vector<std::size_t> cuts = {0, 1, 2, 3, 4, 5, 10, 13, 14, 20, 100, packed.size() - 1, packed.size() - 4,
                                   packed.size() - 10};
  for (int i = 0; i < 60; ++i) cuts.push_back(rng() % packed.size());
  for (std::size_t cut : cuts) {
    SCOPED_TRACE(cut);
    const Bytes cut_short(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut));
    for (bool multi : {false, true}) {
      const Result r = ours(cut_short, multi);
      // An empty input is an empty stream of streams; any other cut is short.
      if (multi && cut > 0) {
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error.kind, IoErrorKind::UnexpectedEof);
      }
      ASSERT_LE(r.bytes.size(), data.size());
      EXPECT_TRUE(std::equal(r.bytes.begin(), r.bytes.end(), data.begin()));
    }
  }
}

TEST(Bzip2Decoder, AFlippedBitGivesAnErrorOrLibbz2sOwnAnswer) {
  // Blocks small and large (the large ones are walked in pieces).
  const std::vector<std::pair<Bytes, int>> inputs = {{words(120'000, 13), 1}, {random_bytes(5'000, 14, 40), 9},
                                                     {runs(), 2}, {words(400'000, 18), 9}};
  std::mt19937 rng(15);
  for (const auto& [data, level] : inputs) {
    const Bytes packed = compress(data, level);
    for (int i = 0; i < 400; ++i) {
      Bytes bad = packed;
      // Mostly in the headers and code tables, where a flip changes the most.
      const std::size_t span = i % 2 == 0 ? std::min<std::size_t>(packed.size(), 200) : packed.size();
      const std::size_t bit = rng() % (span * 8);
      flip_bit(bad, bit);
      SCOPED_TRACE("bit " + std::to_string(bit));
      const Result expected = libbz2_decode(bad);
      const Result r = ours(bad, true);
      ASSERT_EQ(r.ok, expected.ok) << r.error.description();
      if (expected.ok) {
        ASSERT_TRUE(r.bytes == expected.bytes);
      }
    }
  }
}

bool bit_at(const Bytes& b, std::size_t bit) { return (b[bit / 8] >> (7 - bit % 8)) & 1; }
std::uint64_t bits_at(const Bytes& b, std::size_t bit, int width) {
  std::uint64_t v = 0;
  for (int i = 0; i < width; ++i) v = v << 1 | (bit_at(b, bit + static_cast<std::size_t>(i)) ? 1 : 0);
  return v;
}

// Where a one-stream input's end mark begins: its CRC closes the stream, but for the padding.
std::size_t end_mark(const Bytes& b) {
  for (std::size_t pad = 0; pad < 8; ++pad) {
    const std::size_t at = b.size() * 8 - pad - 32 - 48;
    if (bits_at(b, at, 48) == 0x177245385090) return at;
  }
  ADD_FAILURE() << "no end mark";
  return 0;
}

struct BitWriter {
  Bytes out;
  std::size_t bits = 0;
  void put(std::uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
      if (bits % 8 == 0) out.push_back(0);
      if ((value >> i) & 1) out.back() |= static_cast<std::uint8_t>(0x80 >> (bits % 8));
      ++bits;
    }
  }
  void copy(const Bytes& from, std::size_t begin, std::size_t end) {
    for (std::size_t at = begin; at < end; ++at) put(bit_at(from, at) ? 1 : 0, 1);
  }
};

std::uint32_t block_crc(const Bytes& stream) { return static_cast<std::uint32_t>(bits_at(stream, 80, 32)); }

TEST(Bzip2Decoder, ReadsRandomisedBlocksAsLibbz2Does) {
  // No encoder of today marks a block randomised. One is made from a real block with the mark
  // set: libbz2 gives its bytes before it finds their CRC wrong, and the CRC of those bytes is
  // then put in its place, which makes a stream libbz2 reads whole.
  const Bytes plain_data = words(60'000, 16);
  const Bytes plain = compress(plain_data, 1);
  const Bytes source = words(70'000, 17);
  Bytes randomised = compress(source, 1);
  flip_bit(randomised, 32 + 48 + 32);
  const Bytes randomised_data = libbz2_decode(randomised).bytes;
  ASSERT_GT(randomised_data.size(), 60'000u);
  ASSERT_FALSE(randomised_data == source);
  const std::uint32_t randomised_crc = block_crc(compress(randomised_data, 9));
  put_bits(randomised, 32 + 48, 32, randomised_crc);

  for (bool randomised_first : {false, true}) {
    SCOPED_TRACE(randomised_first ? "randomised first" : "randomised second");
    const Bytes& a = randomised_first ? randomised : plain;
    const Bytes& b = randomised_first ? plain : randomised;
    BitWriter w;
    w.put(0x425a6831, 32);  // BZh1
    w.copy(a, 32, end_mark(a));
    w.copy(b, 32, end_mark(b));
    w.put(0x177245385090, 48);
    const std::uint32_t crc_a = block_crc(a);
    w.put(((crc_a << 1) | (crc_a >> 31)) ^ block_crc(b), 32);
    Bytes expected = randomised_first ? randomised_data : plain_data;
    const Bytes& second = randomised_first ? plain_data : randomised_data;
    expected.insert(expected.end(), second.begin(), second.end());

    const Result theirs = libbz2_decode(w.out);
    ASSERT_TRUE(theirs.ok);
    ASSERT_TRUE(theirs.bytes == expected);
    const Result r = ours(w.out, true);
    ASSERT_TRUE(r.ok) << r.error.description();
    EXPECT_TRUE(r.bytes == expected);
  }
}

// One block written by hand, every field open to a fault: all its codes are one length, so that
// a symbol is written as its own number.
struct HandBlock {
  int level = 1;
  std::uint32_t crc = 0;
  std::uint32_t origin = 0;
  std::vector<int> used = {'a', 'b', 'c'};
  int groups = 2;
  int selectors = -1;  // -1: as many as the symbols need
  int selector = 0;    // the place in the move-to-front list each selector names
  int start_length = -1;  // -1: the smallest length that holds the alphabet
  int length_step = 0;    // +1 or -1: one step on the first symbol's length
  std::vector<int> symbols;  // 0 and 1 the run symbols, 2... a move-to-front place + 1; no end mark

  [[nodiscard]] Bytes bytes() const {
    const int alphabet = static_cast<int>(used.size()) + 2;
    int length = 1;
    while ((1 << length) < alphabet) ++length;
    BitWriter w;
    w.put(0x425a6830u + static_cast<std::uint32_t>(level), 32);
    w.put(0x314159265359, 48);
    w.put(crc, 32);
    w.put(0, 1);
    w.put(origin, 24);
    std::uint32_t ranges = 0;
    for (int b : used) ranges |= 0x8000u >> (b / 16);
    w.put(ranges, 16);
    for (int r = 0; r < 16; ++r) {
      if ((ranges & (0x8000u >> r)) == 0) continue;
      std::uint32_t mask = 0;
      for (int b : used)
        if (b / 16 == r) mask |= 0x8000u >> (b % 16);
      w.put(mask, 16);
    }
    const int count = static_cast<int>(symbols.size()) + 1;
    const int selector_count = selectors >= 0 ? selectors : (count + 49) / 50;
    w.put(static_cast<std::uint32_t>(groups), 3);
    w.put(static_cast<std::uint32_t>(selector_count), 15);
    for (int i = 0; i < selector_count; ++i) {
      for (int k = 0; k < selector; ++k) w.put(1, 1);
      w.put(0, 1);
    }
    for (int g = 0; g < std::max(groups, 0); ++g) {
      w.put(static_cast<std::uint32_t>(start_length >= 0 ? start_length : length), 5);
      for (int i = 0; i < alphabet; ++i) {
        if (i == 0 && length_step != 0) w.put(length_step > 0 ? 0b10 : 0b11, 2);
        w.put(0, 1);
      }
    }
    for (int sym : symbols) w.put(static_cast<std::uint32_t>(sym), length);
    w.put(static_cast<std::uint32_t>(alphabet - 1), length);
    w.put(0x177245385090, 48);
    w.put(crc, 32);
    return w.out;
  }
};

// The block with the CRC of what libbz2 reads from it, as an encoder would have written it.
HandBlock with_right_crc(HandBlock h) {
  const Result r = libbz2_decode(h.bytes());
  h.crc = block_crc(compress(r.bytes, 9));
  return h;
}

TEST(Bzip2Decoder, EachLimitOfAHandMadeBlockIsDamageAsInLibbz2) {
  HandBlock good;
  for (int i = 0; i < 200; ++i) good.symbols.push_back(2 + i % 2);
  for (int sym : {0, 1, 0, 3}) good.symbols.push_back(sym);  // runs of the front byte
  good = with_right_crc(good);
  {
    const Result theirs = libbz2_decode(good.bytes());
    ASSERT_TRUE(theirs.ok);
    ASSERT_GT(theirs.bytes.size(), 200u);
    const Result r = ours(good.bytes(), true);
    ASSERT_TRUE(r.ok) << r.error.description();
    EXPECT_TRUE(r.bytes == theirs.bytes);
  }
  // Rows that make many cycles, in a block large enough to be walked in pieces: libbz2 reads
  // its cycle from the first row again and again.
  {
    HandBlock cycles;
    cycles.level = 9;
    for (int i = 0; i < 300'000; ++i) cycles.symbols.push_back(2 + i % 2);
    cycles = with_right_crc(cycles);
    const Result theirs = libbz2_decode(cycles.bytes());
    ASSERT_TRUE(theirs.ok);
    const Result r = ours(cycles.bytes(), true);
    ASSERT_TRUE(r.ok) << r.error.description();
    EXPECT_TRUE(r.bytes == theirs.bytes);
  }
  // Selectors beyond the most a block can use are read and left unused, as libbz2 does.
  {
    HandBlock many = good;
    many.selectors = 18'010;
    many = with_right_crc(many);
    const Result theirs = libbz2_decode(many.bytes());
    const Result r = ours(many.bytes(), true);
    ASSERT_EQ(r.ok, theirs.ok) << r.error.description();
    EXPECT_TRUE(r.bytes == theirs.bytes);
  }

  struct Fault {
    std::string name;
    std::function<void(HandBlock&)> make;
  };
  const std::vector<Fault> faults = {
      {"one code group", [](HandBlock& h) { h.groups = 1; }},
      {"seven code groups", [](HandBlock& h) { h.groups = 7; }},
      {"no selectors", [](HandBlock& h) { h.selectors = 0; }},
      {"a selector past the groups", [](HandBlock& h) { h.selector = 2; }},
      {"fewer selectors than the symbols need", [](HandBlock& h) { h.selectors = 2; }},
      {"a code length of 0", [](HandBlock& h) { h.start_length = 0; }},
      {"a code length of 21", [](HandBlock& h) { h.start_length = 21; }},
      {"a code length stepped to 21", [](HandBlock& h) { h.start_length = 20, h.length_step = 1; }},
      {"a code length stepped to 0", [](HandBlock& h) { h.start_length = 1, h.length_step = -1; }},
      {"no byte values in use", [](HandBlock& h) { h.used.clear(), h.symbols = {}; }},
      {"the walk starting past the block", [](HandBlock& h) { h.origin = 1'000; }},
      {"an empty block", [](HandBlock& h) { h.symbols.clear(); }},
      {"a code that is no symbol's", [](HandBlock& h) { h.symbols.push_back(7); }},
      {"a run longer than the block",
       [](HandBlock& h) { h.symbols.insert(h.symbols.end(), 17, 1); }},
      {"more bytes than the block holds",
       [](HandBlock& h) { h.symbols.insert(h.symbols.end(), 100'000, 2); }},
      {"a run filling the block past its end",
       [](HandBlock& h) {
         // 99,900 of the front byte: the run alone would fit, not after the 200 bytes before it.
         for (int left = 99'900; left > 0;) {
           const bool odd = left % 2 == 1;
           h.symbols.push_back(odd ? 0 : 1);  // one or two at this digit's weight
           left = (left - (odd ? 1 : 2)) / 2;
         }
       }},
  };
  for (const auto& [name, make] : faults) {
    SCOPED_TRACE(name);
    HandBlock bad = good;
    make(bad);
    const Bytes bytes = bad.bytes();
    ASSERT_FALSE(libbz2_decode(bytes).ok);
    const Result r = ours(bytes, true);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.kind, IoErrorKind::InvalidData);
    EXPECT_TRUE(r.bytes.empty());
  }
}

// The block an encoder would make of `text` as the text of its last stage: its rotations sorted,
// their last bytes moved to front and the runs of the front byte written as run symbols.
HandBlock block_of(const Bytes& text) {
  const std::size_t n = text.size();
  std::vector<std::size_t> rotations(n);
  for (std::size_t i = 0; i < n; ++i) rotations[i] = i;
  std::sort(rotations.begin(), rotations.end(), [&](std::size_t a, std::size_t b) {
    for (std::size_t k = 0; k < n; ++k) {
      const auto x = text[(a + k) % n], y = text[(b + k) % n];
      if (x != y) return x < y;
    }
    return false;
  });
  HandBlock h;
  h.used.clear();
  for (int b = 0; b < 256; ++b)
    if (std::find(text.begin(), text.end(), b) != text.end()) h.used.push_back(b);
  std::vector<int> front = h.used;
  int zeros = 0;
  const auto flush = [&] {
    for (; zeros > 0; zeros = (zeros - (zeros % 2 == 1 ? 1 : 2)) / 2) h.symbols.push_back(zeros % 2 == 1 ? 0 : 1);
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (rotations[i] == 0) h.origin = static_cast<std::uint32_t>(i);
    const int b = text[(rotations[i] + n - 1) % n];
    const auto at = std::find(front.begin(), front.end(), b);
    const int index = static_cast<int>(at - front.begin());
    front.erase(at);
    front.insert(front.begin(), b);
    if (index == 0) {
      ++zeros;
      continue;
    }
    flush();
    h.symbols.push_back(index + 1);
  }
  flush();
  return h;
}

// What an encoder meant by a text of its last stage: after four equal bytes, a count of more.
Bytes runs_undone(const Bytes& text) {
  Bytes out;
  int last = -1;
  int run = 0;
  for (std::uint8_t b : text) {
    if (run == 4) {
      out.insert(out.end(), b, static_cast<std::uint8_t>(last));
      run = 0;
      continue;
    }
    run = b == last ? run + 1 : 1;
    last = b;
    out.push_back(b);
  }
  return out;
}

TEST(Bzip2Decoder, RunsOfTheLastStageEndAsInLibbz2) {
  using namespace std::string_literals;
  const auto text = [](std::string s) { return Bytes(s.begin(), s.end()); };
  // A run of four and its count, at the end and inside, with counts of 0, 1, 3 and 255; a block
  // that ends after four equal bytes with no count is damage to libbz2.
  for (const Bytes& t : {text("abcdxxxx"), text("xxxx"), text("abxxxx\x00yz"s), text("abxxxx\xffyxxxx\x01"s),
                         text("qqqq\x03qqqq\x00qq"s), text("qqqq\x03qqqq"s), text("xxxxxxxxxx"),
                         text("ab\x05\x05\x05\x05\x05\x05" "ba"s)}) {
    SCOPED_TRACE(std::string(t.begin(), t.end()));
    HandBlock h = block_of(t);
    h.crc = block_crc(compress(runs_undone(t), 9));
    const Result theirs = libbz2_decode(h.bytes());
    const Result r = ours(h.bytes(), true);
    ASSERT_EQ(r.ok, theirs.ok) << r.error.description();
    if (theirs.ok) {
      EXPECT_TRUE(r.bytes == theirs.bytes);
    } else {
      EXPECT_EQ(r.error.kind, IoErrorKind::InvalidData);
    }
  }
}

}  // namespace
}  // namespace tw
