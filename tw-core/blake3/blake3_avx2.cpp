// Eight inputs side by side in AVX2 registers.
#pragma GCC target("avx2")

#include <immintrin.h>

#include "tw-core/blake3/blake3_impl.hpp"

namespace {
// Each 32-byte register holds one 32-bit word from each of eight inputs.
constexpr int kLanes = 8;
using V = std::uint32_t __attribute__((vector_size(32)));

inline V rot16(V x) {
  // Swaps the 16-bit halves of each word, so 0x11223344 becomes 0x33441122. One byte shuffle
  // replaces two shifts and an OR. The pattern appears twice because the shuffle works within each
  // 128-bit half.
  const __m256i mask = _mm256_set_epi8(13, 12, 15, 14, 9, 8, 11, 10, 5, 4, 7, 6, 1, 0, 3, 2, 13, 12,
                                       15, 14, 9, 8, 11, 10, 5, 4, 7, 6, 1, 0, 3, 2);
  return (V)_mm256_shuffle_epi8((__m256i)x, mask);
}
inline V rot8(V x) {
  // Moves each word's lowest byte to the top: 0x11223344 becomes 0x44112233.
  const __m256i mask = _mm256_set_epi8(12, 15, 14, 13, 8, 11, 10, 9, 4, 7, 6, 5, 0, 3, 2, 1, 12, 15,
                                       14, 13, 8, 11, 10, 9, 4, 7, 6, 5, 0, 3, 2, 1);
  return (V)_mm256_shuffle_epi8((__m256i)x, mask);
}
// Twelve is not a whole number of bytes, so no byte shuffle can do this rotation.
inline V rot12(V x) {
  return (x >> 12) | (x << 20);
}
inline V rot7(V x) {
  return (x >> 7) | (x << 25);
}

// Rows are the lanes' eight words; the result's row j is word j of every lane.
inline void transpose8(const __m256i* r, V* out) {
  // Interleaves words of neighbouring lanes: t0 starts with word 0 of lanes 0 and 1, then word 1
  // of both.
  const __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpackhi_epi32(r[0], r[1]);
  const __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
  const __m256i t4 = _mm256_unpacklo_epi32(r[4], r[5]), t5 = _mm256_unpackhi_epi32(r[4], r[5]);
  const __m256i t6 = _mm256_unpacklo_epi32(r[6], r[7]), t7 = _mm256_unpackhi_epi32(r[6], r[7]);
  // Now u0 holds word 0 of lanes 0 to 3 in its low half and word 4 in its high half.
  const __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
  const __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
  const __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
  const __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
  // 0x20 joins the low halves, giving words 0 to 3; 0x31 joins the high halves, giving words 4 to
  // 7.
  out[0] = (V)_mm256_permute2x128_si256(u0, u4, 0x20);
  out[1] = (V)_mm256_permute2x128_si256(u1, u5, 0x20);
  out[2] = (V)_mm256_permute2x128_si256(u2, u6, 0x20);
  out[3] = (V)_mm256_permute2x128_si256(u3, u7, 0x20);
  out[4] = (V)_mm256_permute2x128_si256(u0, u4, 0x31);
  out[5] = (V)_mm256_permute2x128_si256(u1, u5, 0x31);
  out[6] = (V)_mm256_permute2x128_si256(u2, u6, 0x31);
  out[7] = (V)_mm256_permute2x128_si256(u3, u7, 0x31);
}

// Reads 64 bytes from each input: the first 32 fill m[0] to m[7], the rest m[8] to m[15]. The
// loads are unaligned, as inputs may start at any address.
inline void load_transposed(const std::uint8_t* const* inputs, std::size_t offset, V* m) {
  for (int half = 0; half < 2; ++half) {
    __m256i r[8];
#pragma GCC unroll 8
    for (int lane = 0; lane < 8; ++lane)
      r[lane] =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(inputs[lane] + offset + half * 32));
    transpose8(r, m + half * 8);
  }
}
}  // namespace

// Must be defined before the include; hash_many calls the function of this name for eight inputs.
#define TW_BLAKE3_HASH_LANES hash8_avx2
#include "tw-core/blake3/blake3_lanes.inc"
