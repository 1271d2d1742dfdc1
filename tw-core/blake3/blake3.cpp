/*
 * Computes BLAKE3 as a stream: input fills one 1,024-byte chunk state, finished chunks and
 * subtrees become 32-byte chaining values on a stack, and finalizing folds that stack into a root
 * node. update() sends runs of whole chunks through subtree_cv and hash_many, which use the SIMD
 * lanes; the chunk in progress goes block by block through compress_in_place. The last chunk stays
 * open until more input arrives, because the root needs a flag that no inner node may carry. The
 * selected backend is one process-wide atomic that each hash_many call reads.
 */
#include "tw-core/blake3/blake3.hpp"

#include <algorithm>
#include <atomic>
#include <bit>

#include "tw-core/blake3/blake3_impl.hpp"

namespace tw {
namespace {

using namespace blake3_detail;

inline std::uint32_t rotr(std::uint32_t x, int n) {
  return std::rotr(x, n);
}

// Mixes two message words into four state words. The additions wrap modulo 2^32, which unsigned
// arithmetic guarantees.
inline void g(std::uint32_t* v, int a, int b, int c, int d, std::uint32_t x, std::uint32_t y) {
  v[a] = v[a] + v[b] + x;
  v[d] = rotr(v[d] ^ v[a], 16);
  v[c] = v[c] + v[d];
  v[b] = rotr(v[b] ^ v[c], 12);
  v[a] = v[a] + v[b] + y;
  v[d] = rotr(v[d] ^ v[a], 8);
  v[c] = v[c] + v[d];
  v[b] = rotr(v[b] ^ v[c], 7);
}

// Leaves all sixteen state words uncombined, because compress_in_place needs eight result words
// and compress_xof sixteen.
void compress_state(std::uint32_t v[16], const std::uint32_t cv[8], const std::uint8_t block[64],
                    std::uint8_t block_len, std::uint64_t counter, std::uint8_t flags) {
  std::uint32_t m[16];
  for (int i = 0; i < 16; ++i) m[i] = load32(block + 4 * i);
  for (int i = 0; i < 8; ++i) v[i] = cv[i];
  v[8] = kIv[0];
  v[9] = kIv[1];
  v[10] = kIv[2];
  v[11] = kIv[3];
  // The 64-bit counter goes in low word first: 2^32 gives v[12] = 0 and v[13] = 1.
  v[12] = static_cast<std::uint32_t>(counter);
  v[13] = static_cast<std::uint32_t>(counter >> 32);
  v[14] = block_len;
  v[15] = flags;
#pragma GCC unroll 7
  for (int r = 0; r < 7; ++r) {
    // The message stays where it is; the schedule row says which word each step reads. The first
    // four calls mix the columns of the 4x4 state and the last four its diagonals, so the two
    // groups cannot be interleaved.
    const std::uint8_t* s = kSchedule.at[r];
    g(v, 0, 4, 8, 12, m[s[0]], m[s[1]]);
    g(v, 1, 5, 9, 13, m[s[2]], m[s[3]]);
    g(v, 2, 6, 10, 14, m[s[4]], m[s[5]]);
    g(v, 3, 7, 11, 15, m[s[6]], m[s[7]]);
    g(v, 0, 5, 10, 15, m[s[8]], m[s[9]]);
    g(v, 1, 6, 11, 12, m[s[10]], m[s[11]]);
    g(v, 2, 7, 8, 13, m[s[12]], m[s[13]]);
    g(v, 3, 4, 9, 14, m[s[14]], m[s[15]]);
  }
}

void compress_in_place(std::uint32_t cv[8], const std::uint8_t block[64], std::uint8_t block_len,
                       std::uint64_t counter, std::uint8_t flags) {
  std::uint32_t v[16];
  compress_state(v, cv, block, block_len, counter, flags);
  for (int i = 0; i < 8; ++i) cv[i] = v[i] ^ v[i + 8];
}

// The first 32 bytes equal what compress_in_place would leave in cv; the other 32 mix in the
// chaining value as it was before, so cv must stay unchanged here.
void compress_xof(const std::uint32_t cv[8], const std::uint8_t block[64], std::uint8_t block_len,
                  std::uint64_t counter, std::uint8_t flags, std::uint8_t out[64]) {
  std::uint32_t v[16];
  compress_state(v, cv, block, block_len, counter, flags);
  for (int i = 0; i < 8; ++i) {
    store32(out + 4 * i, v[i] ^ v[i + 8]);
    store32(out + 32 + 4 * i, v[i + 8] ^ cv[i]);
  }
}

void store_cv(std::uint8_t out[32], const std::uint32_t cv[8]) {
  for (int i = 0; i < 8; ++i) store32(out + 4 * i, cv[i]);
}

// Serves chunks and parents alike: a chunk is 16 blocks with start and end flags, a parent is one
// block with neither.
void hash_one_portable(const std::uint8_t* input, std::size_t blocks, const std::uint32_t key[8],
                       std::uint64_t counter, std::uint8_t flags, std::uint8_t flags_start,
                       std::uint8_t flags_end, std::uint8_t out[32]) {
  std::uint32_t cv[8];
  std::copy_n(key, 8, cv);
  std::uint8_t block_flags = flags | flags_start;
  for (std::size_t b = 0; b < blocks; ++b) {
    // With a single block, the start and end flags both land on it.
    if (b + 1 == blocks) block_flags |= flags_end;
    compress_in_place(cv, input + b * kBlake3BlockLen, kBlake3BlockLen, counter, block_flags);
    block_flags = flags;
  }
  store_cv(out, cv);
}

Blake3Backend detect_backend() {
#if defined(__x86_64__)
  // Detection runs while static objects are made, where GCC wants this call before the feature
  // checks.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return Blake3Backend::Avx512;
  if (__builtin_cpu_supports("avx2")) return Blake3Backend::Avx2;
  if (__builtin_cpu_supports("sse4.1")) return Blake3Backend::Sse41;
#endif
  return Blake3Backend::Portable;
}

// Must stay declared before g_backend, which copies it: objects in one source file are initialized
// in order of declaration.
const Blake3Backend kBestBackend = detect_backend();
std::atomic<Blake3Backend> g_backend{kBestBackend};

// Many equal-length inputs: the widest lanes first, narrower ones for the rest.
void hash_many(const std::uint8_t* const* inputs, std::size_t count, std::size_t blocks,
               const std::uint32_t key[8], std::uint64_t counter, bool increment_counter,
               std::uint8_t flags, std::uint8_t flags_start, std::uint8_t flags_end,
               std::uint8_t* out) {
  // Read once, so this call keeps one backend even if another thread switches it meanwhile.
  // Relaxed order is enough, since no other data is published through it.
  const Blake3Backend backend = g_backend.load(std::memory_order_relaxed);
  const auto run = [&](std::size_t lanes, HashLanesFn fn) {
    while (count >= lanes) {
      fn(inputs, blocks, key, counter, increment_counter, flags, flags_start, flags_end, out);
      // Chunks count upward by position; parents pass false and keep counter 0 in every lane.
      if (increment_counter) counter += lanes;
      inputs += lanes;
      count -= lanes;
      out += lanes * kBlake3OutLen;
    }
  };
#if defined(__x86_64__)
  // Relies on the enumerators running from narrowest to widest. With Avx512 and 23 inputs, 16 go
  // first, 7 are too few for eight lanes, 4 go next and 3 are left for the portable loop.
  if (backend >= Blake3Backend::Avx512) run(16, hash16_avx512);
  if (backend >= Blake3Backend::Avx2) run(8, hash8_avx2);
  if (backend >= Blake3Backend::Sse41) run(4, hash4_sse41);
#else
  (void)backend;
  (void)run;
#endif
  for (std::size_t i = 0; i < count; ++i) {
    hash_one_portable(inputs[i], blocks, key, counter, flags, flags_start, flags_end,
                      out + i * kBlake3OutLen);
    if (increment_counter) ++counter;
  }
}

// Bounds the stack buffers of subtree_cv: 2,048 bytes for cvs and 1,024 for next. It must be a
// power of two, as the subtrees are halved down to it.
constexpr std::size_t kBatchChunks = 64;

// The chaining value of a whole subtree of `chunks` (a power of two) full chunks, never the root.
void subtree_cv(const std::uint8_t* input, std::size_t chunks, const std::uint32_t key[8],
                std::uint64_t counter, std::uint8_t flags, std::uint8_t out[32]) {
  // 256 chunks split into two halves of 128 and those into batches of 64. The right half's counter
  // starts chunks / 2 further on, since chunk numbers are positions in the whole input.
  if (chunks > kBatchChunks) {
    std::uint8_t pair[64];
    subtree_cv(input, chunks / 2, key, counter, flags, pair);
    subtree_cv(input + chunks / 2 * kBlake3ChunkLen, chunks / 2, key, counter + chunks / 2, flags,
               pair + 32);
    hash_one_portable(pair, 1, key, 0, flags | kParent, 0, 0, out);
    return;
  }
  std::uint8_t cvs[kBatchChunks * kBlake3OutLen];
  std::uint8_t next[kBatchChunks / 2 * kBlake3OutLen];
  const std::uint8_t* ptrs[kBatchChunks] = {};
  for (std::size_t i = 0; i < chunks; ++i) ptrs[i] = input + i * kBlake3ChunkLen;
  hash_many(ptrs, chunks, kBlake3ChunkLen / kBlake3BlockLen, key, counter, true, flags, kChunkStart,
            kChunkEnd, cvs);
  // Each pass turns neighbouring pairs into parents: 64 values become 32, then 16, down to 1. A
  // single chunk skips the loop and its own value is the result.
  for (std::size_t n = chunks; n > 1; n /= 2) {
    // Two adjacent 32-byte values already form a parent's 64-byte block, so pointing at them is
    // enough.
    for (std::size_t i = 0; i < n / 2; ++i) ptrs[i] = cvs + i * 2 * kBlake3OutLen;
    // The parents go to a second buffer because cvs is still the input of this call.
    hash_many(ptrs, n / 2, 1, key, 0, false, flags | kParent, 0, 0, next);
    std::memcpy(cvs, next, n / 2 * kBlake3OutLen);
  }
  std::memcpy(out, cvs, kBlake3OutLen);
}

// A node not yet compressed: its chaining value or, at the root, its output.
struct Output {
  std::uint32_t cv[8];
  std::uint8_t block[64];
  std::uint8_t block_len;
  std::uint64_t counter;
  std::uint8_t flags;

