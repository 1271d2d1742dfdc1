/*
 * Speaks just enough SMB 2 and 3 over one TCP socket to sign in with NTLMv2, connect to a share,
 * open an item and send it file-system controls. The calls build on each other: `connect` settles
 * the dialect and limits, `sign_in` the session and signing key, `tree_connect` the tree id, and
 * `open` yields the id that `fsctl` and `close` take. Each of them builds a request body by hand
 * and passes it to `exchange`, which adds the header, signs, sends and blocks until the matching
 * answer arrives. Credits, message ids, session id, tree id and signing key are shared members, so
 * one request is under way at a time. Failures come back as `SmbError`, with an NT status where
 * the server gave one.
 */
#include "tw-core/network/smb2_client.hpp"

#include <glib.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <format>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

namespace tw {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kNegotiate = 0, kSessionSetup = 1, kTreeConnect = 3, kCreate = 5,
                        kClose = 6, kIoctl = 0x0B;
constexpr std::uint32_t kFlagResponse = 0x1, kFlagAsync = 0x2, kFlagSigned = 0x8;
// An interim answer: the server has queued the request and the real answer follows under the same
// message id.
constexpr std::uint32_t kStatusPending = 0x00000103;
// In a session setup this is the expected answer to the first token, not a failure; it carries the
// NTLM challenge.
constexpr std::uint32_t kStatusMoreProcessing = 0xC0000016;
constexpr std::uint32_t kLogonFailure = 0xC000006D;
constexpr std::size_t kHeader = 64;
constexpr std::uint32_t kCapLargeMtu = 0x4;
// SMB 2.1, 3.0 and 3.0.2. Code that picks a signing method compares with 0x0300, and `smb3_kdf` is
// called with the fixed label and context of the 3.0 family, so another dialect needs its key
// derivation looked at too.
constexpr std::array<std::uint16_t, 3> kDialects = {0x0210, 0x0300, 0x0302};

// NTLMSSP flags: Unicode, target, sign, NTLM, always sign, extended session security,
// target information, 128 and 56 bit keys. No key exchange: the session key is NTLMv2's own.
constexpr std::uint32_t kNtlmFlags = 0x00000001 | 0x00000004 | 0x00000010 | 0x00000200 |
                                     0x00008000 | 0x00080000 | 0x00800000 | 0x20000000 |
                                     0x80000000;

// The put and get helpers are little-endian, as SMB 2 and NTLMSSP fields are: 0x1234 is stored as
// 34 12. None of them checks bounds, so the buffer must be sized, or the answer's length tested,
// beforehand.
void put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put64(Bytes& b, std::size_t at, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint16_t get16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t get32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint64_t get64(std::span<const std::uint8_t> b, std::size_t at) {
  return get32(b, at) | (static_cast<std::uint64_t>(get32(b, at + 4)) << 32);
}

// Gives two bytes per UTF-16 unit, so a character outside the basic plane takes four. The result
// is empty both for empty text and for text that is not valid UTF-8.
Bytes utf16le(std::string_view text) {
  Bytes out;
  if (text.empty()) return out;
  glong units = 0;
  gunichar2* wide = g_utf8_to_utf16(text.data(), static_cast<glong>(text.size()), nullptr, &units, nullptr);
  if (wide == nullptr) return out;
  out.reserve(static_cast<std::size_t>(units) * 2);
  for (glong i = 0; i < units; ++i) {
    out.push_back(static_cast<std::uint8_t>(wide[i]));
    out.push_back(static_cast<std::uint8_t>(wide[i] >> 8));
  }
  g_free(wide);
  return out;
}

std::string upper(std::string_view text) {
  gchar* up = g_utf8_strup(text.data(), static_cast<gssize>(text.size()));
  std::string out(up);
  g_free(up);
  return out;
}

// Computes HMAC or CMAC over the parts as if they were joined. Once a step fails, `ok` skips the
// rest, and the result is empty; callers that need a key or proof test its size. The free calls
// accept null, so a failed fetch takes the same way out.
Bytes mac(const char* algorithm, const char* digest_or_cipher, std::span<const std::uint8_t> key,
          std::initializer_list<std::span<const std::uint8_t>> parts) {
  EVP_MAC* m = EVP_MAC_fetch(nullptr, algorithm, nullptr);
  EVP_MAC_CTX* ctx = m ? EVP_MAC_CTX_new(m) : nullptr;
  Bytes out(EVP_MAX_MD_SIZE);
  std::size_t length = 0;
  // OpenSSL takes the underlying algorithm under a different parameter name: a cipher for CMAC, a
  // digest for HMAC.
  const char* param = std::strcmp(algorithm, "CMAC") == 0 ? OSSL_MAC_PARAM_CIPHER : OSSL_MAC_PARAM_DIGEST;
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(param, const_cast<char*>(digest_or_cipher), 0),
                         OSSL_PARAM_construct_end()};
  bool ok = ctx != nullptr && EVP_MAC_init(ctx, key.data(), key.size(), params) == 1;
  for (auto part : parts) ok = ok && EVP_MAC_update(ctx, part.data(), part.size()) == 1;
  ok = ok && EVP_MAC_final(ctx, out.data(), &length, out.size()) == 1;
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(m);
  out.resize(ok ? length : 0);
  return out;
}

Bytes hmac_md5(std::span<const std::uint8_t> key, std::initializer_list<std::span<const std::uint8_t>> parts) {
  return mac("HMAC", "MD5", key, parts);
}

// SMB 3's key derivation: one round of SP800-108 counter mode with HMAC-SHA256.
Bytes smb3_kdf(std::span<const std::uint8_t> key, std::string_view label, std::string_view context) {
  const std::uint8_t counter[4] = {0, 0, 0, 1};
  const std::uint8_t zero[1] = {0};
  // The wanted key length in bits, big-endian like the counter: 128 bits make the 16 bytes kept
  // below.
  const std::uint8_t bits[4] = {0, 0, 0, 128};
  auto as_bytes = [](std::string_view s) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  Bytes out = mac("HMAC", "SHA256", key, {counter, as_bytes(label), zero, as_bytes(context), bits});
  // HMAC-SHA256 gives 32 bytes, of which the first 16 are the key. The minimum keeps a failed,
  // empty result empty, where a plain resize to 16 would turn it into a key of zeros.
  out.resize(std::min<std::size_t>(out.size(), 16));
  return out;
}

const char* status_name(std::uint32_t status) {
  switch (status) {
    case 0xC000006A: return "STATUS_WRONG_PASSWORD";
    case 0xC000006D: return "STATUS_LOGON_FAILURE";
    case 0xC00000BB: return "STATUS_NOT_SUPPORTED";
    case 0xC0000010: return "STATUS_INVALID_DEVICE_REQUEST";
    case 0xC0000022: return "STATUS_ACCESS_DENIED";
    case 0xC0000034: return "STATUS_OBJECT_NAME_NOT_FOUND";
    case 0xC000003A: return "STATUS_OBJECT_PATH_NOT_FOUND";
    case 0xC00000CC: return "STATUS_BAD_NETWORK_NAME";
    case 0xC0000023: return "STATUS_BUFFER_TOO_SMALL";
    case 0x80000005: return "STATUS_BUFFER_OVERFLOW";
    default: return nullptr;
  }
}

// Keeps the number for callers to test and builds the text from the step and the name, as in
// "opening the item failed: STATUS_ACCESS_DENIED". A status without a name is shown as eight hex
// digits.
SmbError status_error(std::uint32_t status, std::string_view step) {
  const char* name = status_name(status);
  return SmbError{status, name != nullptr ? std::format("{}: {}", step, name)
                                          : std::format("{}: NT status 0x{:08X}", step, status)};
}

// The wording put before a transport failure, as in "opening the item: sending timed out".
const char* command_name(std::uint16_t command) {
  switch (command) {
    case kNegotiate: return "negotiating";
    case kSessionSetup: return "signing in";
    case kTreeConnect: return "connecting to the share";
    case kCreate: return "opening the item";
    case kClose: return "closing the item";
    default: return "the control request";
  }
}

// For failures found on this side. The status stays empty, which tells them apart from an NT
// status sent by the server.
SmbError client_error(std::string text) { return SmbError{std::nullopt, std::move(text)}; }

// The text after the header that an answer's structure promises, checked against its length.
bool has_body(const Bytes& message, std::size_t fixed) { return message.size() >= kHeader + fixed; }

std::uint64_t filetime_now() {
  using namespace std::chrono;
  // Windows file times count steps of 100 ns, hence the division; the constant added next moves
  // the start from 1970 back to 1601.
  const auto since_1970 = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
  return static_cast<std::uint64_t>(since_1970) + 116444736000000000ULL;
}

// An NTLMSSP security buffer's length and offset fields.
void put_field(Bytes& b, std::size_t at, std::size_t length, std::size_t offset) {
  // The length is written twice, as used and as allocated size. The offset counts from the start
  // of the NTLMSSP message, not of the SMB packet.
  put16(b, at, static_cast<std::uint16_t>(length));
  put16(b, at + 2, static_cast<std::uint16_t>(length));
  put32(b, at + 4, static_cast<std::uint32_t>(offset));
}

}  // namespace

