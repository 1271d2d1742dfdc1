/*
 * Fetches the latest-release feed over HTTPS and picks from it the one installer that fits.
 * fetch_latest_release runs the network half: HttpFetcher::fetch supplies the sending,
 * follow_redirects walks from address to address, and read_feed turns the final body into JSON.
 * parse_release does no input or output; it works on such a JSON value and reports the first check
 * that fails. The endpoint, redirect targets and the chosen download address all go through
 * trusted(). Fetches share no session, and a returned body keeps its own session alive.
 */
#include "tw-core/update/release.hpp"

#include <glib.h>
#include <libsoup/soup.h>

#include "tw-core/base/gobject.hpp"

#include <algorithm>

#ifndef TW_UPDATE_ENDPOINT
// The whole group hangs on the first name: a build that defines TW_UPDATE_ENDPOINT must define the
// other six as well, or built_in() does not compile.
#define TW_UPDATE_ENDPOINT ""
#define TW_UPDATE_PROJECT_0 ""
#define TW_UPDATE_PROJECT_1 ""
#define TW_UPDATE_HOST_0 ""
#define TW_UPDATE_HOST_1 ""
#define TW_UPDATE_HOST_2 ""
#define TW_UPDATE_HOST_3 ""
#endif

namespace tw {

namespace {

using json = nlohmann::json;
using Kind = UpdateError::Kind;

// Keeps path, query and fragment percent-encoded as received, so a "%2F" in a path does not turn
// into a slash when the address is sent or written out again.
constexpr auto kUriFlags =
    static_cast<GUriFlags>(G_URI_FLAGS_ENCODED_QUERY | G_URI_FLAGS_ENCODED_PATH | G_URI_FLAGS_ENCODED_FRAGMENT);
constexpr std::size_t kFeedLimit = 2 * 1024 * 1024;
constexpr int kRedirectLimit = 10;

std::unexpected<UpdateError> refused(Kind kind) { return std::unexpected(UpdateError::of(kind)); }

// C0 controls, DEL and the C1 controls (U+0080 to U+009F, written C2 80 to C2 9F).
bool has_control(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 32 || byte == 127) return true;
    // U+0085 is C2 85 and is refused; U+00A0 is C2 A0 and passes. A C2 at the very end has no
    // second byte to look at.
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

std::expected<TrustedUrl, UpdateError> trusted(std::string text, GUri* uri, const UpdateSources& sources) {
  // Takes over the caller's reference at once, so the refusals below free it too; callers must not
  // unref the uri after this call.
  std::shared_ptr<GUri> owned(uri, g_uri_unref);
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  if (scheme == nullptr || std::string_view(scheme) != "https" || host == nullptr) return refused(Kind::UntrustedLocation);
  // Hosts are compared whole and in lower case, so entries in sources.hosts must be lower case,
  // and a subdomain of a listed host does not match.
  GLibPtr<char> lowered{g_ascii_strdown(host, -1)};
  const bool known = std::ranges::any_of(sources.hosts, [&](const std::string& h) { return h == lowered.get(); });
  const int port = g_uri_get_port(uri);
  if (!known || (port != -1 && port != 443) || g_uri_get_userinfo(uri) != nullptr) return refused(Kind::UntrustedLocation);
  return TrustedUrl{std::move(text), std::move(owned)};
}

bool falsy(const json& value) {
  if (value.is_null()) return true;
  if (value.is_boolean()) return !value.get<bool>();
  if (value.is_number_integer()) return value.get<std::int64_t>() == 0;
  if (value.is_number_float()) return value.get<double>() == 0.0;
  if (value.is_string() || value.is_array() || value.is_object()) return value.empty();
  return false;
}

// Empty text passes as well, so the caller has to check the length itself.
bool lower_hex(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Counts code points, not bytes, so the cut never splits a character. The length functions need
// valid UTF-8, so invalid text, or text with a NUL byte, gives an empty string.
std::string first_characters(const std::string& text, glong count) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return {};
  if (g_utf8_strlen(text.data(), static_cast<gssize>(text.size())) <= count) return text;
  const char* end = g_utf8_offset_to_pointer(text.data(), count);
  return std::string(text.data(), static_cast<std::size_t>(end - text.data()));
}

// Takes over the caller's references to session, message and stream, and adds its own to the
// cancellable. The session has to be held because fetch() drops its own reference before the
// caller starts reading.
class StreamBody final : public BodyReader {
 public:
  StreamBody(SoupSession* session, SoupMessage* message, GInputStream* stream, GCancellable* cancellable)
      : session_(session), message_(message), stream_(stream),
        cancellable_(cancellable != nullptr ? G_CANCELLABLE(g_object_ref(cancellable)) : nullptr) {}
  ~StreamBody() override {
    g_object_unref(stream_);
    g_object_unref(message_);
    g_object_unref(session_);
    if (cancellable_ != nullptr) g_object_unref(cancellable_);
  }
  std::expected<std::size_t, IoError> read(std::span<char> buffer) override {
    GError* error = nullptr;
    const gssize got = g_input_stream_read(stream_, buffer.data(), buffer.size(), cancellable_, &error);
    if (got < 0) {
      IoError failure = IoError::from_gerror(error);
      g_error_free(error);
      return std::unexpected(std::move(failure));
    }
    return static_cast<std::size_t>(got);
  }

