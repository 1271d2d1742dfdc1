// Listing a share's shadow copies from the server itself: against Samba as root on a private
// port with shadow_copy2 (checked against smbclient), a server that never answers, and the
// saved passwords the lookup may use, from a keyring in memory.
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <format>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "memory_store.hpp"
#include "samba_share.hpp"
#include "tw-core/network/shadow_copies.hpp"
#include "tw-core/network/smb2_client.hpp"
#include "tw-core/tests/support/build_root.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using Kind = ShadowCopyError::Kind;

// Checks share addresses, the choice of a saved password, reply parsing and hashing on their own,
// then runs whole SmbShadowCopies lookups against a silent server and a private Samba. A lookup
// takes its password from a CredentialService over a MemoryStore, so the network tests use
// store_with to choose what the client signs in with. The Samba tests share one server for the
// suite, so a test that changes its configuration or password has to put it back before an
// assertion can return early.
std::shared_ptr<MemoryStore> store_with(const ServerKey& server, const std::string& user, const std::string& password,
                                        CredentialScope scope = CredentialScope::Permanent) {
  auto store = std::make_shared<MemoryStore>();
  store->items.push_back({credential_attributes(server, scope),
                          credential_secret_text({user, "", password, scope == CredentialScope::Permanent}),
                          scope == CredentialScope::Session});
  return store;
}

TEST(ShareLocations, FromAddresses) {
  // Hosts come out in lower case, 445 fills in for a missing port, empty segments are dropped and
  // separators become backslashes, so 2024/a.jpg turns into 2024\a.jpg. An encoded %5C or %2F is
  // refused, as it would read as a separator once decoded; %FF is not valid UTF-8.
  const struct {
    const char* address;
    std::optional<ShareLocation> expected;
  } cases[] = {
      {"smb://nas/photos/2024/a.jpg", ShareLocation{{"nas", 445}, "photos", "2024\\a.jpg"}},
      {"smb://NAS:4450/photos/", ShareLocation{{"nas", 4450}, "photos", ""}},
      {"smb://nas//photos//a%20b", ShareLocation{{"nas", 445}, "photos", "a b"}},
      {"dav://nas/photos/a.jpg", std::nullopt},
      {"smb://nas/", std::nullopt},
      {"smb://nas/photos/a%5Cb", std::nullopt},
      {"smb://nas/photos/a%2Fb", std::nullopt},
      {"smb://nas/photos/%FF", std::nullopt},
  };
  // There is no store behind these credentials, so NotListed rather than NoSavedPassword shows
  // that the address is checked first.
  SmbShadowCopies copies(std::make_shared<CredentialService>());
  for (const auto& c : cases) {
    EXPECT_EQ(share_location(c.address), c.expected) << c.address;
    if (c.expected) continue;
    // Refused before anything is asked, naming the address.
    auto listed = copies.list(c.address, nullptr);
    ASSERT_FALSE(listed) << c.address;
    EXPECT_EQ(listed.error().kind, Kind::NotListed);
    EXPECT_EQ(listed.error().detail, std::string("not a share location: ") + c.address);
  }
}