std::vector<std::uint8_t> md4_digest(std::span<const std::uint8_t> data) {
  // The NT password hash needs MD4, which OpenSSL only has in its legacy provider.
  std::uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  Bytes msg(data.begin(), data.end());
  // Taken from the input before padding, since the trailer must hold the unpadded length.
  const std::uint64_t bit_length = static_cast<std::uint64_t>(data.size()) * 8;
  // Pads to whole 64-byte blocks: one 0x80, zeros up to 56 modulo 64, then the length in eight
  // little-endian bytes. Three bytes of input give 3 + 1 + 52 + 8 = 64; 56 bytes no longer leave
  // room for the trailer and give 128.
  msg.push_back(0x80);
  while (msg.size() % 64 != 56) msg.push_back(0);
  for (int i = 0; i < 8; ++i) msg.push_back(static_cast<std::uint8_t>(bit_length >> (8 * i)));
  auto rotl = [](std::uint32_t x, int s) { return (x << s) | (x >> (32 - s)); };
  for (std::size_t block = 0; block < msg.size(); block += 64) {
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = get32(msg, block + 4 * i);
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
    auto f = [](std::uint32_t x1, std::uint32_t y, std::uint32_t z) { return (x1 & y) | (~x1 & z); };
    auto g = [](std::uint32_t x1, std::uint32_t y, std::uint32_t z) { return (x1 & y) | (x1 & z) | (y & z); };
    auto hh = [](std::uint32_t x1, std::uint32_t y, std::uint32_t z) { return x1 ^ y ^ z; };
    static constexpr int r1[4] = {3, 7, 11, 19}, r2[4] = {3, 5, 9, 13}, r3[4] = {3, 9, 11, 15};
    for (int i = 0; i < 16; ++i) {
      std::uint32_t t = a + f(b, c, d) + x[i];
      // The order of the assignments matters: each variable takes its neighbour's old value, so
      // `b` must be overwritten last. The other two rounds do the same.
      a = d, d = c, c = b, b = rotl(t, r1[i % 4]);
    }
    // The order in which the second round reads the block's words; the third round has its own.
    static constexpr int o2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    for (int i = 0; i < 16; ++i) {
      std::uint32_t t = a + g(b, c, d) + x[o2[i]] + 0x5a827999;
      a = d, d = c, c = b, b = rotl(t, r2[i % 4]);
    }
    static constexpr int o3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    for (int i = 0; i < 16; ++i) {
      std::uint32_t t = a + hh(b, c, d) + x[o3[i]] + 0x6ed9eba1;
      a = d, d = c, c = b, b = rotl(t, r3[i % 4]);
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d;
  }
  Bytes out(16);
  for (int i = 0; i < 4; ++i) put32(out, 4 * i, h[i]);
  return out;
}

std::vector<std::uint8_t> ntowf_v2(std::string_view password, std::string_view user, std::string_view domain) {
  const Bytes nt_hash = md4_digest(utf16le(password));
  // Only the user is upper-cased; the domain goes in as given. The server computes the same hash,
  // so the domain sent in `sign_in` has to be the same text.
  const Bytes identity = utf16le(upper(user) + std::string(domain));
  return hmac_md5(nt_hash, {identity});
}

Smb2Client::Smb2Client(int timeout_ms) : timeout_ms_(timeout_ms) {
  // The GUID only identifies this client and is sent in the open, so an ordinary random generator
  // will do as a fallback. The challenge in `sign_in` has no such fallback.
  if (RAND_bytes(client_guid_, sizeof client_guid_) != 1)
    for (auto& byte : client_guid_) byte = static_cast<std::uint8_t>(g_random_int());
}

// Closing the socket is the whole farewell: no log-off or tree disconnect is sent.
Smb2Client::~Smb2Client() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<void, SmbError> Smb2Client::connect(const sockaddr* address, socklen_t length,
                                                  std::string_view server_name) {
  server_name_ = server_name;
  // Non-blocking, so that connecting, sending and receiving can all wait in `poll` with the
  // timeout. If a later step fails, the descriptor stays in `fd_` and the destructor closes it.
  fd_ = ::socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) return std::unexpected(client_error(std::format("no socket: {}", g_strerror(errno))));
  if (::connect(fd_, address, length) != 0) {
    if (errno != EINPROGRESS)
      return std::unexpected(client_error(std::format("connecting failed: {}", g_strerror(errno))));
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, timeout_ms_) != 1)
      return std::unexpected(client_error("connecting failed: the server did not answer in time"));
    // A writable socket only means that the attempt has ended; SO_ERROR tells whether it
    // succeeded.
    int error = 0;
    socklen_t size = sizeof error;
    ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size);
    if (error != 0) return std::unexpected(client_error(std::format("connecting failed: {}", g_strerror(error))));
  }
  // Each request is sent whole and then waited for, so holding back small packets would only add
  // delay.
  const int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

  // 36 fixed bytes and two per dialect: 42 for the three offered here.
  Bytes body(36 + 2 * kDialects.size(), 0);
  put16(body, 0, 36);
  put16(body, 2, static_cast<std::uint16_t>(kDialects.size()));
  put16(body, 4, 0x0003);  // signing enabled and required
  put32(body, 8, kCapLargeMtu);
  std::memcpy(body.data() + 12, client_guid_, 16);
  for (std::size_t i = 0; i < kDialects.size(); ++i) put16(body, 36 + 2 * i, kDialects[i]);
  auto reply = exchange(kNegotiate, body);
  if (!reply) return std::unexpected(reply.error());
  if (reply->status != 0) return std::unexpected(status_error(reply->status, "negotiating failed"));
  if (!has_body(reply->message, 64)) return std::unexpected(client_error("negotiating failed: a short answer"));
  const std::span<const std::uint8_t> r(reply->message.data() + kHeader, reply->message.size() - kHeader);
  dialect_ = get16(r, 4);
  if (std::ranges::find(kDialects, dialect_) == kDialects.end())
    return std::unexpected(client_error(std::format("negotiating failed: the server chose dialect 0x{:04X}", dialect_)));
  server_capabilities_ = get32(r, 24);
  // Never below 64 KiB. The value caps the output asked for in `fsctl` and sets the longest answer
  // that `read_frame` accepts.
  max_transact_ = std::max<std::uint32_t>(get32(r, 28), 65536);
  return {};
}