 private:
  SoupSession* session_;
  SoupMessage* message_;
  GInputStream* stream_;
  GCancellable* cancellable_;
};

}  // namespace

const UpdateSources& UpdateSources::built_in() {
  static const UpdateSources sources{
      TW_UPDATE_ENDPOINT,
      {TW_UPDATE_PROJECT_0, TW_UPDATE_PROJECT_1},
      {TW_UPDATE_HOST_0, TW_UPDATE_HOST_1, TW_UPDATE_HOST_2, TW_UPDATE_HOST_3},
  };
  return sources;
}

std::expected<TrustedUrl, UpdateError> parse_trusted_url(std::string_view text, const UpdateSources& sources) {
  // Must come before the parse: c_str() ends at a NUL byte, so the parser would judge a shorter
  // address than the text that is kept.
  if (has_control(text)) return refused(Kind::UntrustedLocation);
  const std::string owned(text);
  GUri* uri = g_uri_parse(owned.c_str(), kUriFlags, nullptr);
  if (uri == nullptr) return refused(Kind::UntrustedLocation);
  return trusted(owned, uri, sources);
}

std::expected<TrustedUrl, UpdateError> resolve_redirect(const TrustedUrl& current, std::string_view location,
                                                        const UpdateSources& sources) {
  if (has_control(location)) return refused(Kind::UntrustedLocation);
  const std::string owned(location);
  GUri* uri = g_uri_parse_relative(current.uri.get(), owned.c_str(), kUriFlags, nullptr);
  if (uri == nullptr) return refused(Kind::UntrustedLocation);
  GLibPtr<char> text{g_uri_to_string(uri)};
  return trusted(text.get(), uri, sources);
}

std::expected<std::unique_ptr<BodyReader>, FetchFailure> follow_redirects(const TrustedUrl& start,
                                                                         const UpdateSources& sources,
                                                                         const SendRequest& send) {
  TrustedUrl url = start;
  for (int request = 0;; ++request) {
    auto answer = send(url);
    if (!answer) return std::unexpected(answer.error());
    const std::uint32_t status = answer->status;
    if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
      // request counts from 0, so it is 10 at the eleventh send: ten redirects are followed, and
      // an eleventh is reported as a failure with its own status, as is a redirect without a
      // Location.
      if (request == kRedirectLimit || !answer->location) {
        return std::unexpected(FetchFailure{FetchFailure::Kind::Status, status});
      }
      auto next = resolve_redirect(url, *answer->location, sources);
      if (!next) return std::unexpected(FetchFailure{FetchFailure::Kind::UntrustedRedirect, 0});
      // The next relative Location is resolved against this address, not against the start.
      url = std::move(*next);
      continue;
    }
    if (status >= 200 && status <= 299) return std::move(answer->body);
    return std::unexpected(FetchFailure{FetchFailure::Kind::Status, status});
  }
}

