#include "tw-core/archive/bzip2_decoder.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include <sys/mman.h>

// Very old encoders (0.9.0) could mark a block randomised; the offsets that undo it are libbz2's
// own table, which it exports.
extern "C" int BZ2_rNums[512];

namespace tw {

namespace {

constexpr int kPrimaryBits = 10;
constexpr int kMaxCodeLength = 20;
constexpr int kMaxAlphabet = 258;
constexpr int kMaxGroups = 6;
constexpr int kGroupSize = 50;
// Enough for the largest block: 900,000 symbols and the end mark, 50 to a selector.
constexpr int kMaxSelectors = 18002;
constexpr std::uint64_t kBlockMagic = 0x314159265359;
constexpr std::uint64_t kEndMagic = 0x177245385090;

struct CrcTables {
  std::array<std::array<std::uint32_t, 256>, 8> t{};
  constexpr CrcTables() {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i << 24;
      for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) != 0 ? (c << 1) ^ 0x04c11db7u : c << 1;
      t[0][i] = c;
    }
    for (int k = 1; k < 8; ++k)
      for (std::uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
  }
};
constexpr CrcTables kCrc;

std::uint32_t load_be32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return std::byteswap(v);
}

IoError damaged() { return IoError::with_text(IoErrorKind::InvalidData, "invalid bzip2 data"); }

// The bzip2 form of CRC-32 (most significant bit first), eight bytes a step.
std::uint32_t bzip2_crc(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  const auto& t = kCrc.t;
  while (n >= 8) {
    const std::uint32_t a = crc ^ load_be32(p);
    const std::uint32_t b = load_be32(p + 4);
    crc = t[7][a >> 24] ^ t[6][(a >> 16) & 0xff] ^ t[5][(a >> 8) & 0xff] ^ t[4][a & 0xff] ^ t[3][b >> 24] ^
          t[2][(b >> 16) & 0xff] ^ t[1][(b >> 8) & 0xff] ^ t[0][b & 0xff];
    p += 8;
    n -= 8;
  }
  while (n-- > 0) crc = (crc << 8) ^ t[0][(crc >> 24) ^ *p++];
  return crc;
}

// One Huffman code of a block: the symbols of codes up to ten bits straight from the next ten
// bits, longer ones by their length's range of canonical codes.
struct HuffmanTable {
  std::array<std::uint16_t, 1 << kPrimaryBits> primary;  // symbol | length << 9; 0: a longer code
  std::array<std::uint32_t, kMaxCodeLength + 2> first;   // first code of each length
  std::array<std::uint16_t, kMaxCodeLength + 2> count;
  std::array<std::uint16_t, kMaxCodeLength + 2> offset;  // into `sorted`
  std::array<std::uint16_t, kMaxAlphabet> sorted;

  // Lengths that claim more codes than there are make no prefix code; libbz2 still reads them,
  // taking the shortest length whose range of codes holds the bits, and so does this.
  void build(const std::uint8_t* lengths, int alphabet) {
    count.fill(0);
    for (int i = 0; i < alphabet; ++i) ++count[lengths[i]];
    std::uint32_t code = 0;
    std::uint16_t at = 0;
    for (int len = 1; len <= kMaxCodeLength; ++len) {
      first[len] = code;
      offset[len] = at;
      code += count[len];
      at = static_cast<std::uint16_t>(at + count[len]);
      code <<= 1;
    }
    std::array<std::uint16_t, kMaxCodeLength + 2> next = offset;
    for (int i = 0; i < alphabet; ++i) sorted[next[lengths[i]]++] = static_cast<std::uint16_t>(i);
    primary.fill(0);
    // Longest first, so that a shorter code's range wins where they overlap.
    for (int len = kPrimaryBits; len >= 1; --len)
      for (int k = 0; k < count[len]; ++k) {
        const std::uint32_t c = first[len] + static_cast<std::uint32_t>(k);
        if (c >= (1u << len)) break;
        const std::uint16_t entry = static_cast<std::uint16_t>(sorted[offset[len] + k] | (len << 9));
        const std::uint32_t from = c << (kPrimaryBits - len);
        std::fill_n(primary.begin() + from, 1u << (kPrimaryBits - len), entry);
      }
  }