// Signs in with the three NTLM messages in two session setups: our negotiate, the server's
// challenge, our authenticate. The signing key is set only after the second has succeeded, so
// `exchange` does not check these answers on a first sign-in and this method checks the last one
// itself.
std::expected<void, SmbError> Smb2Client::sign_in(std::string_view account, std::string_view password) {
  std::string_view domain, user = account;
  // Splits at the first backslash: "OFFICE\scan" gives domain OFFICE and user scan. Without a
  // backslash the whole account is the user and the domain is empty.
  if (auto slash = account.find('\\'); slash != std::string_view::npos) {
    domain = account.substr(0, slash);
    user = account.substr(slash + 1);
  }
  auto setup = [&](const Bytes& token) -> std::expected<Reply, SmbError> {
    Bytes body(24 + token.size(), 0);
    // The protocol's structure size counts one byte of the variable part, so it is 25 although 24
    // fixed bytes precede the token. The other requests with a variable part do likewise: 9 for 8
    // and 57 for 56.
    put16(body, 0, 25);
    body[3] = 0x02;  // signing required
    // Offsets in SMB 2 bodies count from the start of the header, so the token lies at 64 + 24 =
    // 88.
    put16(body, 12, static_cast<std::uint16_t>(kHeader + 24));
    put16(body, 14, static_cast<std::uint16_t>(token.size()));
    std::ranges::copy(token, body.begin() + 24);
    return exchange(kSessionSetup, body);
  };
  // Returns a view into the reply's own bytes, so the reply must outlive it. A buffer that starts
  // inside the fixed part or runs past the end of the message gives none.
  auto security_buffer = [](const Reply& reply) -> std::optional<std::span<const std::uint8_t>> {
    const Bytes& m = reply.message;
    if (!has_body(m, 8)) return std::nullopt;
    const std::size_t offset = get16(m, kHeader + 4), size = get16(m, kHeader + 6);
    if (offset < kHeader + 8 || offset + size > m.size()) return std::nullopt;
    return std::span<const std::uint8_t>(m.data() + offset, size);
  };

  // Raw NTLMSSP, which servers take in place of an SPNEGO wrapping.
  Bytes negotiate(32, 0);
  std::memcpy(negotiate.data(), "NTLMSSP\0", 8);
  put32(negotiate, 8, 1);
  put32(negotiate, 12, kNtlmFlags);
  auto first = setup(negotiate);
  if (!first) return std::unexpected(first.error());
  if (first->status != kStatusMoreProcessing) return std::unexpected(status_error(first->status, "signing in failed"));
  // `challenge` and the spans cut from it point into `first`, which therefore has to stay
  // unchanged until the authenticate message is built.
  auto challenge = security_buffer(*first);
  // 48 bytes cover every fixed field read below, up to the target information's offset at 44 to
  // 47.
  if (!challenge || challenge->size() < 48 || std::memcmp(challenge->data(), "NTLMSSP\0", 8) != 0 ||
      get32(*challenge, 8) != 2)
    return std::unexpected(client_error("signing in failed: the server sent no NTLM challenge"));
  const std::span<const std::uint8_t> server_challenge = challenge->subspan(24, 8);
  const std::size_t info_size = get16(*challenge, 40), info_offset = get32(*challenge, 44);
  if (info_offset + info_size > challenge->size())
    return std::unexpected(client_error("signing in failed: a malformed NTLM challenge"));
  const std::span<const std::uint8_t> target_info = challenge->subspan(info_offset, info_size);

  // The server's time when it gives one (and then no LM answer), else ours.
  std::uint64_t timestamp = 0;
  // Walks pairs of id, size and value; a pair with eight bytes of value takes twelve in all. Id 0
  // ends the list and id 7 is the server's time. A pair that overruns the list ends the walk
  // without an error, leaving our own clock as the source.
  for (std::size_t at = 0; at + 4 <= target_info.size();) {
    const std::uint16_t id = get16(target_info, at), size = get16(target_info, at + 2);
    if (id == 0 || at + 4 + size > target_info.size()) break;
    if (id == 7 && size == 8) timestamp = get64(target_info, at + 4);
    at += 4 + size;
  }
  const bool server_time = timestamp != 0;
  if (!server_time) timestamp = filetime_now();

  std::uint8_t client_challenge[8];
  if (RAND_bytes(client_challenge, sizeof client_challenge) != 1)
    return std::unexpected(client_error("signing in failed: no random numbers"));
  const Bytes key = ntowf_v2(password, user, domain);
  // The fixed part holds two version bytes, the time at 8 and the client challenge at 16. The
  // server's target information follows unchanged, then four zero bytes.
  Bytes blob(28, 0);
  blob[0] = 1;
  blob[1] = 1;
  put64(blob, 8, timestamp);
  std::memcpy(blob.data() + 16, client_challenge, 8);
  blob.insert(blob.end(), target_info.begin(), target_info.end());
  blob.insert(blob.end(), 4, 0);
  // The proof covers the server's challenge and the blob. The server repeats the calculation on
  // the blob it receives, so the same bytes must be hashed and sent: nothing may change in `blob`
  // after this.
  const Bytes proof = hmac_md5(key, {server_challenge, blob});
  Bytes nt_response = proof;
  nt_response.insert(nt_response.end(), blob.begin(), blob.end());
  // Stays 24 zero bytes when the server gave its time; otherwise it becomes a 16-byte MAC and the
  // 8-byte client challenge, again 24.
  Bytes lm_response(24, 0);
  if (!server_time) {
    lm_response = hmac_md5(key, {server_challenge, std::span<const std::uint8_t>(client_challenge, 8)});
    lm_response.insert(lm_response.end(), client_challenge, client_challenge + 8);
  }
  const Bytes session_key = hmac_md5(key, {proof});
  // `mac` returns an empty result on failure, for instance where the library's policy turns MD5
  // off.
  if (proof.size() != 16 || session_key.size() != 16)
    return std::unexpected(client_error("signing in failed: no MD5 in the crypto library"));

  const Bytes domain16 = utf16le(domain), user16 = utf16le(user);
  Bytes authenticate(64, 0);
  std::memcpy(authenticate.data(), "NTLMSSP\0", 8);
  put32(authenticate, 8, 3);
  // Claims only what both sides offered.
  put32(authenticate, 60, kNtlmFlags & get32(*challenge, 20));
  // `at` equals the size of `authenticate` throughout, so each field records where its value is
  // about to be appended. The LM answer lies at 64 with 24 bytes, so the NT answer starts at 88.
  std::size_t at = 64;
  auto append = [&](std::size_t field, const Bytes& value) {
    put_field(authenticate, field, value.size(), at);
    authenticate.insert(authenticate.end(), value.begin(), value.end());
    at += value.size();
  };
  append(12, lm_response);
  append(20, nt_response);
  append(28, domain16);
  append(36, user16);
  // The workstation name and the encrypted session key stay empty; the latter is used only with
  // key exchange, which the flags do not ask for.
  append(44, {});
  append(52, {});
  auto second = setup(authenticate);
  if (!second) return std::unexpected(second.error());
  if (second->status != 0) return std::unexpected(status_error(second->status, "signing in failed"));
  if (!has_body(second->message, 8)) return std::unexpected(client_error("signing in failed: a short answer"));
  // A guest or anonymous session cannot sign: the account was not taken.
  if ((get16(second->message, kHeader + 2) & 0x3) != 0) return std::unexpected(status_error(kLogonFailure, "signing in failed"));

  // The explicit lengths 12 and 8 keep the closing zero byte of label and context, which is part
  // of the derivation's input. SMB 2.1 signs with the session key itself.
  signing_key_ = dialect_ >= 0x0300
                     ? smb3_kdf(session_key, std::string_view("SMB2AESCMAC\0", 12), std::string_view("SmbSign\0", 8))
                     : session_key;
  // Proves that the server derived the same key, and so knows the account's password hash. On a
  // mismatch the key is cleared so that no later request is signed with it.
  if (!signature_matches(second->message)) {
    signing_key_.clear();
    return std::unexpected(client_error("signing in failed: the server's answer was not signed with the session key"));
  }
  return {};
}

