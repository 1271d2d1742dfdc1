// The traditional PKWARE stream cipher of ZIP members: three keys set up from the password and
// checked against the last byte of the 12-byte header in front of the data.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace tw {

class ZipCrypto {
 public:
  // Decrypts the header in place; none when its last byte differs from `check` (a wrong
  // password, nearly always).
  [[nodiscard]] static std::optional<ZipCrypto> create(std::span<const std::uint8_t> password,
                                                       std::span<std::uint8_t, 12> header, std::uint8_t check);
  void decrypt(std::span<std::uint8_t> bytes);

 private:
  ZipCrypto();
  void update_keys(std::uint8_t plain);
  [[nodiscard]] std::uint8_t stream_byte() const;
  std::array<std::uint32_t, 3> keys_;
};

}  // namespace tw
