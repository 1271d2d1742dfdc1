// A small SMB 2/3 client for the one question GVfs cannot answer: which shadow copies a share
// keeps. It signs in with NTLMv2 only, offers SMB 2.1 to 3.0.2 and signs every request after the
// sign-in (and checks every answer's signature); one client is one connection on one thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sys/socket.h>

namespace tw {

inline constexpr std::uint32_t kStatusBufferOverflow = 0x80000005;
inline constexpr std::uint32_t kStatusBufferTooSmall = 0xC0000023;

struct SmbError {
  std::optional<std::uint32_t> nt_status;  // only from a server's reply
  std::string text;
};

struct SmbFileId {
  std::uint8_t bytes[16] = {};
};

class Smb2Client {
 public:
  // timeout_ms bounds each step (connecting, and each request's answer).
  explicit Smb2Client(int timeout_ms);
  ~Smb2Client();
  Smb2Client(const Smb2Client&) = delete;
  Smb2Client& operator=(const Smb2Client&) = delete;

  // Connects to the address and negotiates; server_name names the server in the share's UNC.
  [[nodiscard]] std::expected<void, SmbError> connect(const sockaddr* address, socklen_t length,
                                                      std::string_view server_name);
  // account is "DOMAIN\user" or "user".
  [[nodiscard]] std::expected<void, SmbError> sign_in(std::string_view account,
                                                      std::string_view password);
  [[nodiscard]] std::expected<void, SmbError> tree_connect(std::string_view share);
  // path uses backslashes; empty for the share's root. Opened for reading attributes only.
  [[nodiscard]] std::expected<SmbFileId, SmbError> open(std::string_view path);
  // The reply's output buffer of an FSCTL without input.
  [[nodiscard]] std::expected<std::vector<std::uint8_t>, SmbError> fsctl(const SmbFileId& file,
                                                                         std::uint32_t code,
                                                                         std::uint32_t max_output);
  void close(const SmbFileId& file);

  [[nodiscard]] std::uint16_t dialect() const noexcept { return dialect_; }

 private:
  struct Reply {
    std::uint32_t status = 0;
    std::vector<std::uint8_t> message;  // header and body
  };
  [[nodiscard]] std::expected<Reply, SmbError> exchange(std::uint16_t command,
                                                        std::span<const std::uint8_t> body,
                                                        std::uint32_t expected_reply_size = 0);
  [[nodiscard]] std::expected<void, SmbError> send_all(std::span<const std::uint8_t> bytes);
  [[nodiscard]] std::expected<std::vector<std::uint8_t>, SmbError> read_frame();
  void sign(std::span<std::uint8_t> message) const;
  [[nodiscard]] bool signature_matches(std::span<const std::uint8_t> message) const;

  int fd_ = -1;
  int timeout_ms_;
  std::string server_name_;
  std::uint16_t dialect_ = 0;
  std::uint32_t server_capabilities_ = 0;
  std::uint32_t max_transact_ = 65536;
  std::uint64_t next_message_id_ = 0;
  std::uint32_t credits_ = 1;
  std::uint64_t session_id_ = 0;
  std::uint32_t tree_id_ = 0;
  std::vector<std::uint8_t> signing_key_;  // empty until signed in
  std::uint8_t client_guid_[16] = {};
};

// NTLMv2 pieces, kept apart so that their published test vectors can check them.
[[nodiscard]] std::vector<std::uint8_t> md4_digest(std::span<const std::uint8_t> data);
[[nodiscard]] std::vector<std::uint8_t> ntowf_v2(std::string_view password, std::string_view user,
                                                 std::string_view domain);

}  // namespace tw
