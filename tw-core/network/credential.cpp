#include "tw-core/network/credential.hpp"

namespace tw {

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

void CredentialService::bump_host_revision(std::string_view host) {
  std::lock_guard lock(revisions_mutex_);
  auto it = by_host_.find(host);
  if (it == by_host_.end()) it = by_host_.emplace(std::string(host), 0).first;
  ++it->second;
}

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
  if (it->second.revisions != current) {
    entries_.erase(it);
    return std::nullopt;
  }
  return it->second.credential;
}

void SessionCredentials::store(const ServerKey& key, StoredCredential credential,
                               CredentialRevisions revisions) {
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(key, Entry{std::move(credential), revisions});
}

void SessionCredentials::remove(const ServerKey& key) {
  std::lock_guard lock(mutex_);
  entries_.erase(key);
}

void SessionCredentials::remove_host(std::string_view host) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const auto& entry) { return entry.first.host == host; });
}

void SessionCredentials::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace tw
