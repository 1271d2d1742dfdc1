// Four inputs side by side in SSE4.1 registers.
#pragma GCC target("sse4.1")

#include <immintrin.h>

#include "tw-core/blake3/blake3_impl.hpp"

namespace {
constexpr int kLanes = 4;
using V = std::uint32_t __attribute__((vector_size(16)));

inline V rot16(V x) {
  // Swaps the two halves of each word: 0x11223344 becomes 0x33441122.
  return (V)_mm_shuffle_epi8((__m128i)x,
                             _mm_set_epi8(13, 12, 15, 14, 9, 8, 11, 10, 5, 4, 7, 6, 1, 0, 3, 2));
}
inline V rot8(V x) {
  // Moves the lowest byte of each word to the top: 0x11223344 becomes 0x44112233.
  return (V)_mm_shuffle_epi8((__m128i)x,
                             _mm_set_epi8(12, 15, 14, 13, 8, 11, 10, 9, 4, 7, 6, 5, 0, 3, 2, 1));
}
inline V rot12(V x) {
  // Twelve bits are not whole bytes, so a byte shuffle cannot do this rotation.
  return (x >> 12) | (x << 20);
}
inline V rot7(V x) {
  return (x >> 7) | (x << 25);
}

inline void load_transposed(const std::uint8_t* const* inputs, std::size_t offset, V* m) {
  // Each pass transposes 16 bytes of every input, so pass q fills m[4q] to m[4q + 3].
  for (int q = 0; q < 4; ++q) {
    __m128i r[4];
    for (int lane = 0; lane < 4; ++lane)
      r[lane] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(inputs[lane] + offset + q * 16));
    const __m128i t0 = _mm_unpacklo_epi32(r[0], r[1]);
    const __m128i t1 = _mm_unpackhi_epi32(r[0], r[1]);
    const __m128i t2 = _mm_unpacklo_epi32(r[2], r[3]);
    const __m128i t3 = _mm_unpackhi_epi32(r[2], r[3]);
    // With inputs a to d, t0 is a0 b0 a1 b1 and t2 is c0 d0 c1 d1; their low halves join to a0 b0
    // c0 d0.
    m[q * 4 + 0] = (V)_mm_unpacklo_epi64(t0, t2);
    m[q * 4 + 1] = (V)_mm_unpackhi_epi64(t0, t2);
    m[q * 4 + 2] = (V)_mm_unpacklo_epi64(t1, t3);
    m[q * 4 + 3] = (V)_mm_unpackhi_epi64(t1, t3);
  }
}
}  // namespace

#define TW_BLAKE3_HASH_LANES hash4_sse41
#include "tw-core/blake3/blake3_lanes.inc"