// Needs a signed-in session. The tree id it stores goes into the header of every later request,
// which is how `open` and `fsctl` reach the share.
std::expected<void, SmbError> Smb2Client::tree_connect(std::string_view share) {
  const Bytes path = utf16le(std::format("\\\\{}\\{}", server_name_, share));
  // The path always has its backslashes, so an empty result means that the name was not valid
  // UTF-8. The upper limit comes from the 16-bit length field.
  if (path.empty() || path.size() > 0xFFFF) return std::unexpected(client_error("the share's name is not usable"));
  Bytes body(8 + path.size(), 0);
  put16(body, 0, 9);
  put16(body, 4, static_cast<std::uint16_t>(kHeader + 8));
  put16(body, 6, static_cast<std::uint16_t>(path.size()));
  std::ranges::copy(path, body.begin() + 8);
  auto reply = exchange(kTreeConnect, body);
  if (!reply) return std::unexpected(reply.error());
  if (reply->status != 0) return std::unexpected(status_error(reply->status, "connecting to the share failed"));
  if (!has_body(reply->message, 16)) return std::unexpected(client_error("connecting to the share failed: a short answer"));
  // This share flag demands encrypted messages, and the client only signs.
  if ((get32(reply->message, kHeader + 4) & 0x8000) != 0)
    return std::unexpected(client_error("connecting to the share failed: the share asks for encryption"));
  // The tree id stands in the header, at 36, not in the body.
  tree_id_ = get32(reply->message, 36);
  return {};
}