  // The symbol of a code longer than ten bits, or -1 where no code begins with these bits.
  [[nodiscard]] int slow(std::uint64_t bits, int& length) const {
    for (int len = kPrimaryBits + 1; len <= kMaxCodeLength; ++len) {
      const std::uint32_t v = static_cast<std::uint32_t>(bits >> (64 - len));
      if (v - first[len] < count[len]) {
        length = len;
        return sorted[offset[len] + v - first[len]];
      }
    }
    return -1;
  }
};

}  // namespace

struct Bzip2Decoder::Tables {
  std::array<HuffmanTable, kMaxGroups> codes;
  std::array<std::uint8_t, kMaxSelectors> selectors;
};

Bzip2Decoder::Bzip2Decoder(std::unique_ptr<ByteReader> input, bool multi_stream)
    : reader_(std::move(input)), buffer_(8'192), multi_(multi_stream), tables_(std::make_unique<Tables>()) {}

Bzip2Decoder::~Bzip2Decoder() = default;

namespace {
constexpr std::size_t kHugePage = 2u << 20;
std::size_t huge_pages_of(std::size_t size) { return (size + kHugePage - 1) / kHugePage * kHugePage; }
}  // namespace

Bzip2Decoder::Block::~Block() { release(); }

void Bzip2Decoder::Block::release() {
  if (memory != nullptr) munmap(memory, mapped);
  memory = nullptr;
  mapped = 0;
  capacity = 0;
  huge = false;
}

// The links of both walks first, on whole huge pages; the bytes after them.
bool Bzip2Decoder::Block::reserve(std::uint32_t limit) {
  if (limit <= capacity) return true;
  release();
  const std::size_t links = huge_pages_of(std::size_t{limit} * 8);
  const std::size_t size = links + huge_pages_of(limit);
  // A huge page's worth more, to start on one.
  void* p = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  const auto raw = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t aligned = (raw + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > raw) munmap(p, aligned - raw);
  if (aligned + size < raw + size + kHugePage) munmap(reinterpret_cast<void*>(aligned + size), raw + kHugePage - aligned);
  memory = reinterpret_cast<void*>(aligned);
  mapped = size;
  capacity = limit;
  forward = static_cast<std::uint32_t*>(memory);
  backward = forward + limit;
  bytes = static_cast<std::uint8_t*>(memory) + links;
  return true;
}

// The walks' loads land all over the links, and on small pages most of them would miss the
// TLB too; a small block (a small member) is left on small pages, which are cheaper to clear.
void Bzip2Decoder::Block::prefer_huge_pages() {
  if (huge) return;
  madvise(memory, huge_pages_of(std::size_t{capacity} * 8), MADV_HUGEPAGE);
  huge = true;
}

bool Bzip2Decoder::refill_slow() {
  while (count_ <= 56) {
    if (at_ == end_) {
      if (eof_ || input_error_) return count_ > 0;
      for (;;) {
        auto n = reader_->read(buffer_);
        if (!n) {
          if (n.error().kind == IoErrorKind::Interrupted) continue;
          input_error_ = n.error();
          return count_ > 0;
        }
        at_ = 0;
        end_ = *n;
        if (*n == 0) eof_ = true;
        break;
      }
      if (at_ == end_) return count_ > 0;
    }
    bits_ |= static_cast<std::uint64_t>(buffer_[at_++]) << (56 - count_);
    count_ += 8;
  }
  return true;
}

bool Bzip2Decoder::need(int n) {
  if (count_ < n) refill_slow();
  return count_ >= n;
}

// Only after need(n).
std::uint32_t Bzip2Decoder::take(int n) {
  const auto v = static_cast<std::uint32_t>(bits_ >> (64 - n));
  bits_ <<= n;
  count_ -= n;
  return v;
}

Bzip2Decoder::Status Bzip2Decoder::start_stream() {
  // Streams begin on a byte.
  if (count_ % 8 != 0) take(count_ % 8);
  if (!need(8)) {
    if (input_error_) return Status::Failed;
    phase_ = Phase::Done;
    return Status::Ok;
  }
  if (!need(32)) {
    if (input_error_) return Status::Failed;
    // What there is of a header is cut short; anything else is not a stream.
    const int have = count_ / 8 * 8;  // 8, 16 or 24 bits
    const auto start = static_cast<std::uint32_t>(bits_ >> (64 - have));
    return start == (0x425a68u >> (24 - have)) ? Status::Truncated : Status::Damaged;
  }
  const std::uint32_t head = take(32);
  if ((head >> 8) != 0x425a68 || (head & 0xff) < '1' || (head & 0xff) > '9') return Status::Damaged;
  block_limit_ = ((head & 0xff) - '0') * 100'000;
  stream_crc_ = 0;
  phase_ = Phase::Block;
  return Status::Ok;
}

Bzip2Decoder::Status Bzip2Decoder::read_block(Block& block, bool& found, std::uint32_t& end_crc) {
  found = false;
  if (!need(48)) return input_error_ ? Status::Failed : Status::Truncated;
  const std::uint64_t high = take(24);
  const std::uint64_t magic = high << 24 | take(24);
  if (!need(32)) return input_error_ ? Status::Failed : Status::Truncated;
  const std::uint32_t crc = take(32);
  if (magic == kEndMagic) {
    end_crc = crc;
    return Status::Ok;
  }
  if (magic != kBlockMagic) return Status::Damaged;
  block.crc = crc;
  if (!need(25)) return input_error_ ? Status::Failed : Status::Truncated;
  block.randomised = take(1) != 0;
  block.origin = take(24);
  if (const Status s = decode_block(block); s != Status::Ok) return s;
  if (block.origin >= block.size) return Status::Damaged;
  found = true;
  return Status::Ok;
}

Bzip2Decoder::Status Bzip2Decoder::next_block() {
  bool found = false;
  std::uint32_t end_crc = 0;
  if (const Status s = read_block(block_, found, end_crc); s != Status::Ok) return s;
  if (!found) return end_stream(end_crc);
  walk(block_);
  start_output();
  return Status::Ok;
}

Bzip2Decoder::Status Bzip2Decoder::end_stream(std::uint32_t crc) {
  if (crc != stream_crc_) return Status::Damaged;
  phase_ = multi_ ? Phase::Header : Phase::Done;
  return Status::Ok;
}

void Bzip2Decoder::start_output() {
  crc_ = 0xffffffffu;
  pos_ = 0;
  last_ = -1;
  run_ = 0;
  repeat_ = 0;
  phase_ = Phase::Output;
}

// After a block is given out whole.
Bzip2Decoder::Status Bzip2Decoder::block_given() {
  const std::uint32_t crc = ~crc_;
  // An encoder always writes a count after four equal bytes; libbz2 refuses a block without it.
  if (run_ == 4 || crc != block_.crc) return Status::Damaged;
  stream_crc_ = ((stream_crc_ << 1) | (stream_crc_ >> 31)) ^ crc;
  phase_ = Phase::Block;
  return Status::Ok;
}

Bzip2Decoder::Status Bzip2Decoder::decode_block(Block& block) {
  const auto cut = [&] { return input_error_ ? Status::Failed : Status::Truncated; };
  if (block.origin > block_limit_ + 10) return Status::Damaged;
  // The byte values in use, in order: the moves to front start from them.
  if (!need(16)) return cut();
  const std::uint32_t ranges = take(16);
  std::array<std::uint8_t, 256> front{};
  int in_use = 0;
  for (int r = 0; r < 16; ++r) {
    if ((ranges & (0x8000u >> r)) == 0) continue;
    if (!need(16)) return cut();
    const std::uint32_t used = take(16);
    for (int b = 0; b < 16; ++b)
      if ((used & (0x8000u >> b)) != 0) front[in_use++] = static_cast<std::uint8_t>(r * 16 + b);
  }
  if (in_use == 0) return Status::Damaged;
  const int alphabet = in_use + 2;
  if (!need(3 + 15)) return cut();
  const int groups = static_cast<int>(take(3));
  const int selector_count = static_cast<int>(take(15));
  if (groups < 2 || groups > kMaxGroups || selector_count == 0) return Status::Damaged;
  Tables& tables = *tables_;
  {
    std::array<std::uint8_t, kMaxGroups> order{0, 1, 2, 3, 4, 5};
    for (int s = 0; s < selector_count; ++s) {
      int j = 0;
      for (;;) {
        if (!need(1)) return cut();
        if (take(1) == 0) break;
        if (++j >= groups) return Status::Damaged;
      }
      const std::uint8_t g = order[j];
      for (; j > 0; --j) order[j] = order[j - 1];
      order[0] = g;
      if (s < kMaxSelectors) tables.selectors[s] = g;
    }
  }
  const int selectors = std::min(selector_count, kMaxSelectors);
  for (int g = 0; g < groups; ++g) {
    std::array<std::uint8_t, kMaxAlphabet> lengths;
    if (!need(5)) return cut();
    int len = static_cast<int>(take(5));
    for (int i = 0; i < alphabet; ++i) {
      for (;;) {
        if (len < 1 || len > kMaxCodeLength) return Status::Damaged;
        if (!need(2)) return cut();
        if (take(1) == 0) break;
        len += take(1) == 0 ? 1 : -1;
      }
      lengths[i] = static_cast<std::uint8_t>(len);
    }
    tables.codes[g].build(lengths.data(), alphabet);
  }

  const std::uint32_t limit = block_limit_;
  if (!block.reserve(limit)) return Status::NoMemory;
  std::uint8_t* const out = block.bytes;
  std::array<std::uint32_t, 256>& counts = block.counts;
  counts.fill(0);
  std::uint32_t n = 0;
  std::uint32_t run = 0;
  std::uint32_t run_weight = 1;
  const int end_of_block = alphabet - 1;
  int selector = 0;
  int left = 0;
  const HuffmanTable* code = nullptr;
  // The hot loop keeps the bit buffer in locals; refills read the input buffer directly.
  std::uint64_t bits = bits_;
  int count = count_;
  for (;;) {
    if (left == 0) {
      if (selector >= selectors) return Status::Damaged;
      code = &tables.codes[tables.selectors[selector++]];
      left = kGroupSize;
    }
    --left;
    if (count < kMaxCodeLength) {
      if (end_ - at_ >= 8) {
        std::uint64_t v;
        std::memcpy(&v, buffer_.data() + at_, 8);
        v = std::byteswap(v);
        bits |= v >> count;
        const int bytes = (63 - count) >> 3;
        at_ += static_cast<std::size_t>(bytes);
        count += bytes * 8;
      } else {
        bits_ = bits;
        count_ = count;
        refill_slow();
        bits = bits_;
        count = count_;
        if (count < kMaxCodeLength) return cut();
      }
    }
    const std::uint16_t entry = code->primary[bits >> (64 - kPrimaryBits)];
    int symbol;
    int length;
    if (entry != 0) {
      symbol = entry & 0x1ff;
      length = entry >> 9;
    } else {
      symbol = code->slow(bits, length);
      if (symbol < 0) return Status::Damaged;
    }
    bits <<= length;
    count -= length;
    if (symbol <= 1) {
      // A run of the front byte, its length written in bijective base 2.
      run += run_weight << symbol;
      run_weight <<= 1;
      if (run > limit) return Status::Damaged;
      continue;
    }
    if (run > 0) {
      if (run > limit - n) return Status::Damaged;
      // Most runs are short, for which a call to memset costs more than the stores.
      if (run <= 16) {
        for (std::uint32_t k = 0; k < run; ++k) out[n + k] = front[0];
      } else {
        std::memset(out + n, front[0], run);
      }
      counts[front[0]] += run;
      n += run;
      run = 0;
      run_weight = 1;
    }
    if (symbol == end_of_block) break;
    if (n >= limit) return Status::Damaged;
    const int index = symbol - 1;
    const std::uint8_t value = front[index];
    if (std::endian::native == std::endian::little && index < 8) {
      // The first eight places as one word (a byte loop here would become a memmove call).
      std::uint64_t w;
      std::memcpy(&w, front.data(), 8);
      const std::uint64_t kept = index == 7 ? 0 : ~std::uint64_t{0} << (8 * (index + 1));
      w = (w & kept) | ((w << 8) & ~kept);
      std::memcpy(front.data(), &w, 8);
    } else {
      std::memmove(front.data() + 1, front.data(), static_cast<std::size_t>(index));
    }
    front[0] = value;
    out[n++] = value;
    ++counts[value];
  }
  bits_ = bits;
  count_ = count;
  block.size = n;
  return Status::Ok;
}

namespace {

// Row i's predecessor row j: backward links follow the text towards its start, forward ones
// towards its end. Each keeps the byte of its row beside the link.
void link(const std::uint8_t* last, std::uint32_t n, const std::array<std::uint32_t, 256>& counts,
          std::uint32_t* fw, std::uint32_t* bw) {
  std::array<std::uint32_t, 256> start = counts;
  std::uint32_t sum = 0;
  for (auto& s : start) {
    const std::uint32_t c = s;
    s = sum;
    sum += c;
  }
  if (bw == nullptr) {
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t j = start[last[i]]++;
      fw[j] = (i << 8) | last[j];
    }
    return;
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint8_t c = last[i];
    const std::uint32_t j = start[c]++;
    bw[i] = (j << 8) | c;
    fw[j] = (i << 8) | last[j];
  }
}

// A large block's text in many pieces at once: the walk starts from the text's first row and
// from rows spread over the block, and each lane runs until it meets the start of another
// piece. Those meetings give the pieces' order; each piece goes to a scratch area in chunks and
// the text is put together from them at the end. Eight lanes keep eight cache misses in flight,
// all on the forward links alone (3.6 MB at level 9), which stay in cache far better than the
// links of both directions would. False when the rows do not make one cycle (damage), for the
// plain walk to judge.
bool walk_pieces(const std::uint32_t* fw, std::uint32_t n, std::uint32_t origin, std::uint8_t* out,
                 std::uint8_t* scratch, std::uint64_t* starts_map) {
  constexpr int kLanes = 8;
  constexpr int kPieces = 64;
  constexpr std::uint32_t kChunk = 4'096;
  std::array<std::uint32_t, kPieces> row;
  row[0] = fw[origin] >> 8;
  int pieces = 1;
  for (int i = 1; i < kPieces; ++i) {
    const auto r = static_cast<std::uint32_t>(std::uint64_t{n} * static_cast<std::uint64_t>(i) / kPieces);
    if (r != row[0]) row[pieces++] = r;
  }
  const std::size_t words = (n + 63) / 64;
  std::memset(starts_map, 0, words * 8);
  for (int i = 0; i < pieces; ++i) starts_map[row[i] / 64] |= std::uint64_t{1} << (row[i] % 64);

  struct Written {
    int piece;
    std::uint32_t at;
    std::uint32_t length;
  };
  std::vector<Written> written_chunks;
  written_chunks.reserve(n / kChunk + kPieces + kLanes + 1);
  std::array<std::uint32_t, kPieces> next{};  // the row each piece ran into
  std::array<std::uint32_t, kLanes> f{}, at{}, end{}, begin{};
  std::array<int, kLanes> piece{};
  std::uint32_t bump = 0;
  int handed = 0;
  int active = 0;
  const auto start = [&](int l) {
    if (handed == pieces) {
      piece[l] = -1;
      return;
    }
    piece[l] = handed++;
    f[l] = row[piece[l]];
    at[l] = begin[l] = bump;
    end[l] = bump + kChunk;
    bump += kChunk;
    ++active;
  };
  for (int l = 0; l < kLanes; ++l) start(l);
  while (active > 0) {
    for (int l = 0; l < kLanes; ++l) {
      if (piece[l] < 0) continue;
      const std::uint32_t v = fw[f[l]];
      scratch[at[l]++] = static_cast<std::uint8_t>(v);
      f[l] = v >> 8;
      const bool met = (starts_map[f[l] / 64] >> (f[l] % 64) & 1) != 0;
      if (met || at[l] == end[l]) {
        written_chunks.push_back({piece[l], begin[l], at[l] - begin[l]});
        if (met) {
          next[piece[l]] = f[l];
          --active;
          start(l);
        } else {
          at[l] = begin[l] = bump;
          end[l] = bump + kChunk;
          bump += kChunk;
        }
      }
    }
  }
  // The pieces in text order, from the first row on; one cycle visits every piece once.
  std::stable_sort(written_chunks.begin(), written_chunks.end(), [](const Written& a, const Written& b) { return a.piece < b.piece; });
  std::array<std::uint32_t, kPieces + 1> first_chunk{};
  for (const Written& p : written_chunks) ++first_chunk[p.piece + 1];
  for (int i = 0; i < pieces; ++i) first_chunk[i + 1] += first_chunk[i];
  std::uint32_t written = 0;
  int p = 0;
  for (int visited = 0; visited < pieces; ++visited) {
    for (std::uint32_t k = first_chunk[p]; k < first_chunk[p + 1]; ++k) {
      if (written_chunks[k].length > n - written) return false;
      std::memcpy(out + written, scratch + written_chunks[k].at, written_chunks[k].length);
      written += written_chunks[k].length;
    }
    const auto found = std::find(row.begin(), row.begin() + pieces, next[p]);
    p = static_cast<int>(found - row.begin());
    if (p == 0) return visited + 1 == pieces && written == n;
  }
  return false;
}

// A block's first half from the front and its second from the back.
struct Chains {
  const std::uint32_t* fw;
  const std::uint32_t* bw;
  std::uint32_t f;
  std::uint32_t b;
  std::uint8_t* front;
  std::uint8_t* back;
  std::uint32_t steps;
  std::uint32_t odd;

  Chains(std::uint8_t* out, std::uint32_t n, std::uint32_t origin, const std::uint32_t* fw, const std::uint32_t* bw)
      : fw(fw), bw(bw), f(fw[origin] >> 8), b(origin), front(out), back(out + n - 1), steps(n / 2), odd(n & 1) {}

  inline void step() {
    const std::uint32_t v = fw[f];
    const std::uint32_t w = bw[b];
    *front++ = static_cast<std::uint8_t>(v);
    *back-- = static_cast<std::uint8_t>(w);
    f = v >> 8;
    b = w >> 8;
  }
  void finish(std::uint32_t done) {
    for (std::uint32_t k = done; k < steps; ++k) step();
    if (odd != 0) *back = static_cast<std::uint8_t>(bw[b]);
    // The links of a real block make one cycle through all its rows, and the two chains meet
    // in its middle. Where they do not (damage, or a stream made to look so), the text repeats
    // a shorter cycle: read on from the front, as libbz2 does, so the CRC judges the same bytes.
    const bool met = odd != 0 ? f == b : (fw[b] >> 8) == f;
    if (met) return;
    for (std::uint32_t k = 0; k < steps + odd; ++k) {
      const std::uint32_t v = fw[f];
      *front++ = static_cast<std::uint8_t>(v);
      f = v >> 8;
    }
  }
};

void derandomise(std::uint8_t* bytes, std::uint32_t n) {
  int to_go = 0;
  int at = 0;
  for (std::uint32_t k = 0; k < n; ++k) {
    if (to_go == 0) {
      to_go = BZ2_rNums[at];
      at = (at + 1) & 511;
    }
    --to_go;
    if (to_go == 1) bytes[k] ^= 1;
  }
}

}  // namespace