TEST(SavedSignIns, TheSessionItemFirstThenPermanentThenTheDesktops) {
  const ServerKey nas{"nas", 445};
  const ShareLocation share{nas, "photos", ""};
  auto store = std::make_shared<MemoryStore>();
  // Items are added from the lowest rank to the highest and chosen runs after each one, so every
  // expectation shows the new item either winning or being passed over.
  auto add = [&](SecretAttributes attributes, std::string secret) {
    store->items.push_back({std::move(attributes), std::move(secret), false});
  };
  CredentialService credentials(store);
  // The revisions are read before the search starts, which is what lets saved_sign_in notice a
  // change made while it is searching.
  auto chosen = [&] { return saved_sign_in(credentials, share, credentials.revisions(nas)).value(); };

  EXPECT_EQ(chosen(), std::optional<SavedSignIn>{});
  // A desktop item keeps the user and domain in its attributes and the bare password as its
  // secret, while the items added later hold all of these in the secret text.
  add({{"protocol", "smb"}, {"server", "nas"}, {"user", "ann"}, {"domain", "CORP"}}, "desktop");
  EXPECT_EQ(chosen(), (SavedSignIn{"CORP\\ann", "desktop"}));
  add(credential_attributes(nas, CredentialScope::Permanent), "not a credential");
  EXPECT_EQ(chosen(), (SavedSignIn{"CORP\\ann", "desktop"})) << "an unreadable secret is skipped";
  add(credential_attributes(nas, CredentialScope::Permanent), credential_secret_text({"bob", "", "kept", true}));
  EXPECT_EQ(chosen(), (SavedSignIn{"bob", "kept"}));
  add(credential_attributes(nas, CredentialScope::Session), credential_secret_text({"cy", "HOME", "now", false}));
  EXPECT_EQ(chosen(), (SavedSignIn{"HOME\\cy", "now"}));

  // A sign-out while the keyring is searched: nothing proven before it is used.
  store->on_lookup_all = [&] { credentials.bump_host_revision("nas"); };
  // The hook raises the host's revision during the search, so the revisions passed in are out of
  // date and the password that was found is not returned.
  EXPECT_EQ(chosen(), std::optional<SavedSignIn>{});
  // credentials lives on the stack, so the shared pointer gets a deleter that does nothing. copies
  // is declared later and is therefore destroyed before it.
  SmbShadowCopies copies(std::shared_ptr<CredentialService>(&credentials, [](CredentialService*) {}));
  auto listed = copies.list("smb://nas/photos/a.jpg", nullptr);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().kind, Kind::NoSavedPassword);
}

TEST(SavedSignIns, WithoutAKeyringOrAPasswordNothingIsAsked) {
  // First no store at all, as on a desktop without a keyring, then a store that holds nothing;
  // both have to end the same way.
  for (auto store : {std::shared_ptr<MemoryStore>(), std::make_shared<MemoryStore>()}) {
    SmbShadowCopies copies(std::make_shared<CredentialService>(store));
    // The test starts no server at this address: the missing password has to end the lookup before
    // a connection is tried.
    auto listed = copies.list("smb://127.0.0.1:9/share/a", nullptr);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().kind, Kind::NoSavedPassword);
    EXPECT_NE(listed.error().message().find("Remember my credentials"), std::string::npos);
  }
}

