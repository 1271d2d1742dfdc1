/*
 * Decrypts bytes by XOR with a stream drawn from three running keys. The password goes through the
 * keys first and the 12-byte header second, so the object that create returns stands at the first
 * data byte. From there decrypt must be given the data in order and without gaps, because each
 * byte changes the keys for the next.
 */
#include "tw-core/archive/zip/crypto.hpp"

#include <zlib.h>

namespace tw {

namespace {

std::uint32_t crc_step(std::uint32_t crc, std::uint8_t byte) {
  // One byte of the ZIP CRC-32 without its final inversion, as the cipher's key update uses it.
  static const z_crc_t* table = get_crc_table();
  return table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

}  // namespace

ZipCrypto::ZipCrypto() : keys_{0x12345678, 0x23456789, 0x34567890} {}

void ZipCrypto::update_keys(std::uint8_t plain) {
  // Each key feeds the next within the same step, so the order of these three lines is fixed.
  keys_[0] = crc_step(keys_[0], plain);
  keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
  keys_[2] = crc_step(keys_[2], static_cast<std::uint8_t>(keys_[1] >> 24));
}

std::uint8_t ZipCrypto::stream_byte() const {
  const std::uint16_t temp = static_cast<std::uint16_t>(keys_[2] | 2);
  return static_cast<std::uint8_t>((temp * (temp ^ 1)) >> 8);
}

void ZipCrypto::decrypt(std::span<std::uint8_t> bytes) {
  for (std::uint8_t& b : bytes) {
    b ^= stream_byte();
    // The keys advance on the decrypted byte, so this has to follow the XOR.
    update_keys(b);
  }
}

std::optional<ZipCrypto> ZipCrypto::create(std::span<const std::uint8_t> password, std::span<std::uint8_t, 12> header,
                                           std::uint8_t check) {
  ZipCrypto crypto;
  for (std::uint8_t b : password) crypto.update_keys(b);
  crypto.decrypt(header);
  if (header[11] != check) return std::nullopt;
  return crypto;
}

}  // namespace tw
