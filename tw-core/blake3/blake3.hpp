// BLAKE3: the hash that verification and the journal use. Incremental; the whole-buffer and
// many-chunk work picks the widest SIMD the processor has at run time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tw {

inline constexpr std::size_t kBlake3OutLen = 32;
inline constexpr std::size_t kBlake3KeyLen = 32;
inline constexpr std::size_t kBlake3BlockLen = 64;
inline constexpr std::size_t kBlake3ChunkLen = 1024;

using Blake3Digest = std::array<std::uint8_t, kBlake3OutLen>;

class Blake3Hasher {
 public:
  // The plain hash.
  Blake3Hasher() noexcept;
  // The keyed hash.
  explicit Blake3Hasher(std::span<const std::uint8_t, kBlake3KeyLen> key) noexcept;
  // Key derivation: the hasher then takes the key material.
  [[nodiscard]] static Blake3Hasher derive_key(std::string_view context) noexcept;

  void update(std::span<const std::uint8_t> input) noexcept;
  void update(std::span<const std::byte> input) noexcept {
    update(input.data(), input.size());
  }
  void update(const void* data, std::size_t size) noexcept {
    update(std::span(static_cast<const std::uint8_t*>(data), size));
  }
  // Leaves the hasher as it was, so more input may follow.
  [[nodiscard]] Blake3Digest finalize() const noexcept;
  // Extended output from byte offset `seek` on.
  void finalize(std::span<std::uint8_t> out, std::uint64_t seek = 0) const noexcept;
  void reset() noexcept;
  // Input bytes taken so far.
  [[nodiscard]] std::uint64_t length() const noexcept { return length_; }

 private:
  struct ChunkState {
    std::array<std::uint32_t, 8> cv{};
    std::uint64_t chunk_counter = 0;
    std::array<std::uint8_t, kBlake3BlockLen> buf{};
    std::uint8_t buf_len = 0;
    std::uint8_t blocks_compressed = 0;
    std::uint8_t flags = 0;
    [[nodiscard]] std::size_t len() const noexcept {
      return kBlake3BlockLen * blocks_compressed + buf_len;
    }
  };
  Blake3Hasher(const std::array<std::uint32_t, 8>& key, std::uint8_t flags) noexcept;
  void reset_chunk(std::uint64_t counter) noexcept;
  void chunk_update(const std::uint8_t* input, std::size_t len) noexcept;
  void merge_cv_stack(std::uint64_t total_chunks) noexcept;
  void push_cv(const std::uint8_t cv[32], std::uint64_t chunk_counter) noexcept;

  std::array<std::uint32_t, 8> key_{};
  ChunkState chunk_;
  std::uint8_t flags_ = 0;
  std::uint8_t cv_stack_len_ = 0;
  // One entry per level of a tree of 2^54 chunks, plus one for the lazy merge.
  std::array<std::uint8_t, 55 * kBlake3OutLen> cv_stack_{};
  std::uint64_t length_ = 0;
};

// One-shot hash of a buffer.
[[nodiscard]] Blake3Digest blake3(std::span<const std::uint8_t> input) noexcept;
[[nodiscard]] inline Blake3Digest blake3(std::string_view input) noexcept {
  return blake3(std::span(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()));
}
// Lower-case hex, as b3sum prints it.
[[nodiscard]] std::string blake3_hex(std::span<const std::uint8_t> digest);

// Which code hashes many chunks at once. Tests pin each one the processor has.
enum class Blake3Backend : std::uint8_t { Portable, Sse41, Avx2, Avx512 };
[[nodiscard]] Blake3Backend blake3_backend() noexcept;
[[nodiscard]] bool blake3_backend_supported(Blake3Backend backend) noexcept;
// Returns false (and changes nothing) when the processor lacks it.
bool blake3_set_backend(Blake3Backend backend) noexcept;
[[nodiscard]] std::string_view blake3_backend_name(Blake3Backend backend) noexcept;

}  // namespace tw