std::expected<std::unique_ptr<BodyReader>, FetchFailure> HttpFetcher::fetch(const TrustedUrl& url,
                                                                           GCancellable* cancellable) const {
  // Chosen once from the first address and kept for each redirect, whose address would no longer
  // equal the endpoint.
  const char* accept = url.text == sources_.endpoint ? "application/vnd.github+json" : "application/octet-stream";
  auto* session = static_cast<SoupSession*>(
      g_object_new(SOUP_TYPE_SESSION, "user-agent", user_agent_.c_str(), "timeout", 30U, nullptr));
  auto send = [&](const TrustedUrl& target) -> std::expected<HttpAnswer, FetchFailure> {
    SoupMessage* message = soup_message_new_from_uri("GET", target.uri.get());
    // Without this flag libsoup would follow redirects itself, and their targets would never reach
    // resolve_redirect.
    soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
    soup_message_headers_replace(soup_message_get_request_headers(message), "Accept", accept);
    GError* error = nullptr;
    GInputStream* stream = soup_session_send(session, message, cancellable, &error);
    if (stream == nullptr) {
      g_clear_error(&error);
      g_object_unref(message);
      // The error itself is dropped; the cancellable's state alone separates a cancel from a
      // network failure.
      const bool cancelled = cancellable != nullptr && g_cancellable_is_cancelled(cancellable);
      return std::unexpected(FetchFailure{cancelled ? FetchFailure::Kind::Cancelled : FetchFailure::Kind::Transport, 0});
    }
    HttpAnswer answer;
    answer.status = soup_message_get_status(message);
    if (SoupMessageHeaders* headers = soup_message_get_response_headers(message)) {
      if (const char* location = soup_message_headers_get_one(headers, "Location")) answer.location = location;
    }
    if (answer.status >= 200 && answer.status <= 299) {
      // The body takes over message and stream but gets a new session reference, since the session
      // is used again for later hops and released at the end of fetch().
      answer.body = std::make_unique<StreamBody>(SOUP_SESSION(g_object_ref(session)),
                                                 message, stream, cancellable);
    } else {
      g_object_unref(stream);
      g_object_unref(message);
    }
    return answer;
  };
  auto body = follow_redirects(url, sources_, send);
  g_object_unref(session);
  return body;
}

std::expected<json, UpdateError> read_feed(BodyReader& body, GCancellable* cancellable) {
  std::string bytes;
  char buffer[16384];
  // Reads up to one byte past the limit: a feed of exactly 2,097,152 bytes passes, while 2,097,153
  // stops the loop and is refused without reading the rest.
  while (bytes.size() <= kFeedLimit) {
    auto got = body.read(std::span(buffer));
    if (!got) {
      const bool cancelled = cancellable != nullptr && g_cancellable_is_cancelled(cancellable);
      return refused(cancelled ? Kind::Cancelled : Kind::Unreachable);
    }
    if (*got == 0) break;
    bytes.append(buffer, std::min(*got, kFeedLimit + 1 - bytes.size()));
  }
  if (bytes.size() > kFeedLimit) return refused(Kind::ResponseTooLarge);
  // With exceptions turned off, a parse error, which includes an empty body, comes back as a
  // discarded value.
  json value = json::parse(bytes, nullptr, false);
  if (value.is_discarded()) return refused(Kind::InvalidResponse);
  return value;
}

std::expected<json, UpdateError> fetch_latest_release(const HttpFetcher& fetcher, GCancellable* cancellable) {
  auto endpoint = parse_trusted_url(fetcher.sources().endpoint, fetcher.sources());
  // g_error ends the process, so a fetcher must be built with an endpoint that its own sources
  // accept.
  if (!endpoint) g_error("the latest-release endpoint is on a trusted host");
  auto body = fetcher.fetch(*endpoint, cancellable);
  if (!body) {
    // Each kind has to return here, because the line after the switch dereferences the body.
    switch (body.error().kind) {
      case FetchFailure::Kind::Status: return std::unexpected(UpdateError::check_refused(body.error().status));
      case FetchFailure::Kind::Transport: return refused(Kind::Unreachable);
      case FetchFailure::Kind::UntrustedRedirect: return refused(Kind::UntrustedLocation);
      case FetchFailure::Kind::Cancelled: return refused(Kind::Cancelled);
    }
  }
  return read_feed(**body, cancellable);
}

