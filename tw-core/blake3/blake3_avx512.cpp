// Sixteen inputs side by side in AVX-512 registers.
#pragma GCC target("avx512f")

#include <immintrin.h>

#include "tw-core/blake3/blake3_impl.hpp"

namespace {
constexpr int kLanes = 16;
using V = std::uint32_t __attribute__((vector_size(64)));

inline V rot16(V x) {
  return (V)_mm512_ror_epi32((__m512i)x, 16);
}
inline V rot12(V x) {
  return (V)_mm512_ror_epi32((__m512i)x, 12);
}
inline V rot8(V x) {
  return (V)_mm512_ror_epi32((__m512i)x, 8);
}
inline V rot7(V x) {
  return (V)_mm512_ror_epi32((__m512i)x, 7);
}

// Swaps bit `s` between row and column index wherever they differ; over s = 1, 2, 4, 8 that
// is the transpose.
template <int S>
inline void swap_stage(__m512i* r) {
  // Indices 0 to 15 pick from the first row and 16 to 31 from the second. For S = 1, lo is 0, 16,
  // 2, 18 and so on, and hi is 1, 17, 3, 19 and so on.
  alignas(64) static constexpr auto kIdx = [] {
    struct {
      int lo[16], hi[16];
    } idx{};
    for (int k = 0; k < 16; ++k) {
      idx.lo[k] = (k & S) ? 16 + k - S : k;
      idx.hi[k] = (k & S) ? 16 + k : k + S;
    }
    return idx;
  }();
  const __m512i lo = _mm512_load_si512(kIdx.lo), hi = _mm512_load_si512(kIdx.hi);
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) {
    // A row with bit S set was already handled as the partner of row i - S. Taking it again would
    // undo the swap or reach past r[15].
    if (i & S) continue;
    const __m512i a = r[i], b = r[i + S];
    r[i] = _mm512_permutex2var_epi32(a, lo, b);
    r[i + S] = _mm512_permutex2var_epi32(a, hi, b);
  }
}

inline void load_transposed(const std::uint8_t* const* inputs, std::size_t offset, V* m) {
  __m512i r[16];
#pragma GCC unroll 16
  // Each input needs 64 readable bytes from offset on, at any alignment.
  for (int lane = 0; lane < 16; ++lane) r[lane] = _mm512_loadu_si512(inputs[lane] + offset);
  swap_stage<1>(r);
  swap_stage<2>(r);
  swap_stage<4>(r);
  swap_stage<8>(r);
  // Now m[i] holds word i of all sixteen inputs, input n in lane n.
  for (int i = 0; i < 16; ++i) m[i] = (V)r[i];
}
}  // namespace

#define TW_BLAKE3_HASH_LANES hash16_avx512
#include "tw-core/blake3/blake3_lanes.inc"