// Opens an existing item for its attributes only, without reading its data and without locking
// others out. The caller passes the returned id to `close` when done.
std::expected<SmbFileId, SmbError> Smb2Client::open(std::string_view path) {
  const Bytes name = utf16le(path);
  if (name.size() > 0xFFFF) return std::unexpected(client_error("the item's path is too long"));
  // The variable part may not be missing altogether, so a short name is followed by zeros; the
  // length field still gives the name's true size.
  Bytes body(56 + std::max<std::size_t>(name.size(), 8), 0);
  put16(body, 0, 57);
  put32(body, 4, 2);            // impersonation
  put32(body, 24, 0x00100080);  // read attributes, synchronize
  put32(body, 32, 7);           // share everything
  put32(body, 36, 1);           // open only
  put16(body, 44, static_cast<std::uint16_t>(kHeader + 56));
  put16(body, 46, static_cast<std::uint16_t>(name.size()));
  std::ranges::copy(name, body.begin() + 56);
  auto reply = exchange(kCreate, body);
  if (!reply) return std::unexpected(reply.error());
  if (reply->status != 0) return std::unexpected(status_error(reply->status, "opening the item failed"));
  if (!has_body(reply->message, 88)) return std::unexpected(client_error("opening the item failed: a short answer"));
  SmbFileId id;
  std::memcpy(id.bytes, reply->message.data() + kHeader + 64, 16);
  return id;
}

