/*
 * Keeps SMB sign-ins in two places, a map per window and the keyring, and makes sure that one
 * proven before a sign-out is not reused. Callers read a server's revisions, obtain or prove a
 * credential, and pass the same revisions on when storing it; a counter raised in between makes
 * the credential stale. Lookups try the window's map first, then the keyring. Saving and
 * forgetting turn the address into a server key and change the program's keyring items under a
 * lock per host.
 */
#include "tw-core/network/credential.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

namespace tw {

namespace {

constexpr std::size_t kMaxSecretCharacters = 24000;

// Counts every byte that is not a UTF-8 continuation byte (binary 10xxxxxx), so a two-byte letter
// counts as one.
std::size_t utf8_length(std::string_view text) {
  return static_cast<std::size_t>(std::ranges::count_if(
      text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

// A server or host that was never bumped reads as 0, and asking adds no entry. Both counters are
// read under one lock, so they belong to the same moment.
CredentialRevisions CredentialService::revisions(const ServerKey& key) const {
  std::lock_guard lock(revisions_mutex_);
  CredentialRevisions out;
  if (auto it = by_server_.find(key); it != by_server_.end()) out.by_server = it->second;
  if (auto it = by_host_.find(key.host); it != by_host_.end()) out.by_host = it->second;
  return out;
}

void CredentialService::bump_server_revision(const ServerKey& key) {
  std::lock_guard lock(revisions_mutex_);
  ++by_server_[key];
}

// One count covers the host under every port, because revisions() returns it with each of the
// host's keys. The string is built only for a host's first bump.
void CredentialService::bump_host_revision(std::string_view host) {
  std::lock_guard lock(revisions_mutex_);
  auto it = by_host_.find(host);
  if (it == by_host_.end()) it = by_host_.emplace(std::string(host), 0).first;
  ++it->second;
}

// Returns the mutex unlocked; the caller locks it. Entries are not removed, so every caller naming
// the same host gets the same mutex. locks_mutex_ guards only the map and is released before the
// host's mutex is taken.
std::shared_ptr<std::mutex> CredentialService::host_lock(std::string_view host) {
  std::lock_guard lock(locks_mutex_);
  auto it = host_locks_.find(host);
  if (it == host_locks_.end())
    it = host_locks_.emplace(std::string(host), std::make_shared<std::mutex>()).first;
  return it->second;
}

std::optional<StoredCredential> SessionCredentials::lookup(const ServerKey& key) {
  // Read before the map is locked: the two locks are never held together.
  const CredentialRevisions current = service_->revisions(key);
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  // A difference in either counter is enough: an entry stored under 0 and 0 is dropped once a host
  // bump makes them 0 and 1. This is how a sign-out in one window reaches the maps of the others.
  if (it->second.revisions != current) {
    entries_.erase(it);
    return std::nullopt;
  }
  return it->second.credential;
}

// The revisions must be those read before the credential was tried or loaded. Reading them afresh
// here would make a credential look current although a sign-out came in between.
void SessionCredentials::store(const ServerKey& key, StoredCredential credential,
                               CredentialRevisions revisions) {
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(key, Entry{std::move(credential), revisions});
}

void SessionCredentials::remove(const ServerKey& key) {
  std::lock_guard lock(mutex_);
  entries_.erase(key);
}

// The comparison protects an entry that another thread has replaced since the caller took its
// copy.
void SessionCredentials::remove_if_holds(const ServerKey& key, const StoredCredential& credential) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it != entries_.end() && it->second.credential == credential) entries_.erase(it);
}

void SessionCredentials::remove_host(std::string_view host) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const auto& entry) { return entry.first.host == host; });
}

void SessionCredentials::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

void forget_session_credential(SessionCredentials& session, std::string_view address) {
  auto key = smb_server_of_address(address);
  if (!key) return;
  // The bump makes the entries of all windows stale; the removal then drops this window's at once
  // instead of at its next lookup.
  session.service()->bump_server_revision(*key);
  session.remove(*key);
}

