// The record of copied or cut items on the desktop clipboard and every byte format it is offered
// in or read back from. Pure values and texts: no widgets, no file work. The only outside call is
// the local-path lookup of a share folder, kept to one per parent by the cache.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tw-core/location/titles.hpp"

namespace tw {

enum class ClipboardMode : std::uint8_t { Copy = 0, Move = 1 };

inline constexpr std::size_t kClipboardItemLimit = 100'000;
// Bound on every text offered or read: keeps the desktop clipboard and the parser in proportion.
inline constexpr std::size_t kClipboardSizeLimit = 33'554'432;

inline constexpr const char* kOwnClipboardMime = "application/x-orvalend-files";
inline constexpr const char* kGnomeCopiedFilesMime = "x-special/gnome-copied-files";
inline constexpr const char* kUriListMime = "text/uri-list";
inline constexpr const char* kKdeUriListMime = "application/x-kde4-urilist";
inline constexpr const char* kPlainTextMime = "text/plain;charset=utf-8";
inline constexpr const char* kKdeCutSelectionMime = "application/x-kde-cutselection";

struct ClipboardError {
  enum class Kind : std::uint8_t { CountOutOfRange, TooLarge, Refused };
  Kind kind = Kind::Refused;
  std::string refusal;  // the address refusal's own text, for Refused

  // The translated text the window shows.
  [[nodiscard]] std::string message() const;
};

// Parent folder address to its local path (none when it has none); one cache per offer or paste.
using LocalUriCache = std::unordered_map<std::string, std::optional<std::string>>;

struct ClipboardPayload {
  std::vector<std::string> uris;
  std::string token;
  ClipboardMode mode = ClipboardMode::Copy;

  // A payload of this process with a fresh random token; also checks the sizes of its texts.
  static std::expected<ClipboardPayload, ClipboardError> build(ClipboardMode mode,
                                                               std::span<const std::string> addresses,
                                                               const Environment& env);
  // Counts, normalises and removes duplicates (the first occurrence keeps its place).
  static std::expected<ClipboardPayload, ClipboardError> create(ClipboardMode mode,
                                                                std::span<const std::string> addresses,
                                                                std::string token);

  [[nodiscard]] std::string to_json() const;

  // Drops the addresses a paste of this cut moved; false, and nothing changed, for a copy or
  // another cut's token.
  bool remove_moved(std::string_view moved_token, std::span<const std::string> moved);

  friend bool operator==(const ClipboardPayload&, const ClipboardPayload&) = default;
};

// 32 lower-case hexadecimal digits of a random UUID.
[[nodiscard]] std::string random_clipboard_token();

[[nodiscard]] std::string gnome_copied_files_text(ClipboardMode mode, std::span<const std::string> uris);
[[nodiscard]] std::string uri_list_text(std::span<const std::string> uris);
// The shown forms one a line, without credentials; none when a line holds a control character
// or a line or paragraph separator.
[[nodiscard]] std::optional<std::string> plain_text_listing(std::span<const std::string> uris,
                                                            const Environment& env);

// For an SMB item whose parent folder has a local path (a GVfs FUSE mount), the file:// form of
// that path and the item's name; every other address unchanged.
[[nodiscard]] std::string local_uri_for_clipboard(const std::string& address, LocalUriCache& cache);

struct ClipboardFlavourData {
  std::string bytes;
  std::string mime;

  friend bool operator==(const ClipboardFlavourData&, const ClipboardFlavourData&) = default;
};
// The formats of one claim. Which formats are offered is settled at once (the desktop asks for
// the list when the clipboard is taken); the bytes of each are made when a reader first asks for
// them, so a copy costs only what other programs actually read.
class ClipboardOffer {
 public:
  ClipboardOffer(ClipboardPayload payload, const Environment& env, bool include_plain_text, bool own_format_only,
                 LocalUriCache cache = {});

  // In offering order.
  [[nodiscard]] const std::vector<std::string>& mimes() const { return mimes_; }
  // The bytes of an offered format (made on first ask and kept); null for any other.
  [[nodiscard]] const std::string* bytes(std::string_view mime);
  // The parts of bytes() for a caller that makes a large format on another thread: whether it
  // is offered, the one made already, making it (reads only what construction settled, so
  // any thread may call it while the offer lives), and keeping it.
  [[nodiscard]] bool offers(std::string_view mime) const;
  [[nodiscard]] const std::string* made(std::string_view mime) const;
  [[nodiscard]] std::string make(std::string_view mime) const;
  const std::string* keep(std::string_view mime, std::string bytes);
  [[nodiscard]] const ClipboardPayload& payload() const { return payload_; }

 private:
  ClipboardPayload payload_;
  std::vector<std::string> mimes_;
  std::vector<std::string> local_uris_;  // empty unless some address has a local form
  std::optional<std::string> plain_;
  std::unordered_map<std::string, std::string> made_;
};

// Every format of the offer, made at once (for checks and for callers that need them all).
[[nodiscard]] std::vector<ClipboardFlavourData> clipboard_flavours(const ClipboardPayload& payload,
                                                                   const Environment& env,
                                                                   LocalUriCache& cache);
// The same with plain text only when asked for and, with own_format_only, the own format (and
// that plain text) alone.
[[nodiscard]] std::vector<ClipboardFlavourData> clipboard_offer(const ClipboardPayload& payload,
                                                                const Environment& env,
                                                                bool include_plain_text,
                                                                bool own_format_only);

enum class ClipboardFlavour : std::uint8_t { Own, GnomeCopiedFiles, UriList };
// The formats a paste tries, in order.
inline constexpr ClipboardFlavour kClipboardFlavours[] = {ClipboardFlavour::Own, ClipboardFlavour::GnomeCopiedFiles,
                                                          ClipboardFlavour::UriList};
[[nodiscard]] const char* clipboard_flavour_mime(ClipboardFlavour flavour);

// None for every bad input; the reason is never reported. Safe on any thread.
[[nodiscard]] std::optional<ClipboardPayload> parse_clipboard_flavour(
    ClipboardFlavour flavour, std::string_view data, std::optional<std::string_view> cut_marker = std::nullopt);

// "external-" and the SHA-256 of the MIME name, the data and the mode: the same foreign content
// always gets the same token.
[[nodiscard]] std::string external_clipboard_token(std::string_view mime, std::string_view data, bool cut);

}  // namespace tw