std::expected<std::vector<std::uint8_t>, SmbError> Smb2Client::fsctl(const SmbFileId& file, std::uint32_t code,
                                                                     std::uint32_t max_output) {
  // More than the negotiated limit is never asked for. With a limit of 1 MiB, a call for 2 MiB
  // asks for 1 MiB, which costs 16 credits where the server supports large requests.
  max_output = std::min(max_output, max_transact_);
  Bytes body(56, 0);
  put16(body, 0, 57);
  put32(body, 4, code);
  std::memcpy(body.data() + 8, file.bytes, 16);
  put32(body, 44, max_output);
  put32(body, 48, 1);  // a file-system control
  auto reply = exchange(kIoctl, body, max_output);
  if (!reply) return std::unexpected(reply.error());
  // Every non-zero status ends the call without output, including the warning 0x80000005, with
  // which a server reports that the output did not fit.
  if (reply->status != 0) return std::unexpected(status_error(reply->status, "the control request failed"));
  const Bytes& m = reply->message;
  if (!has_body(m, 48)) return std::unexpected(client_error("the control request failed: a short answer"));
  const std::size_t offset = get32(m, kHeader + 32), count = get32(m, kHeader + 36);
  // Tested before the offset, which has no meaning without output.
  if (count == 0) return Bytes{};
  // Compares by subtraction, after the offset is known to lie within the message, so that the sum
  // cannot wrap.
  if (offset < kHeader + 48 || offset > m.size() || count > m.size() - offset)
    return std::unexpected(client_error("the control request failed: its output lies outside the answer"));
  return Bytes(m.begin() + static_cast<std::ptrdiff_t>(offset), m.begin() + static_cast<std::ptrdiff_t>(offset + count));
}