// Builds a snapshot reply: three little-endian 32-bit numbers (total, returned, array size in
// bytes), then the names in UTF-16LE. The caller puts in the null after each name. One
// 24-character name with its null is 25 units, so the size is 50 and the whole reply 62 bytes.
// array_size replaces the true size, for replies that misstate it.
std::vector<std::uint8_t> reply_bytes(std::uint32_t total, std::uint32_t returned, std::u16string names,
                                      std::optional<std::uint32_t> array_size = std::nullopt) {
  std::vector<std::uint8_t> out;
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  u32(total);
  u32(returned);
  u32(array_size.value_or(static_cast<std::uint32_t>(names.size() * 2)));
  for (char16_t unit : names) {
    out.push_back(static_cast<std::uint8_t>(unit));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return out;
}

TEST(SnapshotReplies, ReadTheServersArray) {
  const std::u16string a = u"@GMT-2024.01.02-03.04.05", b = u"@GMT-2025.06.07-08.09.10";
  const std::u16string one_digit = u"@GMT-2024.1.2-03.04.05";
  // Eleven bytes is one short of the 12-byte header. A claimed size of 4000 is held to what was
  // sent. The odd row appends one byte and raises r[8], the low byte of the size, from 50 to 51;
  // the half unit is dropped and the name before it still read.
  const struct {
    const char* name;
    std::vector<std::uint8_t> reply;
    std::optional<std::vector<std::string>> names;  // none: does not parse
    // Complete compares the names read with the server's total: 3 announced and 1 read is not
    // complete, and neither is a header that announces 2 with no names.
    bool complete;
  } cases[] = {
      {"both names", reply_bytes(2, 2, a + u'\0' + b + u'\0' + u'\0'), std::vector<std::string>{"@GMT-2024.01.02-03.04.05", "@GMT-2025.06.07-08.09.10"}, true},
      {"only the header", reply_bytes(2, 0, u""), std::vector<std::string>{}, false},
      {"eleven bytes", std::vector<std::uint8_t>(11, 0), std::nullopt, false},
      {"an unpaired surrogate", reply_bytes(1, 1, std::u16string(u"@GMT-\xD800") + u'\0' + u'\0'), std::nullopt, false},
      {"an array larger than sent", reply_bytes(1, 1, a + u'\0', 4000), std::vector<std::string>{"@GMT-2024.01.02-03.04.05"}, true},
      {"an odd last byte", [&] { auto r = reply_bytes(1, 1, a + u'\0'); r.push_back('x'); r[8] += 1; return r; }(),
       {{"@GMT-2024.01.02-03.04.05"}}, true},
      {"fewer names than returned", reply_bytes(3, 3, a + u'\0'), std::vector<std::string>{"@GMT-2024.01.02-03.04.05"}, false},
  };
  for (const auto& c : cases) {
    auto parsed = parse_snapshot_reply(c.reply);
    // Asserted, so that below this line a parsed reply also has names to compare with.
    ASSERT_EQ(parsed.has_value(), c.names.has_value()) << c.name;
    if (!parsed) continue;
    EXPECT_EQ(parsed->names, *c.names) << c.name;
    EXPECT_EQ(parsed->complete(), c.complete) << c.name;
  }
  // A token twice with a one-digit name between them: the token once, the other left out.
  auto parsed = parse_snapshot_reply(reply_bytes(3, 3, a + u'\0' + one_digit + u'\0' + a + u'\0'));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(snapshot_list(parsed->names, false).names, std::vector<std::string>{"@GMT-2024.01.02-03.04.05"});
}

TEST(SnapshotReplies, TheSecondRequestFitsEveryName) {
  // A name takes 50 bytes with its null, and the 12-byte header and a closing null add 14: 2000
  // names give 2000 * 50 + 14 = 100014. Three names need 164 and are raised to the floor of 65536;
  // 30000 would need 1500014 and are cut to 1048576, as is the largest possible total.
  const struct {
    std::uint32_t total;
    std::uint32_t size;
  } cases[] = {{3, 65536}, {2000, 100014}, {30000, 1048576}, {0xFFFFFFFF, 1048576}};
  for (const auto& c : cases) EXPECT_EQ(snapshot_reply_size(c.total), c.size) << c.total;
}

std::string hex(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  // Two digits for each byte, so a leading zero survives: the byte 0x0c must give 0c for the
  // digests to compare equal.
  for (std::uint8_t byte : bytes) out += std::format("{:02x}", byte);
  return out;
}

// The client signs in with NTLMv2 of its own: the published MD4 and NTOWFv2 vectors.
TEST(NtlmHashes, MatchThePublishedVectors) {
  // The last input is 80 bytes, longer than one 64-byte MD4 block, so it also tests carrying state
  // from block to block.
  const struct {
    std::string input;
    std::string digest;
  } md4_cases[] = {
      {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
      {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
      {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
      {"message digest", "d9130a8164549fe818874806e1c7014b"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "e33b4ddc9c38f2199c3e7b164fcc0536"},
  };
  for (const auto& c : md4_cases) {
    const std::vector<std::uint8_t> bytes(c.input.begin(), c.input.end());
    EXPECT_EQ(hex(md4_digest(bytes)), c.digest) << c.input;
  }
  // The arguments are password, user, domain. NTOWFv2 upper-cases the user but not the domain, and
  // the mixed case in both names would expose a mistake in either.
  EXPECT_EQ(hex(ntowf_v2("Password", "User", "Domain")), "0cf446880e611facb7821b2f543912ed");
}

TEST(SilentServers, ALookupGivesUpAndTheNextWaitsForTheOldExchange) {
  SilentServer server;
  const ServerKey key{"127.0.0.1", server.port()};
  // The limits depend on each other. The first call gives up after 400 ms while its exchange may
  // go on for a step of 3000 ms, so the second call, which waits 200 ms for that exchange, runs
  // out at about 600 ms with it still open.
  SmbShadowCopies copies(std::make_shared<CredentialService>(store_with(key, "ann", "pw")),
                         {.earlier_exchange = std::chrono::milliseconds(200),
                          .answer = std::chrono::milliseconds(400),
                          .client_step = std::chrono::milliseconds(3000)});
  const std::string address = std::format("smb://127.0.0.1:{}/share/a.txt", server.port());
  auto first = copies.list(address, nullptr);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().detail, "the server did not answer in time");
  EXPECT_EQ(first.error().message(), "The server did not list its previous versions.");
  auto second = copies.list(address, nullptr);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().detail, "an earlier exchange with the server has not ended");

  // A cancel during that wait is a cancel.
  GCancellable* cancel = g_cancellable_new();
  std::thread canceller([cancel] {
    g_usleep(50000);
    g_cancellable_cancel(cancel);
  });
  // The cancel comes after 50 ms, ahead of the 200 ms wait for an earlier exchange and far ahead
  // of the 60 s limits, so no timeout can be what ends this call.
  SmbShadowCopies patient(std::make_shared<CredentialService>(store_with(key, "ann", "pw")),
                          {.earlier_exchange = std::chrono::milliseconds(200), .answer = std::chrono::seconds(60),
                           .client_step = std::chrono::seconds(60)});
  auto cancelled = patient.list(address, cancel);
  // Joined before the unref, because the thread uses the bare pointer, and before the assertion,
  // because returning with a joinable thread would terminate the process.
  canceller.join();
  g_object_unref(cancel);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().kind, Kind::Cancelled);
  EXPECT_EQ(cancelled.error().message(), "Operation cancelled.");
}

// The .invalid top-level domain is reserved and never resolves, so this needs no network. The
// detail has to start with the host name.
TEST(SilentServers, AHostThatDoesNotResolveIsNotListed) {
  SmbShadowCopies copies(std::make_shared<CredentialService>(store_with({"nowhere.invalid", 445}, "ann", "pw")));
  auto listed = copies.list("smb://nowhere.invalid/share/a", nullptr);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().kind, Kind::NotListed);
  EXPECT_TRUE(listed.error().detail.starts_with("nowhere.invalid: ")) << listed.error().detail;
}