  // Works on a copy of cv, as compress_in_place overwrites its argument and the node must stay
  // usable.
  void chaining_value(std::uint8_t out[32]) const {
    std::uint32_t c[8];
    std::copy_n(cv, 8, c);
    compress_in_place(c, block, block_len, counter, flags);
    store_cv(out, c);
  }
  void root_bytes(std::uint64_t seek, std::span<std::uint8_t> out) const {
    // For seek 100 the output starts in block 1 with 36 bytes skipped, so the first round yields
    // at most 28 bytes. Later rounds start at the beginning of a block.
    std::uint64_t block_counter = seek / 64;
    std::size_t skip = seek % 64;
    std::size_t pos = 0;
    while (pos < out.size()) {
      std::uint8_t buf[64];
      // The counter here numbers the output blocks and takes the place of the node's own. This is
      // the one spot that sets kRoot.
      compress_xof(cv, block, block_len, block_counter, flags | kRoot, buf);
      const std::size_t take = std::min<std::size_t>(64 - skip, out.size() - pos);
      std::memcpy(out.data() + pos, buf + skip, take);
      pos += take;
      skip = 0;
      ++block_counter;
    }
  }
};

// The block is the left child's value followed by the right child's. A parent starts from the key,
// not from a child's value, and its counter is 0 wherever it stands in the tree.
Output parent_output(const std::uint8_t block[64], const std::uint32_t key[8], std::uint8_t flags) {
  Output o{};
  std::copy_n(key, 8, o.cv);
  std::memcpy(o.block, block, 64);
  o.block_len = 64;
  o.counter = 0;
  o.flags = flags | kParent;
  return o;
}

std::array<std::uint32_t, 8> iv_key() {
  std::array<std::uint32_t, 8> k{};
  std::copy_n(kIv, 8, k.begin());
  return k;
}

}  // namespace

Blake3Hasher::Blake3Hasher(const std::array<std::uint32_t, 8>& key, std::uint8_t flags) noexcept
    : key_(key), flags_(flags) {
  // Copies the key and flags into the chunk state, which would otherwise start from a zero
  // chaining value.
  reset_chunk(0);
}

Blake3Hasher::Blake3Hasher() noexcept : Blake3Hasher(iv_key(), 0) {}

Blake3Hasher::Blake3Hasher(std::span<const std::uint8_t, kBlake3KeyLen> key) noexcept
    : Blake3Hasher(
          [&] {
            std::array<std::uint32_t, 8> k{};
            for (int i = 0; i < 8; ++i) k[i] = load32(key.data() + 4 * i);
            return k;
          }(),
          kKeyedHash) {}

// Two stages: the context string is hashed under its own flag, and that digest becomes the key of
// the returned hasher. A later reset() returns to this derived key, not to the context.
Blake3Hasher Blake3Hasher::derive_key(std::string_view context) noexcept {
  Blake3Hasher context_hasher(iv_key(), kDeriveKeyContext);
  context_hasher.update(context.data(), context.size());
  const Blake3Digest context_key = context_hasher.finalize();
  std::array<std::uint32_t, 8> k{};
  for (int i = 0; i < 8; ++i) k[i] = load32(context_key.data() + 4 * i);
  return Blake3Hasher(k, kDeriveKeyMaterial);
}

// Keeps key_ and flags_, so a keyed hasher stays keyed. Old stack bytes may remain, as only
// cv_stack_len_ says which entries count.
void Blake3Hasher::reset() noexcept {
  cv_stack_len_ = 0;
  length_ = 0;
  reset_chunk(0);
}

void Blake3Hasher::reset_chunk(std::uint64_t counter) noexcept {
  chunk_.cv = key_;
  chunk_.chunk_counter = counter;
  // The last block may be short and is compressed at its full 64 bytes, so the bytes past buf_len
  // must be zero.
  chunk_.buf.fill(0);
  chunk_.buf_len = 0;
  chunk_.blocks_compressed = 0;
  chunk_.flags = flags_;
}

// The caller must not pass more than the chunk has room for; nothing here starts the next chunk.
void Blake3Hasher::chunk_update(const std::uint8_t* input, std::size_t len) noexcept {
  while (len > 0) {
    // A full block is compressed only once more input follows, since the chunk's last block needs
    // kChunkEnd. After 1,024 bytes, 15 blocks are compressed and the 16th still waits in buf.
    if (chunk_.buf_len == kBlake3BlockLen) {
      const std::uint8_t start = chunk_.blocks_compressed == 0 ? kChunkStart : 0;
      compress_in_place(chunk_.cv.data(), chunk_.buf.data(), kBlake3BlockLen, chunk_.chunk_counter,
                        chunk_.flags | start);
      ++chunk_.blocks_compressed;
      chunk_.buf.fill(0);
      chunk_.buf_len = 0;
    }
    const std::size_t take = std::min(kBlake3BlockLen - chunk_.buf_len, len);
    std::memcpy(chunk_.buf.data() + chunk_.buf_len, input, take);
    chunk_.buf_len = static_cast<std::uint8_t>(chunk_.buf_len + take);
    input += take;
    len -= take;
  }
}

// The stack holds one subtree per set bit of the chunks before it, merged lazily, so that
// the last subtree can still become the root.
void Blake3Hasher::merge_cv_stack(std::uint64_t total_chunks) noexcept {
  // Six chunks are binary 110, so two subtrees remain, of four chunks and of two.
  const auto target = static_cast<std::size_t>(std::popcount(total_chunks));
  while (cv_stack_len_ > target) {
    // The top two entries lie side by side and already form the parent's block. parent_output
    // copies them, so the result may overwrite the left one.
    std::uint8_t* left = cv_stack_.data() + (cv_stack_len_ - 2) * kBlake3OutLen;
    const Output parent = parent_output(left, key_.data(), flags_);
    parent.chaining_value(left);
    --cv_stack_len_;
  }
}

// chunk_counter is the number of chunks before this value, not including it. Merging first leaves
// the new entry unmerged on top: pushing chunk 3 leaves the pair 0-1, chunk 2 and chunk 3.
void Blake3Hasher::push_cv(const std::uint8_t cv[32], std::uint64_t chunk_counter) noexcept {
  merge_cv_stack(chunk_counter);
  std::memcpy(cv_stack_.data() + cv_stack_len_ * kBlake3OutLen, cv, kBlake3OutLen);
  ++cv_stack_len_;
}

void Blake3Hasher::update(std::span<const std::uint8_t> in) noexcept {
  const std::uint8_t* input = in.data();
  std::size_t len = in.size();
  length_ += len;
  // A chunk already begun must be completed first, because subtree_cv takes only full chunks.
  if (chunk_.len() > 0) {
    const std::size_t take = std::min(kBlake3ChunkLen - chunk_.len(), len);
    chunk_update(input, take);
    input += take;
    len -= take;
    // Input that ends exactly at the chunk's end leaves the chunk open, as it may turn out to be
    // the last.
    if (len == 0) return;
    // The chunk is full and more follows, so it is not the root.
    Output o{};
    std::copy_n(chunk_.cv.data(), 8, o.cv);
    std::memcpy(o.block, chunk_.buf.data(), 64);
    o.block_len = chunk_.buf_len;
    o.counter = chunk_.chunk_counter;
    o.flags = chunk_.flags | kChunkEnd | (chunk_.blocks_compressed == 0 ? kChunkStart : 0);
    std::uint8_t cv[32];
    o.chaining_value(cv);
    push_cv(cv, chunk_.chunk_counter);
    reset_chunk(chunk_.chunk_counter + 1);
  }
  // Whole subtrees, always leaving at least one byte for the chunk state.
  while (len > kBlake3ChunkLen) {
    // The - 1 holds back the final chunk: 5,000 bytes give 4 chunks and leave 904, while 4,096
    // bytes give 2, then 1, and leave 1,024.
    std::uint64_t chunks = std::bit_floor((len - 1) / kBlake3ChunkLen);
    // A subtree must start at a multiple of its own size to fit the tree: at counter 6, four
    // chunks are cut to two.
    const std::uint64_t counter = chunk_.chunk_counter;
    while ((counter & (chunks - 1)) != 0) chunks /= 2;
    std::uint8_t cv[32];
    subtree_cv(input, chunks, key_.data(), counter, flags_, cv);
    push_cv(cv, counter);
    reset_chunk(counter + chunks);
    input += chunks * kBlake3ChunkLen;
    len -= chunks * kBlake3ChunkLen;
  }
  // At most one chunk is left here, and the chunk state is empty, so chunk_update has room for it.
  if (len > 0) chunk_update(input, len);
}

// All merging happens on a copy, which is what lets the caller go on adding input.
void Blake3Hasher::finalize(std::span<std::uint8_t> out, std::uint64_t seek) const noexcept {
  Blake3Hasher h = *this;
  h.merge_cv_stack(h.chunk_.chunk_counter);
  Output o{};
  std::copy_n(h.chunk_.cv.data(), 8, o.cv);
  std::memcpy(o.block, h.chunk_.buf.data(), 64);
  o.block_len = h.chunk_.buf_len;
  o.counter = h.chunk_.chunk_counter;
  // Empty input still makes a node: one zero block of length 0 with both the start and the end
  // flag.
  o.flags = h.chunk_.flags | kChunkEnd | (h.chunk_.blocks_compressed == 0 ? kChunkStart : 0);
  // Folds from the top of the stack, smallest subtree first. With seven chunks, chunk 6 joins the
  // pair 4-5, and that result joins 0-3. With an empty stack the chunk itself is the root.
  for (std::size_t i = h.cv_stack_len_; i > 0; --i) {
    std::uint8_t block[64];
    std::memcpy(block, h.cv_stack_.data() + (i - 1) * kBlake3OutLen, kBlake3OutLen);
    // The right half must be taken from o before o is replaced by the parent.
    o.chaining_value(block + 32);
    o = parent_output(block, h.key_.data(), h.flags_);
  }
  o.root_bytes(seek, out);
}

Blake3Digest Blake3Hasher::finalize() const noexcept {
  Blake3Digest d{};
  // The array converts to a span, which selects the overload with seek at 0.
  finalize(d);
  return d;
}

Blake3Digest blake3(std::span<const std::uint8_t> input) noexcept {
  Blake3Hasher h;
  h.update(input);
  return h.finalize();
}

std::string blake3_hex(std::span<const std::uint8_t> digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  s.reserve(digest.size() * 2);
  for (const std::uint8_t b : digest) {
    s.push_back(kHex[b >> 4]);
    s.push_back(kHex[b & 15]);
  }
  return s;
}

Blake3Backend blake3_backend() noexcept {
  return g_backend.load(std::memory_order_relaxed);
}

bool blake3_backend_supported(Blake3Backend backend) noexcept {
  // Works by enumerator order: where Avx2 is the best, Sse41 and Portable pass as well and Avx512
  // does not.
  return backend <= kBestBackend;
}

bool blake3_set_backend(Blake3Backend backend) noexcept {
  if (!blake3_backend_supported(backend)) return false;
  // Takes effect for every thread at its next hash_many call.
  g_backend.store(backend, std::memory_order_relaxed);
  return true;
}

std::string_view blake3_backend_name(Blake3Backend backend) noexcept {
  switch (backend) {
    case Blake3Backend::Portable:
      return "portable";
    case Blake3Backend::Sse41:
      return "sse4.1";
    case Blake3Backend::Avx2:
      return "avx2";
    case Blake3Backend::Avx512:
      return "avx512";
  }
  // Reached only with a value that is none of the enumerators.
  return "portable";
}

}  // namespace tw
