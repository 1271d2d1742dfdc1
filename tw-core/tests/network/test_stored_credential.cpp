// The keyring record of an SMB sign-in: its attributes and JSON secret, which item a load
// picks, and what forgetting a server deletes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/network/credential.hpp"
#include "tw-core/tests/network/memory_store.hpp"

namespace tw {
namespace {

using Scope = CredentialScope;

TEST(StoredCredentials, AttributesAndSecretText) {
  const ServerKey key{"nas", 1445};
  EXPECT_EQ(credential_attributes(key, Scope::Permanent),
            (SecretAttributes{{"xdg:schema", "io.orvalend.SmbCredentials"},
                              {"server", "nas"},
                              {"port", "1445"},
                              {"scope", "permanent"}}));
  EXPECT_EQ(credential_attributes({"nas", 445}, Scope::Session).at("scope"), "session");
  EXPECT_FALSE(credential_attributes(key, Scope::Any).contains("scope"));
  EXPECT_EQ(credential_label(key), "Tidewell SMB: nas");

  const StoredCredential tricky{"ann", "", "a\"b\\c\nd", true};
  const std::string text = credential_secret_text(tricky);
  EXPECT_EQ(text, R"({"username":"ann","domain":"","password":"a\"b\\c\nd","remember":true})");
  EXPECT_EQ(read_credential_secret(text, Scope::Permanent), tricky);
}

TEST(StoredCredentials, ReadingSecrets) {
  const std::string padded(
      24000 - std::string_view(R"({"username":"","domain":"","password":""})").size(), 'x');
  const auto sized = [&](std::string extra) {
    return R"({"username":"","domain":"","password":")" + padded + extra + R"("})";
  };
  const struct {
    std::string text;
    Scope found_under;
    std::optional<StoredCredential> read;
  } cases[] = {
      {R"({"username":"u","domain":"d","password":"p","remember":true})", Scope::Session,
       StoredCredential{"u", "d", "p", false}},
      {R"({"username":"u","domain":"d","password":"p","remember":false})", Scope::Permanent,
       StoredCredential{"u", "d", "p", true}},
      {R"({"username":"u","domain":"d","password":"p","colour":[1,{}]})", Scope::Session,
       StoredCredential{"u", "d", "p", false}},
      {R"({"username":"u","password":"p"})", Scope::Session, std::nullopt},
      {R"({"username":"u","domain":7,"password":"p"})", Scope::Session, std::nullopt},
      {R"({"username":"u","domain":"d","password":"p","username":"v"})", Scope::Session,
       std::nullopt},
      {R"({"username":"u","domain":"d","password":"p","remember":true,"remember":false})", Scope::Session,
       StoredCredential{"u", "d", "p", false}},
      {R"(["u","d","p"])", Scope::Session, std::nullopt},
      {R"({"username":"u","domain":"d","password":"p")", Scope::Session, std::nullopt},
      {sized(""), Scope::Session, StoredCredential{"", "", padded, false}},
      {sized("x"), Scope::Session, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(read_credential_secret(c.text, c.found_under), c.read) << c.text.substr(0, 80);
  // Characters, not bytes: 24,000 two-byte characters are within the bound.
  std::string wide;
  for (int i = 0; i < 24000 - 41; ++i) wide += "é";
  EXPECT_TRUE(read_credential_secret(R"({"username":"","domain":"","password":")" + wide + R"("})",
                                     Scope::Session));
}

class KeyringRecords : public ::testing::Test {
 protected:
  std::shared_ptr<MemoryStore> store_ = std::make_shared<MemoryStore>();
  std::shared_ptr<CredentialService> service_ = std::make_shared<CredentialService>(store_);
  const ServerKey nas_{"nas", 445};
};

TEST_F(KeyringRecords, SavedItemsAndWhichOneALoadPicks) {
  ASSERT_TRUE(save_stored_credential(store_.get(), nas_, {"perm", "", "p1", true}));
  ASSERT_TRUE(save_stored_credential(store_.get(), nas_, {"temp", "", "p2", false}));
  ASSERT_TRUE(save_stored_credential(store_.get(), nas_, {"temp2", "", "p3", false}));  // replaces
  ASSERT_EQ(store_->items.size(), 2u);
  EXPECT_FALSE(store_->items[0].session_collection);
  EXPECT_TRUE(store_->items[1].session_collection);
  EXPECT_EQ(store_->labels.back(), "Tidewell SMB: nas");

  const auto loaded = load_stored_credential(*service_, nas_, service_->revisions(nas_));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, (StoredCredential{"temp2", "", "p3", false}));  // the session item first

  store_->items.pop_back();
  EXPECT_EQ(load_stored_credential(*service_, nas_, service_->revisions(nas_)).value(),
            (StoredCredential{"perm", "", "p1", true}));
  EXPECT_EQ(load_stored_credential(*service_, {"nas", 1445}, {}).value(), std::nullopt);
}

TEST_F(KeyringRecords, ADamagedSessionItemFallsBackToThePermanentOne) {
  ASSERT_TRUE(save_stored_credential(store_.get(), nas_, {"perm", "", "p1", true}));
  store_->items.push_back({credential_attributes(nas_, Scope::Session), "not json", true});
  EXPECT_EQ(load_stored_credential(*service_, nas_, {}).value(),
            (StoredCredential{"perm", "", "p1", true}));
  EXPECT_EQ(store_->items.size(), 2u);  // neither shown nor deleted
}

TEST_F(KeyringRecords, AnItemFoundAfterASignOutIsIgnored) {
  ASSERT_TRUE(save_stored_credential(store_.get(), nas_, {"perm", "", "p1", true}));
  const CredentialRevisions before = service_->revisions(nas_);
  store_->on_lookup = [&] { service_->bump_host_revision("nas"); };
  EXPECT_EQ(load_stored_credential(*service_, nas_, before).value(), std::nullopt);
}

TEST(StoredCredentialsWithoutKeyring, SavingIsUnavailableAndLoadingFindsNothing) {
  CredentialService service;
  const ServerKey nas{"nas", 445};
  EXPECT_EQ(save_stored_credential(nullptr, nas, {"u", "", "p", true}).error().kind,
            KeyringError::Kind::Unavailable);
  EXPECT_EQ(load_stored_credential(service, nas, {}).value(), std::nullopt);
  SessionCredentials session(std::make_shared<CredentialService>());
  EXPECT_EQ(forget_server_sign_ins(session, "smb://nas/share", false).value(), false);
}

TEST_F(KeyringRecords, ForgettingAServer) {
  const auto desktop_item = [](const char* server, std::optional<const char*> port) {
    SecretAttributes attributes{{"server", server}, {"protocol", "smb"}, {"user", "ann"}};
    if (port) attributes.emplace("port", *port);
    return MemoryStore::Item{attributes, "pw", false};
  };
  const auto fill = [&] {
    store_->items.clear();
    for (const ServerKey& key : {ServerKey{"nas", 445}, ServerKey{"nas", 1445}}) {
      ASSERT_TRUE(save_stored_credential(store_.get(), key, {"u", "", "p", true}));
      ASSERT_TRUE(save_stored_credential(store_.get(), key, {"u", "", "p", false}));
    }
    store_->items.push_back(desktop_item("nas", std::nullopt));
    store_->items.push_back(desktop_item("nas", "445"));
    store_->items.push_back(desktop_item("nas", "1445"));
    store_->items.push_back(desktop_item("files", std::nullopt));
  };
  const auto left = [&] {
    std::vector<std::string> out;
    for (const auto& item : store_->items) {
      const auto& a = item.attributes;
      std::string port = a.contains("port") ? a.at("port") : "-";
      out.push_back(a.at("server") + ":" + port + ":" +
                    (a.contains("scope") ? a.at("scope") : a.at("protocol")));
    }
    return out;
  };
  using Names = std::vector<std::string>;
  const struct {
    const char* address;
    bool keep_saved;
    Names left;
  } cases[] = {
      {"smb://Nas/share", false,
       Names{"nas:1445:permanent", "nas:1445:session", "nas:1445:smb", "files:-:smb"}},
      {"smb://nas:1445/share", false,
       Names{"nas:445:permanent", "nas:445:session", "nas:-:smb", "nas:445:smb", "files:-:smb"}},
      {"smb://nas/share", true,
       Names{"nas:445:permanent", "nas:1445:permanent", "nas:1445:session", "nas:-:smb",
             "nas:445:smb", "nas:1445:smb", "files:-:smb"}},
  };
  for (const auto& c : cases) {
    fill();
    SessionCredentials session(service_);
    const ServerKey key = *smb_server_of_address(c.address);
    session.store(key, {"u", "", "p", true}, service_->revisions(key));
    EXPECT_EQ(forget_server_sign_ins(session, c.address, c.keep_saved).value(), true) << c.address;
    EXPECT_EQ(left(), c.left) << c.address;
    EXPECT_EQ(session.lookup(key), std::nullopt) << c.address;
  }
  fill();
  SessionCredentials session(service_);
  EXPECT_EQ(forget_server_sign_ins(session, "smb://other/share", false).value(), false);
  EXPECT_EQ(forget_server_sign_ins(session, "sftp://nas/share", false).value(), false);
  EXPECT_EQ(store_->items.size(), 8u);
}

TEST_F(KeyringRecords, AMountTakesTheWindowsCredentialElseTheSavedOne) {
  SessionCredentials window(service_);
  EXPECT_EQ(credential_for_address(window, "sftp://nas/share").value(), std::nullopt);
  EXPECT_EQ(credential_for_address(window, "smb://nas/share").value(), std::nullopt);

  ASSERT_TRUE(save_stored_credential(store_.get(), nas_, {"saved", "", "p1", true}));
  EXPECT_EQ(credential_for_address(window, "smb://NAS/share").value(),
            (StoredCredential{"saved", "", "p1", true}));
  // Found once, kept by the window: the keyring is not read again.
  store_->items.clear();
  EXPECT_EQ(window.lookup(nas_), (StoredCredential{"saved", "", "p1", true}));
  EXPECT_EQ(credential_for_address(window, "smb://nas/other").value(),
            (StoredCredential{"saved", "", "p1", true}));
  EXPECT_EQ(credential_for_address(window, "smb://nas:1445/share").value(), std::nullopt);
}

TEST_F(KeyringRecords, SavingATypedCredentialThatWorked) {
  SessionCredentials window(service_);
  const StoredCredential typed{"ann", "CORP", "pw", false};
  window.store(nas_, typed, service_->revisions(nas_));
  ASSERT_TRUE(save_credential(window, "smb://nas/share", typed, service_->revisions(nas_)));
  ASSERT_EQ(store_->items.size(), 1u);
  EXPECT_EQ(store_->items[0].attributes.at("scope"), "session");
  EXPECT_TRUE(store_->items[0].session_collection);
  EXPECT_EQ(window.lookup(nas_), std::nullopt);  // read from the keyring from now on

  // Remembered: the permanent item, and the session one goes.
  const StoredCredential remembered{"ann", "CORP", "pw2", true};
  window.store(nas_, {"other", "", "x", true}, service_->revisions(nas_));
  ASSERT_TRUE(save_credential(window, "smb://nas/share", remembered, service_->revisions(nas_)));
  ASSERT_EQ(store_->items.size(), 1u);
  EXPECT_EQ(store_->items[0].attributes.at("scope"), "permanent");
  EXPECT_EQ(window.lookup(nas_), (StoredCredential{"other", "", "x", true}));  // not the one saved

  // Signed out of since it was proven: nothing is saved.
  store_->items.clear();
  const CredentialRevisions proven = service_->revisions(nas_);
  service_->bump_host_revision("nas");
  ASSERT_TRUE(save_credential(window, "smb://nas/share", remembered, proven));
  EXPECT_TRUE(store_->items.empty());
  EXPECT_TRUE(save_credential(window, "sftp://nas/share", remembered, {}));
}

TEST(StoredCredentialsWithoutKeyring, SavingATypedCredentialIsUnavailable) {
  SessionCredentials window(std::make_shared<CredentialService>());
  const StoredCredential typed{"ann", "", "pw", true};
  window.store({"nas", 445}, typed, {});
  EXPECT_EQ(save_credential(window, "smb://nas/share", typed, {}).error().kind, KeyringError::Kind::Unavailable);
  EXPECT_EQ(window.lookup({"nas", 445}), typed);  // still works in this window
}

}  // namespace
}  // namespace tw
