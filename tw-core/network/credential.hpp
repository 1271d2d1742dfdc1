// Sign-ins to SMB servers that worked, kept per window, and the process-wide counters that
// a sign-out raises so that no credential proven before it is used again.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "tw-core/network/secret_service.hpp"
#include "tw-core/network/server_address.hpp"

namespace tw {

// The lower-case host and the port (445 when none) of an smb address.
using ServerKey = SmbServer;

struct StoredCredential {
  std::string username;
  std::string domain;
  std::string password;
  bool remember = false;

  friend bool operator==(const StoredCredential&, const StoredCredential&) = default;
};

struct CredentialRevisions {
  std::uint64_t by_server = 0;  // this host and port
  std::uint64_t by_host = 0;    // this host under any port

  friend bool operator==(const CredentialRevisions&, const CredentialRevisions&) = default;
};

// One per process; shared by every window and worker thread.
class CredentialService {
 public:
  explicit CredentialService(std::shared_ptr<SecretStore> store = nullptr)
      : store_(std::move(store)) {}

  // None when the desktop has no secret service.
  [[nodiscard]] const std::shared_ptr<SecretStore>& store() const noexcept { return store_; }

  [[nodiscard]] CredentialRevisions revisions(const ServerKey& key) const;
  // A saved credential of this server was forgotten.
  void bump_server_revision(const ServerKey& key);
  // The person signed out of the host, under every port.
  void bump_host_revision(std::string_view host);

  // Serialises the keyring saves and removals of one host.
  [[nodiscard]] std::shared_ptr<std::mutex> host_lock(std::string_view host);

 private:
  std::shared_ptr<SecretStore> store_;
  mutable std::mutex revisions_mutex_;
  std::map<ServerKey, std::uint64_t> by_server_;
  std::map<std::string, std::uint64_t, std::less<>> by_host_;
  std::mutex locks_mutex_;
  std::map<std::string, std::shared_ptr<std::mutex>, std::less<>> host_locks_;
};

// One browser window's credentials that worked, each with the revisions it was proven under.
class SessionCredentials {
 public:
  explicit SessionCredentials(std::shared_ptr<CredentialService> service)
      : service_(std::move(service)) {}

  [[nodiscard]] const std::shared_ptr<CredentialService>& service() const noexcept {
    return service_;
  }

  // A copy of the credential while its revisions are current; a stale entry is dropped.
  [[nodiscard]] std::optional<StoredCredential> lookup(const ServerKey& key);
  void store(const ServerKey& key, StoredCredential credential, CredentialRevisions revisions);
  void remove(const ServerKey& key);
  // Removes the entry only while it still holds exactly this credential.
  void remove_if_holds(const ServerKey& key, const StoredCredential& credential);
  void remove_host(std::string_view host);
  void clear();

 private:
  struct Entry {
    StoredCredential credential;
    CredentialRevisions revisions;
  };
  std::shared_ptr<CredentialService> service_;
  std::mutex mutex_;
  std::map<ServerKey, Entry> entries_;
};

// Forgetting a server's sign-ins: its next lookup, in every window, finds nothing kept before.
// forget_session_credential does nothing for an address without an SMB server.
void forget_session_credential(SessionCredentials& session, std::string_view address);

// The program's own keyring items of an SMB sign-in: found by server, port and scope alone.
enum class CredentialScope : std::uint8_t { Session, Permanent, Any };
[[nodiscard]] SecretAttributes credential_attributes(const ServerKey& key, CredentialScope scope);
[[nodiscard]] std::string credential_label(const ServerKey& key);

// One compact JSON object: username, domain, password, remember, in that order.
[[nodiscard]] std::string credential_secret_text(const StoredCredential& credential);
// Remember follows the scope the item was found under, never the text; none for a damaged
// or foreign secret.
[[nodiscard]] std::optional<StoredCredential> read_credential_secret(std::string_view text,
                                                                     CredentialScope found_under);

// Without a store: Unavailable, nothing written.
[[nodiscard]] std::expected<void, KeyringError> save_stored_credential(
    SecretStore* store, const ServerKey& key, const StoredCredential& credential);
// The session-scope item first, then the permanent one; an item found after the server was
// signed out of (revisions no longer equal to those given) is ignored.
[[nodiscard]] std::expected<std::optional<StoredCredential>, KeyringError> load_stored_credential(
    const CredentialService& service, const ServerKey& key, const CredentialRevisions& revisions);

// The credential a mount of the address may try without asking: the window's, else the saved
// one, which then joins the window's. None for an address without an SMB server. Blocks.
[[nodiscard]] std::expected<std::optional<StoredCredential>, KeyringError> credential_for_address(
    SessionCredentials& session, std::string_view address);

// Saves a typed credential that worked (session scope unless remembered) while the server's
// revisions are still `revisions`; a remembered one replaces its session-scope item. Blocks.
[[nodiscard]] std::expected<void, KeyringError> save_credential(SessionCredentials& session,
                                                                std::string_view address,
                                                                const StoredCredential& credential,
                                                                const CredentialRevisions& revisions);

// Forgets the window's entry and deletes the program's keyring items of the address's server
// (only the session-scope item when keep_saved); whether an item matched. Blocks like the store.
[[nodiscard]] std::expected<bool, KeyringError> forget_stored_credential(
    SessionCredentials& session, std::string_view address, bool keep_saved);

// What signing out of a server removes: the program's own items and, unless keep_saved, the
// desktop's network-password items of that server and port.
[[nodiscard]] std::expected<bool, KeyringError> forget_server_sign_ins(SessionCredentials& session,
                                                                       std::string_view address,
                                                                       bool keep_saved);

}  // namespace tw