// The private Samba server of samba_share.hpp, started once for the suite.
class Samba : public ::testing::Test, protected SambaShare {
 protected:
  static void SetUpTestSuite() { start(); }
  static void TearDownTestSuite() { stop(); }
  void SetUp() override {
    if (root_.empty() || !running()) TW_SKIP_UNLESS_IN_ROOT("no private Samba share (needs root, smbd and smbpasswd)");
  }

  // Each call makes a new store and credential service holding a single permanent credential for
  // the private server.
  static SmbShadowCopies copies_with(const std::string& password) {
    return SmbShadowCopies(std::make_shared<CredentialService>(store_with({"127.0.0.1", kPort}, kUser, password)));
  }
  static std::string address(std::string_view share_and_path) {
    return std::format("smb://127.0.0.1:{}/{}", kPort, share_and_path);
  }
};

TEST_F(Samba, ListsAShareItemsShadowCopiesNewestFirst) {
  auto copies = copies_with(kPassword);
  // A folder, a file and the share's root give the same list, since the snapshots here cover the
  // whole share.
  for (const char* path : {"versions/docs", "versions/docs/a.txt", "versions"}) {
    auto listed = copies.list(address(path), nullptr);
    ASSERT_TRUE(listed) << path << ": " << listed.error().detail;
    EXPECT_EQ(listed->names, (std::vector<std::string>{"@GMT-2025.06.07-08.09.10", "@GMT-2024.01.02-03.04.05",
                                                       "@GMT-2023.01.01-00.00.00"}))
        << path;
    EXPECT_FALSE(listed->incomplete);
  }
  auto listed = copies.list(address("versions/docs"), nullptr);
  ASSERT_TRUE(listed);
  // Compared as sets, because this check is about which snapshots there are; the order is checked
  // above.
  EXPECT_EQ(std::set<std::string>(listed->names.begin(), listed->names.end()), smbclient_tokens("versions", "docs"));
}