SecretAttributes credential_attributes(const ServerKey& key, CredentialScope scope) {
  SecretAttributes attributes{
      {"xdg:schema", "io.orvalend.SmbCredentials"},
      {"server", key.host},
      {"port", std::to_string(key.port)},
  };
  // Any leaves the scope attribute out, so that a search matches items of both scopes.
  if (scope != CredentialScope::Any)
    attributes.emplace("scope", scope == CredentialScope::Permanent ? "permanent" : "session");
  return attributes;
}

std::string credential_label(const ServerKey& key) {
  return "Tidewell SMB: " + key.host;
}

std::string credential_secret_text(const StoredCredential& credential) {
  // The ordered type keeps the members as written here, where plain nlohmann::json would sort them
  // by name. The replace handler substitutes invalid UTF-8 instead of letting dump throw.
  nlohmann::ordered_json json{{"username", credential.username},
                              {"domain", credential.domain},
                              {"password", credential.password},
                              {"remember", credential.remember}};
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<StoredCredential> read_credential_secret(std::string_view text,
                                                       CredentialScope found_under) {
  // Checked before parsing, so an oversized secret costs no more than a count.
  if (utf8_length(text) > kMaxSecretCharacters) return std::nullopt;
  // The parser keeps the last of two equal keys; a secret naming one of its three members twice
  // is refused. Other members are not read, so their repeats don't matter.
  std::set<std::string> keys;
  bool repeated = false;
  auto json = nlohmann::json::parse(
      text,
      [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        // Depth 1 means the members of the outermost object; equal names inside nested values are
        // not counted.
        if (depth != 1 || event != nlohmann::json::parse_event_t::key) return true;
        const auto& key = parsed.get_ref<const std::string&>();
        if ((key == "username" || key == "domain" || key == "password") && !keys.insert(key).second)
          repeated = true;
        return true;
      },
      false);
  // With exceptions turned off, malformed text comes back as a discarded value. An array or a bare
  // string parses but is no credential either.
  if (repeated || json.is_discarded() || !json.is_object()) return std::nullopt;
  StoredCredential out;
  // All three members must be present and be strings; an empty string is accepted, but one missing
  // member refuses the whole secret.
  for (auto [name, field] : {std::pair{"username", &out.username}, std::pair{"domain", &out.domain},
                             std::pair{"password", &out.password}}) {
    auto it = json.find(name);
    if (it == json.end() || !it->is_string()) return std::nullopt;
    *field = it->get<std::string>();
  }
  out.remember = found_under == CredentialScope::Permanent;
  return out;
}

std::expected<void, KeyringError> save_stored_credential(SecretStore* store, const ServerKey& key,
                                                         const StoredCredential& credential) {
  if (store == nullptr) return std::unexpected(KeyringError{KeyringError::Kind::Unavailable, {}});
  const auto scope = credential.remember ? CredentialScope::Permanent : CredentialScope::Session;
  return store->save(SaveRequest{credential_label(key), credential_attributes(key, scope),
                                 credential_secret_text(credential), !credential.remember});
}

// An empty optional means that nothing usable was found, which includes having no store; an error
// means that the keyring itself failed.
std::expected<std::optional<StoredCredential>, KeyringError> load_stored_credential(
    const CredentialService& service, const ServerKey& key, const CredentialRevisions& revisions) {
  SecretStore* store = service.store().get();
  if (store == nullptr) return std::optional<StoredCredential>{};
  for (auto scope : {CredentialScope::Session, CredentialScope::Permanent}) {
    auto secret = store->lookup(credential_attributes(key, scope));
    // An error ends the search, so the permanent item is not tried after a failed session lookup.
    if (!secret) return std::unexpected(std::move(secret.error()));
    // The revisions are compared after the lookup, so a sign-out that happens while the store is
    // answering still discards the result.
    if (!*secret || service.revisions(key) != revisions) continue;
    // An unreadable secret is passed over, so a damaged session item doesn't hide a good permanent
    // one.
    if (auto credential = read_credential_secret(**secret, scope)) return credential;
  }
  return std::optional<StoredCredential>{};
}

std::expected<std::optional<StoredCredential>, KeyringError> credential_for_address(
    SessionCredentials& session, std::string_view address) {
  auto key = smb_server_of_address(address);
  if (!key) return std::optional<StoredCredential>{};
  // Read before either place is searched. If a sign-out comes during the load, the entry stored
  // below carries the old revisions and the next lookup drops it.
  const CredentialRevisions revisions = session.service()->revisions(*key);
  if (auto kept = session.lookup(*key)) return kept;
  auto loaded = load_stored_credential(*session.service(), *key, revisions);
  if (loaded && *loaded) session.store(*key, **loaded, revisions);
  return loaded;
}

std::expected<void, KeyringError> save_credential(SessionCredentials& session, std::string_view address,
                                                  const StoredCredential& credential,
                                                  const CredentialRevisions& revisions) {
  auto key = smb_server_of_address(address);
  if (!key) return {};
  const auto& service = session.service();
  // The shared pointer is declared before the guard and so outlives it; the mutex can't go away
  // while it is locked.
  auto host_lock = service->host_lock(key->host);
  std::lock_guard lock(*host_lock);
  // A sign-out since the credential was proven: it is not the person's to keep any more.
  if (service->revisions(*key) != revisions) return {};
  if (auto saved = save_stored_credential(service->store().get(), *key, credential); !saved) return saved;
  // The keyring holds it now; later requests read it from there.
  session.remove_if_holds(*key, credential);
  if (!credential.remember) return {};
  // Loading tries the session scope first, so an old session item left here would hide the
  // permanent one just saved. The store can't be null at this point, because the save above fails
  // without one.
  auto removed = service->store()->delete_items(credential_attributes(*key, CredentialScope::Session));
  if (!removed) return std::unexpected(std::move(removed.error()));
  return {};
}

std::expected<bool, KeyringError> forget_stored_credential(SessionCredentials& session,
                                                           std::string_view address,
                                                           bool keep_saved) {
  // Comes before the lock and the store check: the window's entry goes and the counter rises even
  // when there is no keyring.
  forget_session_credential(session, address);
  auto key = smb_server_of_address(address);
  if (!key) return false;
  const auto& service = session.service();
  auto host_lock = service->host_lock(key->host);
  std::lock_guard lock(*host_lock);
  if (!service->store()) return false;
  return service->store()->delete_items(
      credential_attributes(*key, keep_saved ? CredentialScope::Session : CredentialScope::Any));
}

std::expected<bool, KeyringError> forget_server_sign_ins(SessionCredentials& session,
                                                         std::string_view address,
                                                         bool keep_saved) {
  auto own = forget_stored_credential(session, address, keep_saved);
  // With keep_saved the desktop's items stay, and a failure on the program's own items ends the
  // sign-out before those are touched.
  if (!own || keep_saved) return own;
  auto key = smb_server_of_address(address);
  SecretStore* store = session.service()->store().get();
  if (!key || store == nullptr) return own;
  // The desktop's items name no port for 445; an item of another port is another server's.
  SecretAttributes attributes{{"server", key->host}, {"protocol", "smb"}};
  // The filter captures the port by value and so doesn't depend on key. For port 445 it accepts an
  // item with no port or with "445"; for port 1445 only an item that says "1445".
  AcceptItem same_port = [port = std::to_string(key->port),
                          standard = key->port == 445](const SecretAttributes& item) {
    auto it = item.find("port");
    return it == item.end() ? standard : it->second == port;
  };
  auto desktop = store->delete_items(attributes, same_port);
  // The program's own items are already deleted by now, so an error here doesn't mean that nothing
  // was removed.
  if (!desktop) return std::unexpected(std::move(desktop.error()));
  return *own || *desktop;
}

}  // namespace tw