std::expected<Release, UpdateError> parse_release(const json& feed, const Version& current,
                                                  const UpdateSources& sources) {
  if (!feed.is_object()) return refused(Kind::NoStableRelease);
  for (const char* flag : {"draft", "prerelease"}) {
    // A missing flag passes, as do null, false and 0; true or 1 refuses the release.
    if (auto it = feed.find(flag); it != feed.end() && !falsy(*it)) return refused(Kind::NoStableRelease);
  }
  auto tag_it = feed.find("tag_name");
  if (tag_it == feed.end() || !tag_it->is_string()) return refused(Kind::InvalidTag);
  const std::string tag = tag_it->get<std::string>();
  if (!tag.starts_with('v')) return refused(Kind::InvalidTag);
  auto version = parse_version(std::string_view(tag).substr(1));
  if (!version) return std::unexpected(version.error());
  auto assets = feed.find("assets");
  if (assets == feed.end() || !assets->is_array()) return refused(Kind::InvalidAssetList);
  const std::string asset_name = "tidewell_" + version->text() + "_all.deb";
  const json* asset = nullptr;
  for (const json& element : *assets) {
    if (!element.is_object() || element.empty()) continue;
    auto name = element.find("name");
    if (name == element.end() || !name->is_string() || name->get<std::string>() != asset_name) continue;
    // Points into feed, which outlives it. The first match is final: a later entry of the same
    // name is not tried, even if this one fails a check below.
    asset = &element;
    break;
  }
  if (asset == nullptr) return refused(Kind::MissingInstaller);
  const std::string suffix = "/releases/download/" + tag + "/" + asset_name;
  auto url = asset->find("browser_download_url");
  if (url == asset->end() || !url->is_string()) return refused(Kind::MissingInstaller);
  const std::string* project = nullptr;
  for (const std::string& candidate : sources.projects) {
    // The address must match in full. For tag "v1.4.0" and version text "1.4.0" it has to end in
    // "/releases/download/v1.4.0/tidewell_1.4.0_all.deb" after a project address, which then also
    // forms the page address.
    if (url->get<std::string>() == candidate + suffix) {
      project = &candidate;
      break;
    }
  }
  if (project == nullptr) return refused(Kind::MissingInstaller);
  // A matching project is not enough; its host must be among sources.hosts too.
  auto download = parse_trusted_url(*project + suffix, sources);
  if (!download) return std::unexpected(download.error());
  auto digest = asset->find("digest");
  if (digest == asset->end() || !digest->is_string()) return refused(Kind::MissingDigest);
  const std::string digest_text = digest->get<std::string>();
  // 71 is 7 characters of "sha256:" plus 64 hex digits.
  if (digest_text.size() != 71 || !digest_text.starts_with("sha256:") || !lower_hex(std::string_view(digest_text).substr(7)))
    return refused(Kind::MissingDigest);
  auto size = asset->find("size");
  // The JSON parser stores whole numbers from 0 up as unsigned, so -5 and 1.0 both fail here,
  // before the range of 1 to 104,857,600 bytes is tested.
  if (size == asset->end() || !size->is_number_unsigned() || size->get<std::uint64_t>() < 1 ||
      size->get<std::uint64_t>() > kInstallerLimit)
    return refused(Kind::InvalidInstallerSize);
  Release release;
  // Notes are optional: a missing or non-string body leaves them empty.
  if (auto body = feed.find("body"); body != feed.end() && body->is_string())
    release.notes = first_characters(body->get<std::string>(), 20000);
  release.page_address = *project + "/releases/tag/" + tag;
  release.asset_name = asset_name;
  release.download = std::move(*download);
  release.digest = digest_text.substr(7);
  release.size = size->get<std::uint64_t>();
  release.version = *version;
  // An equal or older release is still a success, with newer false, so callers must look at this
  // flag.
  release.newer = *version > current;
  return release;
}

}  // namespace tw