TEST_F(Samba, TwoThousandSnapshotsComeWholeFromTheSecondRequest) {
  auto listed = copies_with(kPassword).list(address("many"), nullptr);
  ASSERT_TRUE(listed) << listed.error().detail;
  // 2000 names need a reply of 100014 bytes, more than the 65536 that snapshot_reply_size starts
  // from.
  EXPECT_EQ(listed->names.size(), 2000u);
  EXPECT_FALSE(listed->incomplete);
  // 00.33.19 is 1999 seconds past midnight, the last of 2000 names one second apart counted from
  // 00.00.00.
  EXPECT_EQ(listed->names.front(), "@GMT-2020.01.01-00.33.19");
  // The tokens have fixed-width fields with the year first, so descending text order is newest
  // first.
  EXPECT_TRUE(std::ranges::is_sorted(listed->names, std::greater<>()));
}

TEST_F(Samba, AShareWithoutSnapshotsIsNotSupported) {
  auto listed = copies_with(kPassword).list(address("plain/docs"), nullptr);
  // A share without snapshots is an error of its own kind, not a successful empty list.
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().kind, Kind::NotSupported);
  EXPECT_EQ(listed.error().message(), "The server does not offer previous versions of this share.");
}

TEST_F(Samba, AMissingItemOrShareIsNotListed) {
  auto copies = copies_with(kPassword);
  // The first path fails inside a share that exists, the second at the share itself; both must
  // give NotListed and not NotSupported.
  for (const char* path : {"versions/no-such-item", "no-such-share/a"}) {
    auto listed = copies.list(address(path), nullptr);
    ASSERT_FALSE(listed) << path;
    EXPECT_EQ(listed.error().kind, Kind::NotListed) << path;
  }
}

// Shadow copies are asked only over SMB 2.1 or later: a server that speaks nothing newer refuses
// every dialect offered, with a status that says it does not support them.
TEST_F(Samba, AServerWithNothingAfterSmb202IsNotSupported) {
  const bool limited = reconfigure("server max protocol = SMB2_02\n");
  auto listed = copies_with(kPassword).list(address("versions/docs"), nullptr);
  // Put back before any assertion, since a failed ASSERT returns at once and would leave the later
  // tests with the limited server.
  ASSERT_TRUE(reconfigure(""));
  ASSERT_TRUE(limited);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().kind, Kind::NotSupported) << listed.error().detail;
}

TEST_F(Samba, ARefusedPasswordIsNotTriedAgainButANewOneIs) {
  auto credentials = std::make_shared<CredentialService>(store_with({"127.0.0.1", kPort}, kUser, "wrong"));
  // Points at the store the credential service holds, so the test can edit the saved item in
  // place. The cast holds because store_with makes a MemoryStore.
  auto* store = static_cast<MemoryStore*>(credentials->store().get());
  // All three lookups go through this one object and its credentials, so what the first refusal
  // left behind is still there for the next two.
  SmbShadowCopies copies(credentials);
  auto refused = copies.list(address("versions/docs"), nullptr);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, Kind::PasswordRefused);
  EXPECT_EQ(refused.error().message(), "The server refused the saved password, so its previous versions could not be listed.");

  // The same password again never reaches the server, though the server would now take it.
  ASSERT_TRUE(set_password("wrong"));
  auto again = copies.list(address("versions/docs"), nullptr);
  // The shared server gets its usual password back before the result is asserted, and the last
  // lookup needs it too.
  ASSERT_TRUE(set_password(kPassword));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind, Kind::PasswordRefused);

  // The item keeps its attributes and gets another password: the refusal belongs to the old
  // password, not to the server or the user.
  store->items.front().secret = credential_secret_text({kUser, "", kPassword, true});
  auto listed = copies.list(address("versions/docs"), nullptr);
  ASSERT_TRUE(listed) << listed.error().detail;
  EXPECT_EQ(listed->names.size(), 3u);
}

}  // namespace
}  // namespace tw