// The walk is a chain of dependent loads, each a likely cache miss: a large block is walked in
// many pieces at once, a small one (in cache anyway) from both ends.
void Bzip2Decoder::walk(Block& block) {
  constexpr std::uint32_t kLarge = 1u << 18;
  const std::uint32_t n = block.size;
  if (n < kLarge) {
    link(block.bytes, n, block.counts, block.forward, block.backward);
    Chains(block.bytes, n, block.origin, block.forward, block.backward).finish(0);
  } else {
    block.prefer_huge_pages();
    link(block.bytes, n, block.counts, block.forward, nullptr);
    // The backward links are not needed here: their room holds the pieces and the map of
    // their first rows (n + 300 KB and n / 8 bytes, well inside 4n).
    auto* scratch = reinterpret_cast<std::uint8_t*>(block.backward);
    auto* starts = reinterpret_cast<std::uint64_t*>(block.backward) + std::size_t{n} * 3 / 8;
    if (!walk_pieces(block.forward, n, block.origin, block.bytes, scratch, starts)) {
      std::uint32_t f = block.forward[block.origin] >> 8;
      for (std::uint32_t k = 0; k < n; ++k) {
        const std::uint32_t v = block.forward[f];
        block.bytes[k] = static_cast<std::uint8_t>(v);
        f = v >> 8;
      }
    }
  }
  if (block.randomised) derandomise(block.bytes, n);
}

