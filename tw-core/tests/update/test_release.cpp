/*
 * Follows an update check from an address to a chosen installer without using the network. An
 * accepted address is where redirects start, following them yields a body reader, a body is read
 * into JSON under a size limit, and the JSON is turned into a release or an error kind. All but
 * the last test judge addresses by kSources, so the example hosts there decide what passes. A
 * lambda plays the transport and TextBody plays the answer's body, which lets a test count
 * requests and fix every byte.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tw-core/update/release.hpp"

namespace tw {
namespace {

using K = UpdateError::Kind;
using json = nlohmann::json;

// The last list holds the accepted hosts. It names two that occur in neither the endpoint nor the
// projects, because a download may be redirected to them. Both projects may supply the installer,
// and good_feed uses the second.
const UpdateSources kSources{
    "https://api.example.org/repos/owner/tidewell/releases/latest",
    {"https://code.example.org/owner/tidewell", "https://code.example.org/former/tidewell"},
    {"code.example.org", "api.example.org", "assets.example.net", "objects.example.net"},
};

TEST(ReleaseFeed, OnlyTrustedHttpsAddressesPass) {
  // The host has to match as a whole, ignoring case: evilcode.example.org ends with an accepted
  // host and code.example.org.evil.net begins with one, and both fail. Port 443 may be written
  // out, but another port or a user name is refused. The bytes c2 85 are the control character
  // U+0085 in UTF-8.
  const std::pair<std::string_view, bool> cases[] = {
      {"https://code.example.org/owner/tidewell", true},
      {"https://code.example.org:443/a?b=%2F#c", true},
      {"HTTPS://CODE.Example.ORG/a", true},
      {"http://code.example.org/a", false},
      {"https://code.example.org:8443/a", false},
      {"https://user@code.example.org/a", false},
      {"https://evilcode.example.org/a", false},
      {"https://code.example.org.evil.net/a", false},
      {"https://code.example.org/a\tb", false},
      {"https://code.example.org/a\xc2\x85", false},
      {"not an address", false},
  };
  for (const auto& [text, ok] : cases) {
    auto url = parse_trusted_url(text, kSources);
    EXPECT_EQ(url.has_value(), ok) << text;
    if (url) {
      EXPECT_EQ(url->text, text);
    }
    if (!url) {
      EXPECT_EQ(url.error().kind, K::UntrustedLocation);
    }
  }
}

TEST(ReleaseFeed, RedirectsResolveAgainstTheCurrentAddress) {
  auto current = parse_trusted_url("https://code.example.org/owner/tidewell/releases/download/v2.1.4/t.deb", kSources);
  ASSERT_TRUE(current.has_value());
  // A location with only a path keeps the scheme and host of the current address and replaces its
  // whole path. A full address has to meet the same conditions as a first one; nullopt marks a
  // refusal.
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"https://objects.example.net/x?sig=a%2Fb", "https://objects.example.net/x?sig=a%2Fb"},
      {"/other/path", "https://code.example.org/other/path"},
      {"https://ASSETS.example.net:443/y", "https://ASSETS.example.net:443/y"},
      {"http://objects.example.net/x", std::nullopt},
      {"https://objects.example.net:8443/x", std::nullopt},
      {"https://objects.example.net.evil/x", std::nullopt},
      {"https://u:p@objects.example.net/x", std::nullopt},
  };
  for (const auto& [location, target] : cases) {
    auto next = resolve_redirect(*current, location, kSources);
    // Stops here on a mismatch, so that next and target are known to be both present when they are
    // compared below.
    ASSERT_EQ(next.has_value(), target.has_value()) << location;
    if (next) {
      EXPECT_EQ(next->text, *target);
    }
  }
}

class TextBody final : public BodyReader {
 public:
  explicit TextBody(std::string text) : text_(std::move(text)) {}
  std::expected<std::size_t, IoError> read(std::span<char> buffer) override {
    // Since n is capped by what is left, at_ never passes the end and the subtraction cannot wrap.
    // With "ok" and a buffer of 8 the first read gives 2 and the next gives 0, which is how the
    // end shows.
    const std::size_t n = std::min(buffer.size(), text_.size() - at_);
    std::memcpy(buffer.data(), text_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  std::string text_;
  std::size_t at_ = 0;
};

TEST(ReleaseFeed, RedirectsAreFollowedTenTimesAndOnlyToTrustedPlaces) {
  auto start = parse_trusted_url("https://api.example.org/r", kSources);
  ASSERT_TRUE(start.has_value());
  struct Case {
    const char* name;
    // How many answers redirect before final_status is given.
    int redirects;
    std::uint32_t redirect_status;
    std::optional<std::string> location;
    std::uint32_t final_status;
    // Without a value, a body is expected.
    std::optional<FetchFailure> failure;
  };
  // Ten redirects make eleven requests, the last answered with 200. With eleven, the eleventh
  // answer is itself a redirect; it is not followed and its status 307 becomes the failure. A
  // refused target is reported with its own kind and status 0.
  const Case cases[] = {
      {"ten redirects", 10, 302, "https://assets.example.net/r", 200, std::nullopt},
      {"eleven redirects", 11, 307, "https://assets.example.net/r", 200, FetchFailure{FetchFailure::Kind::Status, 307}},
      {"no location", 1, 301, std::nullopt, 200, FetchFailure{FetchFailure::Kind::Status, 301}},
      {"untrusted target", 1, 308, "https://elsewhere.example.com/r", 200,
       FetchFailure{FetchFailure::Kind::UntrustedRedirect, 0}},
      {"refused", 0, 0, std::nullopt, 403, FetchFailure{FetchFailure::Kind::Status, 403}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int sent = 0;
    std::vector<std::string> asked;
    auto body = follow_redirects(*start, kSources, [&](const TrustedUrl& url) -> std::expected<HttpAnswer, FetchFailure> {
      asked.push_back(url.text);
      HttpAnswer answer;
      // Compares the count before this request: with one redirect, the first call redirects and
      // the second gets the final answer.
      if (sent++ < c.redirects) {
        answer.status = c.redirect_status;
        answer.location = c.location;
      } else {
        answer.status = c.final_status;
        // The 403 answer carries a body too, so it is the status that causes the refusal.
        answer.body = std::make_unique<TextBody>("ok");
      }
      return answer;
    });
    if (c.failure) {
      ASSERT_FALSE(body.has_value());
      EXPECT_EQ(body.error(), *c.failure);
    } else {
      ASSERT_TRUE(body.has_value());
      EXPECT_EQ(asked.back(), "https://assets.example.net/r");
    }
  }
}

TEST(ReleaseFeed, FeedBodyIsBoundedAndMustBeJson) {
  // Exactly 2 MiB: 2097150 letters and two quotes make 2097152 bytes. The space added in the next
  // case leaves the JSON valid, so only the size can refuse it.
  const std::string limit_sized = "\"" + std::string(2 * 1024 * 1024 - 2, 'x') + "\"";
  const std::pair<std::string, std::optional<K>> cases[] = {
      {" {\"a\":1} \n", std::nullopt},
      {limit_sized, std::nullopt},
      {limit_sized + " ", K::ResponseTooLarge},
      {"{\"a\":1} x", K::InvalidResponse},
      {"", K::InvalidResponse},
  };
  for (const auto& [text, error] : cases) {
    TextBody body(text);
    auto feed = read_feed(body, nullptr);
    // Shows the length on failure, as the text itself may be 2 MiB long.
    EXPECT_EQ(feed.has_value(), !error.has_value()) << text.size();
    if (!feed && error) {
      EXPECT_EQ(feed.error().kind, *error);
    }
  }
}

// Parsed anew for each call, so a case can change its copy freely. The two odd entries in front
// must be passed over, and they put the installer at index 2, where the refusal cases look for it.
// The number 0 counts as not a prerelease, and 104857600 is 100 * 1024 * 1024, the largest size
// accepted.
json good_feed() {
  return json::parse(R"({
    "tag_name": "v2.1.4", "draft": false, "prerelease": 0, "body": "Fixes",
    "assets": [
      "not an object", {},
      {"name": "tidewell_2.1.4_all.deb",
       "browser_download_url": "https://code.example.org/former/tidewell/releases/download/v2.1.4/tidewell_2.1.4_all.deb",
       "digest": "sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
       "size": 104857600}
    ]})");
}

TEST(ReleaseFeed, TheStableReleaseAndItsInstallerAreChosen) {
  auto release = parse_release(good_feed(), Version{2, 1, 3}, kSources);
  ASSERT_TRUE(release.has_value()) << release.error().debug_text();
  EXPECT_EQ(release->version, (Version{2, 1, 4}));
  EXPECT_TRUE(release->newer);
  // The page belongs to the project the installer came from, here the second in kSources.
  EXPECT_EQ(release->page_address, "https://code.example.org/former/tidewell/releases/tag/v2.1.4");
  EXPECT_EQ(release->download.text,
            "https://code.example.org/former/tidewell/releases/download/v2.1.4/tidewell_2.1.4_all.deb");
  EXPECT_EQ(release->digest, "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
  EXPECT_EQ(release->size, 104857600U);
  EXPECT_EQ(release->notes, "Fixes");
  // A release equal to the running version is still read in full; it is just not newer.
  EXPECT_FALSE(parse_release(good_feed(), Version{2, 1, 4}, kSources)->newer);

  json long_notes = good_feed();
  long_notes["body"] = std::string(25000, 'n');
  EXPECT_EQ(parse_release(long_notes, Version{2, 1, 3}, kSources)->notes.size(), 20000U);
}

TEST(ReleaseFeed, ReleasesWithoutAVerifiableInstallerAreRefused) {
  struct Case {
    const char* name;
    // Edits a fresh good feed, so the error can be traced to this change.
    std::function<void(json&)> change;
    K error;
  };
  const std::string asset_path = "/assets/2";
  // The order of the checks shows in the errors: an empty object has no assets either, yet its tag
  // is reported. "v2.1" gets past the tag check and fails as a version. The number 1e3 is whole,
  // but the JSON library reads it as floating point, and it is refused like 1.5.
  const Case cases[] = {
      {"array", [](json& f) { f = json::array(); }, K::NoStableRelease},
      {"empty object", [](json& f) { f = json::object(); }, K::InvalidTag},
      {"prerelease text", [](json& f) { f["prerelease"] = "no"; }, K::NoStableRelease},
      {"draft", [](json& f) { f["draft"] = true; }, K::NoStableRelease},
      {"tag without v", [](json& f) { f["tag_name"] = "2.1.4"; }, K::InvalidTag},
      {"two-part tag", [](json& f) { f["tag_name"] = "v2.1"; }, K::UnsupportedVersion},
      {"assets object", [](json& f) { f["assets"] = json::object(); }, K::InvalidAssetList},
      {"no installer", [](json& f) { f["assets"][2]["name"] = "tidewell_2.1.3_all.deb"; }, K::MissingInstaller},
      {"third project, later good asset",
       [](json& f) {
         // Copied before the address is changed, so the entry appended at the end is still good.
         // It does not rescue the release: the first asset with the installer's name decides.
         json good = f["assets"][2];
         f["assets"][2]["browser_download_url"] =
             "https://code.example.org/third/tidewell/releases/download/v2.1.4/tidewell_2.1.4_all.deb";
         f["assets"].push_back(good);
       },
       K::MissingInstaller},
      {"digest prefix in capitals",
       [](json& f) {
         f["assets"][2]["digest"] = "SHA256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
       },
       K::MissingDigest},
      {"upper-case digits",
       [](json& f) {
         // Only the first six letters are capitals, which is enough to refuse the digest.
         f["assets"][2]["digest"] = "sha256:0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef";
       },
       K::MissingDigest},
      {"size 0", [](json& f) { f["assets"][2]["size"] = 0; }, K::InvalidInstallerSize},
      {"size -5", [](json& f) { f["assets"][2]["size"] = -5; }, K::InvalidInstallerSize},
      {"size 1.5", [](json& f) { f["assets"][2]["size"] = 1.5; }, K::InvalidInstallerSize},
      {"size 1e3", [](json& f) { f["assets"][2]["size"] = json::parse("1e3"); }, K::InvalidInstallerSize},
      {"size over 100 MiB", [](json& f) { f["assets"][2]["size"] = 104857601; }, K::InvalidInstallerSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json feed = good_feed();
    c.change(feed);
    auto release = parse_release(feed, Version{2, 1, 3}, kSources);
    ASSERT_FALSE(release.has_value());
    EXPECT_EQ(release.error().kind, c.error) << release.error().debug_text();
  }
}

TEST(ReleaseFeed, BuiltInSourcesAreTrusted) {
  const UpdateSources& sources = UpdateSources::built_in();
  // The built-in endpoint and projects must pass the built-in host list, or an update check would
  // refuse its own addresses.
  EXPECT_TRUE(parse_trusted_url(sources.endpoint, sources).has_value());
  for (const std::string& project : sources.projects) EXPECT_TRUE(parse_trusted_url(project, sources).has_value());
}

}  // namespace
}  // namespace tw
