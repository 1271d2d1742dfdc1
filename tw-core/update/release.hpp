// The release feed: which addresses the self-update may talk to, the HTTPS fetch that follows
// redirects itself (only to trusted places), and choosing the stable release with its Debian
// installer from the feed.
#pragma once

#include <gio/gio.h>

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tw-core/system_error/io_error.hpp"
#include "tw-core/update/update_error.hpp"
#include "tw-core/update/version.hpp"

typedef struct _GUri GUri;

namespace tw {

// Where releases come from; built in from the build's options, tests make their own.
struct UpdateSources {
  std::string endpoint;                 // the latest-release address
  std::array<std::string, 2> projects;  // current and former project address, no trailing "/"
  std::array<std::string, 4> hosts;     // the only hosts ever talked to

  [[nodiscard]] static const UpdateSources& built_in();
};

// An address that passed the trust rule; its text is kept as given.
struct TrustedUrl {
  std::string text;
  std::shared_ptr<GUri> uri;
};

[[nodiscard]] std::expected<TrustedUrl, UpdateError> parse_trusted_url(std::string_view text,
                                                                       const UpdateSources& sources);
[[nodiscard]] std::expected<TrustedUrl, UpdateError> resolve_redirect(const TrustedUrl& current,
                                                                      std::string_view location,
                                                                      const UpdateSources& sources);

struct FetchFailure {
  enum class Kind : std::uint8_t { Status, Transport, UntrustedRedirect, Cancelled } kind;
  std::uint32_t status = 0;
  friend bool operator==(const FetchFailure&, const FetchFailure&) = default;
};

// A blocking byte source: the count read into the buffer, 0 at the end.
class BodyReader {
 public:
  virtual ~BodyReader() = default;
  [[nodiscard]] virtual std::expected<std::size_t, IoError> read(std::span<char> buffer) = 0;
};

// One request's answer: its status, its "Location" header and, for a success, its body.
struct HttpAnswer {
  std::uint32_t status = 0;
  std::optional<std::string> location;
  std::unique_ptr<BodyReader> body;
};
using SendRequest = std::function<std::expected<HttpAnswer, FetchFailure>(const TrustedUrl&)>;

// Sends, following at most 10 redirects, each to a trusted place; a success gives the body.
[[nodiscard]] std::expected<std::unique_ptr<BodyReader>, FetchFailure> follow_redirects(const TrustedUrl& start,
                                                                                       const UpdateSources& sources,
                                                                                       const SendRequest& send);

// HTTPS over libsoup, one session per fetch, never following redirects by itself.
class HttpFetcher {
 public:
  HttpFetcher(std::string user_agent, UpdateSources sources)
      : user_agent_(std::move(user_agent)), sources_(std::move(sources)) {}
  [[nodiscard]] std::expected<std::unique_ptr<BodyReader>, FetchFailure> fetch(const TrustedUrl& url,
                                                                               GCancellable* cancellable) const;
  [[nodiscard]] const UpdateSources& sources() const { return sources_; }

 private:
  std::string user_agent_;
  UpdateSources sources_;
};

// The feed body as one JSON value, read to at most 2 MiB.
[[nodiscard]] std::expected<nlohmann::json, UpdateError> read_feed(BodyReader& body, GCancellable* cancellable);
[[nodiscard]] std::expected<nlohmann::json, UpdateError> fetch_latest_release(const HttpFetcher& fetcher,
                                                                              GCancellable* cancellable);

// The largest installer the self-update downloads or takes over.
inline constexpr std::uint64_t kInstallerLimit = 100 * 1024 * 1024;

struct Release {
  std::string notes;         // at most 20,000 characters
  std::string page_address;  // project + "/releases/tag/" + tag
  std::string asset_name;    // tidewell_VERSION_all.deb
  TrustedUrl download;
  std::string digest;  // 64 lowercase hex digits
  std::uint64_t size = 0;
  Version version;
  bool newer = false;
};

[[nodiscard]] std::expected<Release, UpdateError> parse_release(const nlohmann::json& feed, const Version& current,
                                                                const UpdateSources& sources);

}  // namespace tw
