// The shadow copies an SMB server keeps of a share, asked of the server itself with a password
// saved in the keyring (never asked of the person). Each lookup talks to the server on a thread
// of its own and waits for it with a deadline, watching the caller's cancellable.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <compare>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/network/credential.hpp"
#include "tw-core/network/shadow_sign_in.hpp"
#include "tw-core/network/smb2_client.hpp"

namespace tw {

struct ShadowCopyError {
  enum class Kind : std::uint8_t { NoSavedPassword, Keyring, PasswordRefused, NotSupported, NotListed, Cancelled };
  Kind kind = Kind::NotListed;
  KeyringError keyring;  // Keyring
  std::string detail;    // NotListed: for the log, never shown

  // Made this way, the detail goes to the log once.
  [[nodiscard]] static ShadowCopyError not_listed(std::string detail);
  // The translated sentence the versions panel shows.
  [[nodiscard]] std::string message() const;
};

// An SMB error with a server's NT status becomes a refusal or "not supported" by its code;
// every other is not listed, with the client's text.
[[nodiscard]] ShadowCopyError classify_smb_error(const SmbError& error);
// A sign-in the server answered "not supported" is not listed ("the server refused the sign-in
// method"); other kinds pass through.
[[nodiscard]] ShadowCopyError sign_in_method_error(ShadowCopyError error);

struct ShareLocation {
  ServerKey server;
  std::string share;
  std::string path;  // inside the share, segments joined with "\"; empty for the share itself
  friend bool operator==(const ShareLocation&, const ShareLocation&) = default;
};
// None for an address without an SMB server or share, or a segment that does not decode or
// decodes to a separator.
[[nodiscard]] std::optional<ShareLocation> share_location(std::string_view address);

// A password recognised again without keeping it.
struct SignInKey {
  std::string host;
  std::uint16_t port = 445;
  std::string account;  // "DOMAIN\user" or "user", as sent to the server
  std::uint64_t fingerprint = 0;
  friend auto operator<=>(const SignInKey&, const SignInKey&) = default;
};
// A keyed hash of the password; the key is random for each run, so the value never outlives it.
[[nodiscard]] std::uint64_t password_fingerprint(std::string_view password);

struct SavedSignIn {
  std::string account;
  std::string password;
  friend bool operator==(const SavedSignIn&, const SavedSignIn&) = default;
};
// The program's own session item, else its permanent one, else the desktop's password for the
// share; none when there is no store or the server was signed out of meanwhile. Blocks.
[[nodiscard]] std::expected<std::optional<SavedSignIn>, KeyringError> saved_sign_in(
    const CredentialService& credentials, const ShareLocation& location, const CredentialRevisions& revisions);

// An SRV_SNAPSHOT_ARRAY reply: none when it is shorter than its header or a name is not UTF-16.
struct SnapshotReply {
  std::uint32_t total = 0;     // snapshots the share has
  std::uint32_t returned = 0;  // snapshots in this reply
  std::vector<std::string> names;
  [[nodiscard]] bool complete() const { return returned >= total && names.size() >= returned; }
};
[[nodiscard]] std::optional<SnapshotReply> parse_snapshot_reply(std::span<const std::uint8_t> reply);
// The output size to ask for once a reply said how many snapshots there are.
[[nodiscard]] std::uint32_t snapshot_reply_size(std::uint32_t total);

class ShadowCopyProvider {
 public:
  virtual ~ShadowCopyProvider() = default;
  [[nodiscard]] virtual std::string describe() const = 0;
  // Blocks: call it from a worker thread.
  [[nodiscard]] virtual std::expected<ShadowCopyList, ShadowCopyError> list(std::string_view address,
                                                                           GCancellable* cancellable) = 0;
};

class SmbShadowCopies final : public ShadowCopyProvider {
 public:
  // How long the waits last; tests shorten them.
  struct Timing {
    std::chrono::milliseconds earlier_exchange{2000};
    std::chrono::milliseconds answer{30000};
    std::chrono::milliseconds client_step{10000};
  };
  explicit SmbShadowCopies(std::shared_ptr<CredentialService> credentials) : SmbShadowCopies(std::move(credentials), Timing{}) {}
  SmbShadowCopies(std::shared_ptr<CredentialService> credentials, Timing timing);
  ~SmbShadowCopies() override;

  [[nodiscard]] std::string describe() const override { return "SmbShadowCopies { .. }"; }
  [[nodiscard]] std::expected<ShadowCopyList, ShadowCopyError> list(std::string_view address,
                                                                   GCancellable* cancellable) override;

  struct State;  // shared with exchanges that outlive their lookup

 private:
  std::shared_ptr<State> state_;
  Timing timing_;
};

}  // namespace tw