// The outcome is dropped, as the caller could do nothing with it. It still waits for the answer,
// which keeps the stream in step for the next request.
void Smb2Client::close(const SmbFileId& file) {
  Bytes body(24, 0);
  put16(body, 0, 24);
  std::memcpy(body.data() + 8, file.bytes, 16);
  (void)exchange(kClose, body);
}

std::expected<Smb2Client::Reply, SmbError> Smb2Client::exchange(std::uint16_t command,
                                                                std::span<const std::uint8_t> body,
                                                                std::uint32_t expected_reply_size) {
  if (fd_ < 0) return std::unexpected(client_error("not connected"));
  // Large answers take one credit per 64 KiB.
  std::uint16_t charge = 1;
  if ((server_capabilities_ & kCapLargeMtu) != 0 && command != kNegotiate) {
    // The larger of request and expected answer sets the price: 65536 bytes cost 1 credit, 65537
    // cost 2. Without large-request support the charge stays 1.
    const std::size_t size = std::max<std::size_t>(body.size() + kHeader, expected_reply_size);
    charge = static_cast<std::uint16_t>(1 + (std::max<std::size_t>(size, 1) - 1) / 65536);
  }
  // Negotiating is exempt because the server grants the first credits in its answer to it.
  if (command != kNegotiate && charge > credits_)
    return std::unexpected(client_error("the server granted too few credits for the request"));
  Bytes frame(4 + kHeader + body.size(), 0);
  const std::size_t length = kHeader + body.size();
  // The transport prefix is a zero byte and a 24-bit length, big-endian unlike the rest. The
  // negotiate request has 64 + 42 = 106 bytes, so its prefix is 00 00 00 6A.
  frame[1] = static_cast<std::uint8_t>(length >> 16);
  frame[2] = static_cast<std::uint8_t>(length >> 8);
  frame[3] = static_cast<std::uint8_t>(length);
  Bytes header(kHeader, 0);
  header[0] = 0xFE, header[1] = 'S', header[2] = 'M', header[3] = 'B';
  put16(header, 4, 64);
  put16(header, 6, command == kNegotiate ? 0 : charge);
  put16(header, 12, command);
  put16(header, 14, 64);  // credits asked for
  const std::uint64_t message_id = next_message_id_;
  put64(header, 24, message_id);
  put32(header, 32, 0xFEFF);
  put32(header, 36, tree_id_);
  put64(header, 40, session_id_);
  std::ranges::copy(header, frame.begin() + 4);
  std::ranges::copy(body, frame.begin() + 4 + kHeader);
  if (!signing_key_.empty()) {
    // The flag must be set before signing, since the signature covers it. The extra 4 skips the
    // transport prefix, which is not signed.
    put32(frame, 4 + 16, kFlagSigned);
    sign(std::span<std::uint8_t>(frame).subspan(4));
  }
  // A request uses up as many message ids as credits: after one with id 5 and a charge of 2, the
  // next has id 7.
  next_message_id_ += std::max<std::uint16_t>(charge, 1);
  if (command != kNegotiate) credits_ -= charge;
  if (auto sent = send_all(frame); !sent)
    return std::unexpected(client_error(std::format("{}: {}", command_name(command), sent.error().text)));

  // Reads until the final answer. As only one request is under way, an answer with another id or
  // command means that the stream is out of step, and is an error.
  for (;;) {
    auto message = read_frame();
    if (!message) return std::unexpected(client_error(std::format("{}: {}", command_name(command), message.error().text)));
    const Bytes& m = *message;
    if (m.size() < kHeader || m[0] != 0xFE || m[1] != 'S' || m[2] != 'M' || m[3] != 'B')
      return std::unexpected(client_error("the server's answer is not SMB 2"));
    const std::uint32_t flags = get32(m, 16);
    if ((flags & kFlagResponse) == 0 || get64(m, 24) != message_id || get16(m, 12) != command)
      return std::unexpected(client_error("the server answered another request"));
    // Counted before the interim check, because an interim answer can grant credits too and the
    // final one may then grant none.
    credits_ += get16(m, 14);
    const std::uint32_t status = get32(m, 8);
    if (status == kStatusPending && (flags & kFlagAsync) != 0) continue;
    // The first session setup's answer assigns the id, and the second request must carry it.
    if (command == kSessionSetup) session_id_ = get64(m, 40);
    if (!signing_key_.empty() && !signature_matches(m))
      return std::unexpected(client_error("the server's answer carries a wrong signature"));
    return Reply{status, std::move(*message)};
  }
}

