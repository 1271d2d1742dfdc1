// Server keys of addresses, and the per-window credentials that a sign-out makes stale.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "tw-core/network/credential.hpp"

namespace tw {
namespace {

TEST(ServerKeys, FromAddresses) {
  const struct {
    const char* address;
    std::optional<ServerKey> key;
  } cases[] = {
      {"smb://NAS/share", ServerKey{"nas", 445}},
      {"smb://nas:445/share", ServerKey{"nas", 445}},
      {"smb://nas:0/share", ServerKey{"nas", 445}},
      {"smb://nas:1445/share", ServerKey{"nas", 1445}},
      {"smb://nas:65536/share", std::nullopt},
      {"smb://[FE80::1]:1445/share", ServerKey{"fe80::1", 1445}},
      // The normaliser refuses sign-ins and zones in an address, so these name no server.
      {"smb://user:secret@Nas/share", std::nullopt},
      {"smb://[FE80::1%25Eth0]/share", std::nullopt},
      {"sftp://nas/home", std::nullopt},
      {"dav://nas/share", std::nullopt},
      {"smb:///share", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(smb_server_of_address(c.address), c.key) << c.address;
  const std::pair<const char*, const char*> hosts[] = {
      {"sftp://Me@Host.Example:22/x", "host.example"},
      {"smb://user:p@ss@NAS/share", "nas"},
      {"smb://[FE80::1%25Eth0]/share", "fe80::1%25Eth0"},
      {"dav://ÄBC/x", "äbc"},
  };
  for (auto [address, host] : hosts) EXPECT_EQ(address_host(address).value_or("<none>"), host);
  EXPECT_EQ(address_host("file:///tmp"), std::nullopt);
}

class Sessions : public ::testing::Test {
 protected:
  std::shared_ptr<CredentialService> service_ = std::make_shared<CredentialService>();
  const ServerKey nas_{"nas", 445};
  const ServerKey nas_other_port_{"nas", 1445};
  const StoredCredential alice_{"alice", "WORK", "pw", false};
};

TEST_F(Sessions, AStaleEntryIsDroppedInEveryWindow) {
  SessionCredentials first(service_);
  SessionCredentials second(service_);
  first.store(nas_, alice_, service_->revisions(nas_));
  second.store(nas_other_port_, alice_, service_->revisions(nas_other_port_));
  EXPECT_EQ(first.lookup(nas_), alice_);

  service_->bump_host_revision("nas");  // a sign-out of the host, from any window
  EXPECT_EQ(first.lookup(nas_), std::nullopt);
  EXPECT_EQ(second.lookup(nas_other_port_), std::nullopt);
  // Dropped, not hidden: storing again under the new counters works.
  first.store(nas_, alice_, service_->revisions(nas_));
  EXPECT_EQ(first.lookup(nas_), alice_);
}

TEST_F(Sessions, ForgettingOneServerLeavesItsOtherPorts) {
  SessionCredentials window(service_);
  window.store(nas_, alice_, service_->revisions(nas_));
  window.store(nas_other_port_, alice_, service_->revisions(nas_other_port_));
  service_->bump_server_revision(nas_);
  EXPECT_EQ(window.lookup(nas_), std::nullopt);
  EXPECT_EQ(window.lookup(nas_other_port_), alice_);
}

// Revisions read before a sign-out and stored after it leave an entry nobody can use.
TEST_F(Sessions, ASignOutBetweenReadingAndStoringWins) {
  SessionCredentials window(service_);
  const CredentialRevisions before = service_->revisions(nas_);
  service_->bump_host_revision("nas");
  window.store(nas_, alice_, before);
  EXPECT_EQ(window.lookup(nas_), std::nullopt);
}

TEST_F(Sessions, RemovingAndClearing) {
  SessionCredentials window(service_);
  const ServerKey other{"files", 445};
  for (const auto& key : {nas_, nas_other_port_, other})
    window.store(key, alice_, service_->revisions(key));
  window.remove_host("nas");
  EXPECT_EQ(window.lookup(nas_), std::nullopt);
  EXPECT_EQ(window.lookup(nas_other_port_), std::nullopt);
  EXPECT_EQ(window.lookup(other), alice_);
  window.clear();
  EXPECT_EQ(window.lookup(other), std::nullopt);
  EXPECT_EQ(service_->host_lock("nas"), service_->host_lock("nas"));
  EXPECT_NE(service_->host_lock("nas"), service_->host_lock("files"));
}

}  // namespace
}  // namespace tw
