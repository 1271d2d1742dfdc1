// What the BLAKE3 hasher shares with its SIMD variants.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tw::blake3_detail {

inline constexpr std::uint32_t kIv[8] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                         0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};
inline constexpr std::uint8_t kMsgPermutation[16] = {2, 6,  3,  10, 7, 0,  4,  13,
                                                     1, 11, 12, 5,  9, 14, 15, 8};

enum : std::uint8_t {
  kChunkStart = 1 << 0,
  kChunkEnd = 1 << 1,
  kParent = 1 << 2,
  kRoot = 1 << 3,
  kKeyedHash = 1 << 4,
  kDeriveKeyContext = 1 << 5,
  kDeriveKeyMaterial = 1 << 6,
};

// Round r reads message word kSchedule[r][i] where the first round reads word i.
struct Schedule {
  std::uint8_t at[7][16];
};
inline constexpr Schedule kSchedule = [] {
  Schedule s{};
  for (int i = 0; i < 16; ++i) s.at[0][i] = static_cast<std::uint8_t>(i);
  for (int r = 1; r < 7; ++r)
    for (int i = 0; i < 16; ++i) s.at[r][i] = s.at[r - 1][kMsgPermutation[i]];
  return s;
}();

inline std::uint32_t load32(const std::uint8_t* p) noexcept {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;  // little-endian hosts only (x86-64, arm64 as built here)
}
inline void store32(std::uint8_t* p, std::uint32_t v) noexcept {
  std::memcpy(p, &v, 4);
}

// Hashes exactly N inputs of `blocks` blocks each, side by side; CVs go to out (32 bytes each).
using HashLanesFn = void (*)(const std::uint8_t* const* inputs, std::size_t blocks,
                             const std::uint32_t key[8], std::uint64_t counter,
                             bool increment_counter, std::uint8_t flags, std::uint8_t flags_start,
                             std::uint8_t flags_end, std::uint8_t* out);

void hash4_sse41(const std::uint8_t* const* inputs, std::size_t blocks, const std::uint32_t key[8],
                 std::uint64_t counter, bool increment_counter, std::uint8_t flags,
                 std::uint8_t flags_start, std::uint8_t flags_end, std::uint8_t* out);
void hash8_avx2(const std::uint8_t* const* inputs, std::size_t blocks, const std::uint32_t key[8],
                std::uint64_t counter, bool increment_counter, std::uint8_t flags,
                std::uint8_t flags_start, std::uint8_t flags_end, std::uint8_t* out);
void hash16_avx512(const std::uint8_t* const* inputs, std::size_t blocks,
                   const std::uint32_t key[8], std::uint64_t counter, bool increment_counter,
                   std::uint8_t flags, std::uint8_t flags_start, std::uint8_t flags_end,
                   std::uint8_t* out);

}  // namespace tw::blake3_detail