// `send` may take only part of the bytes, so the span shrinks until nothing is left. MSG_NOSIGNAL
// turns a closed connection into an error in place of a SIGPIPE that would end the process.
std::expected<void, SmbError> Smb2Client::send_all(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, timeout_ms_) != 1) return std::unexpected(client_error("sending timed out"));
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return std::unexpected(client_error(std::format("sending failed: {}", g_strerror(errno))));
    }
    bytes = bytes.subspan(static_cast<std::size_t>(sent));
  }
  return {};
}

std::expected<std::vector<std::uint8_t>, SmbError> Smb2Client::read_frame() {
  auto read_exactly = [&](std::uint8_t* into, std::size_t size) -> std::expected<void, SmbError> {
    while (size > 0) {
      pollfd p{fd_, POLLIN, 0};
      // The timeout applies to each wait, not to the whole frame, so a slow but steady answer is
      // not cut off.
      if (::poll(&p, 1, timeout_ms_) != 1) return std::unexpected(client_error("the server did not answer in time"));
      const ssize_t got = ::recv(fd_, into, size, 0);
      if (got == 0) return std::unexpected(client_error("the server closed the connection"));
      if (got < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return std::unexpected(client_error(std::format("receiving failed: {}", g_strerror(errno))));
      }
      into += got;
      size -= static_cast<std::size_t>(got);
    }
    return {};
  };
  std::uint8_t prefix[4];
  if (auto r = read_exactly(prefix, 4); !r) return std::unexpected(r.error());
  const std::size_t length = (static_cast<std::size_t>(prefix[1]) << 16) | (prefix[2] << 8) | prefix[3];
  // Checked before the buffer is allocated, so the length prefix cannot ask for more than the
  // limit: the largest output plus 64 KiB and a header.
  if (prefix[0] != 0 || length > max_transact_ + 65536u + kHeader)
    return std::unexpected(client_error("the server's answer is not SMB 2"));
  Bytes message(length);
  if (auto r = read_exactly(message.data(), length); !r) return std::unexpected(r.error());
  return message;
}

// Signs a message that starts at its SMB header and is at least 64 bytes long. The signature field
// at 48 to 63 has to be zero while the MAC is computed, so it is cleared first.
void Smb2Client::sign(std::span<std::uint8_t> message) const {
  std::fill_n(message.begin() + 48, 16, 0);
  const Bytes signature = dialect_ >= 0x0300 ? mac("CMAC", "AES-128-CBC", signing_key_, {message})
                                             : mac("HMAC", "SHA256", signing_key_, {message});
  // AES-CMAC gives exactly 16 bytes; HMAC-SHA256 gives 32, of which the first half is sent.
  std::copy_n(signature.begin(), std::min<std::size_t>(signature.size(), 16), message.begin() + 48);
}

// Signs a copy again and compares the two signature fields, since `sign` overwrites the field. A
// message without the signed flag never matches, so once a key is set, a final answer without a
// signature is refused.
bool Smb2Client::signature_matches(std::span<const std::uint8_t> message) const {
  if (message.size() < kHeader || (get32(message, 16) & kFlagSigned) == 0) return false;
  Bytes copy(message.begin(), message.end());
  sign(copy);
  return std::equal(copy.begin() + 48, copy.begin() + 64, message.begin() + 48);
}

}  // namespace tw