// The block's bytes with their runs of four or more restored.
std::size_t Bzip2Decoder::emit(std::uint8_t* out, std::size_t size) {
  std::uint8_t* p = out;
  std::uint8_t* const e = out + size;
  const std::uint8_t* const block = block_.bytes;
  std::uint32_t pos = pos_;
  const std::uint32_t n = block_.size;
  int last = last_;
  int run = run_;
  for (;;) {
    if (repeat_ > 0) {
      const std::size_t k = std::min<std::size_t>(repeat_, static_cast<std::size_t>(e - p));
      std::memset(p, last, k);
      p += k;
      repeat_ -= static_cast<std::uint32_t>(k);
      if (repeat_ > 0) break;
    }
    if (run == 4 && pos < n) {
      repeat_ = block[pos++];
      run = 0;
      continue;
    }
    // Bytes as they are up to the fourth of a run, the end of the room or of the block.
    const std::size_t limit = std::min<std::size_t>(static_cast<std::size_t>(e - p), n - pos);
    const std::uint8_t* const from = block + pos;
    std::size_t k = 0;
    while (k < limit) {
      const std::uint8_t b = from[k];
      p[k++] = b;
      run = b == last ? run + 1 : 1;
      last = b;
      if (run == 4) break;
    }
    p += k;
    pos += static_cast<std::uint32_t>(k);
    if (run == 4 && pos < n) continue;
    break;
  }
  pos_ = pos;
  last_ = last;
  run_ = run;
  crc_ = bzip2_crc(crc_, {out, static_cast<std::size_t>(p - out)});
  return static_cast<std::size_t>(p - out);
}

std::expected<std::size_t, IoError> Bzip2Decoder::read(std::span<std::uint8_t> buffer) {
  std::size_t produced = 0;
  while (produced < buffer.size() && !failure_) {
    Status status = Status::Ok;
    switch (phase_) {
      case Phase::Done: return produced;
      case Phase::Header: status = start_stream(); break;
      case Phase::Block: status = next_block(); break;
      case Phase::Output:
        produced += emit(buffer.data() + produced, buffer.size() - produced);
        if (pos_ == block_.size && repeat_ == 0) status = block_given();
        break;
    }
    switch (status) {
      case Status::Ok: break;
      case Status::Damaged: failure_ = damaged(); break;
      case Status::Failed: failure_ = *input_error_; break;
      case Status::NoMemory: failure_ = IoError::of_kind(IoErrorKind::OutOfMemory); break;
      case Status::Truncated:
        // A ZIP member's own size and CRC tell a short one; a TAR stream cut short is an error.
        if (!multi_) {
          phase_ = Phase::Done;
          return produced;
        }
        failure_ = IoError::of_kind(IoErrorKind::UnexpectedEof);
        break;
    }
  }
  if (produced > 0 || !failure_) return produced;
  return std::unexpected(*failure_);
}

}  // namespace tw
