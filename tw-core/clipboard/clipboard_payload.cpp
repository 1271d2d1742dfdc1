#include "tw-core/clipboard/clipboard_payload.hpp"

#include <gio/gio.h>
#include <openssl/evp.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "tw-core/clipboard/lines.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/item.hpp"
#include "tw-core/location/typed/typed.hpp"

namespace tw {
namespace {

const char* mode_word(ClipboardMode mode) { return mode == ClipboardMode::Move ? "move" : "copy"; }

bool has_unofferable_character(std::string_view line) {
  const char* p = line.data();
  const char* end = p + line.size();
  if (!g_utf8_validate_len(p, line.size(), nullptr)) return true;
  while (p < end) {
    const gunichar c = g_utf8_get_char(p);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) return true;
    p = g_utf8_next_char(p);
  }
  return false;
}

bool is_unreserved_path_byte(unsigned char c) {
  return g_ascii_isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
}

std::size_t utf8_length(std::string_view text) {
  return static_cast<std::size_t>(g_utf8_strlen(text.data(), static_cast<gssize>(text.size())));
}

std::optional<ClipboardMode> json_mode(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  const auto& word = value.get_ref<const std::string&>();
  if (word == "copy") return ClipboardMode::Copy;
  if (word == "move") return ClipboardMode::Move;
  return std::nullopt;
}

// Another program's list holds absolute addresses only: the location normaliser would read a bare
// word as a name in the home folder, and a paste would then copy whatever is there.
bool all_absolute(std::span<const std::string> addresses) {
  return std::ranges::all_of(addresses, [](const std::string& a) { return address_scheme(a).has_value(); });
}

std::optional<ClipboardPayload> parse_own(std::string_view text) {
  bool repeated = false;
  std::unordered_set<std::string> top_keys;
  // The library keeps the last of two equal keys; a repeated key refuses the data instead.
  auto watch = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    if (event == nlohmann::json::parse_event_t::key && depth == 1 &&
        !top_keys.insert(parsed.get<std::string>()).second)
      repeated = true;
    return true;
  };
  const nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), watch, false);
  if (doc.is_discarded() || repeated) return std::nullopt;
  const nlohmann::json* mode = nullptr;
  const nlohmann::json* uris = nullptr;
  const nlohmann::json* token = nullptr;
  if (doc.is_object()) {
    if (!doc.contains("mode") || !doc.contains("uris")) return std::nullopt;
    mode = &doc["mode"];
    uris = &doc["uris"];
    if (doc.contains("token")) token = &doc["token"];
  } else if (doc.is_array() && (doc.size() == 2 || doc.size() == 3)) {
    mode = &doc[0];
    uris = &doc[1];
    if (doc.size() == 3) token = &doc[2];
  } else {
    return std::nullopt;
  }
  const auto parsed_mode = json_mode(*mode);
  if (!parsed_mode || !uris->is_array()) return std::nullopt;
  std::vector<std::string> addresses;
  addresses.reserve(uris->size());
  for (const auto& uri : *uris) {
    if (!uri.is_string()) return std::nullopt;
    addresses.push_back(uri.get<std::string>());
  }
  if (!all_absolute(addresses)) return std::nullopt;
  std::string kept;
  if (token != nullptr && token->is_string() && utf8_length(token->get_ref<const std::string&>()) <= 80)
    kept = token->get<std::string>();
  else
    kept = random_clipboard_token();
  auto payload = ClipboardPayload::create(*parsed_mode, addresses, std::move(kept));
  if (!payload) return std::nullopt;
  return std::move(*payload);
}

bool marks_cut(std::optional<std::string_view> marker) {
  if (!marker || marker->empty() || marker->size() > 16 || marker->front() != '1') return false;
  return std::all_of(marker->begin() + 1, marker->end(), [](char c) { return c == '\0'; });
}

}  // namespace

std::string ClipboardError::message() const {
  switch (kind) {
    case Kind::CountOutOfRange: return translate("Select between 1 and 100,000 items.");
    case Kind::TooLarge: return translate("This file selection is too large to copy or cut.");
    case Kind::Refused: break;
  }
  return refusal;
}

std::string random_clipboard_token() {
  gchar* uuid = g_uuid_string_random();
  std::string token;
  token.reserve(32);
  for (const char* p = uuid; *p != '\0'; ++p)
    if (*p != '-') token.push_back(*p);
  g_free(uuid);
  return token;
}

std::expected<ClipboardPayload, ClipboardError> ClipboardPayload::create(ClipboardMode mode,
                                                                         std::span<const std::string> addresses,
                                                                         std::string token) {
  // Counted before duplicates go: a selection of 100,001 names is refused as it stands.
  if (addresses.empty() || addresses.size() > kClipboardItemLimit)
    return std::unexpected(ClipboardError{ClipboardError::Kind::CountOutOfRange, {}});
  ClipboardPayload payload;
  payload.mode = mode;
  payload.token = std::move(token);
  payload.uris.reserve(addresses.size());
  std::unordered_set<std::string> seen;
  seen.reserve(addresses.size());
  for (const std::string& address : addresses) {
    auto normal = operable_location_error(address);
    if (!normal) return std::unexpected(ClipboardError{ClipboardError::Kind::Refused, std::move(normal.error())});
    if (seen.insert(*normal).second) payload.uris.push_back(std::move(*normal));
  }
  return payload;
}

std::expected<ClipboardPayload, ClipboardError> ClipboardPayload::build(ClipboardMode mode,
                                                                        std::span<const std::string> addresses,
                                                                        const Environment& env) {
  auto payload = create(mode, addresses, random_clipboard_token());
  if (!payload) return payload;
  const auto plain = plain_text_listing(payload->uris, env);
  if ((plain && plain->size() > kClipboardSizeLimit) || payload->to_json().size() > kClipboardSizeLimit)
    return std::unexpected(ClipboardError{ClipboardError::Kind::TooLarge, {}});
  return payload;
}

std::string ClipboardPayload::to_json() const {
  nlohmann::ordered_json doc;
  doc["mode"] = mode_word(mode);
  doc["uris"] = uris;
  doc["token"] = token;
  return doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool ClipboardPayload::remove_moved(std::string_view moved_token, std::span<const std::string> moved) {
  if (mode != ClipboardMode::Move || token != moved_token) return false;
  const std::unordered_set<std::string_view> gone(moved.begin(), moved.end());
  const std::size_t before = uris.size();
  std::erase_if(uris, [&](const std::string& uri) { return gone.contains(uri); });
  return uris.size() != before;
}

std::string gnome_copied_files_text(ClipboardMode mode, std::span<const std::string> uris) {
  std::string text = mode == ClipboardMode::Move ? "cut" : "copy";
  for (const std::string& uri : uris) {
    text += '\n';
    text += uri;
  }
  return text;
}

std::string uri_list_text(std::span<const std::string> uris) {
  std::string text;
  for (const std::string& uri : uris) {
    text += uri;
    text += "\r\n";
  }
  return text;
}

std::optional<std::string> plain_text_listing(std::span<const std::string> uris, const Environment& env) {
  std::string text;
  for (const std::string& uri : uris) {
    const std::string line = location_title(env, strip_uri_credentials(uri));
    if (has_unofferable_character(line)) return std::nullopt;
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

std::string local_uri_for_clipboard(const std::string& address, LocalUriCache& cache) {
  if (!is_smb_location(address)) return address;
  const auto parent = parent_location(address);
  if (!parent) return address;
  auto found = cache.find(*parent);
  if (found == cache.end()) found = cache.emplace(*parent, local_or_fuse_path(*parent)).first;
  if (!found->second) return address;
  std::string_view last = address;
  while (last.ends_with('/')) last.remove_suffix(1);
  last = last.substr(last.rfind('/') + 1);
  char* name = g_uri_unescape_string(std::string(last).c_str(), nullptr);
  if (name == nullptr) return address;
  std::string path = *found->second;
  if (!path.ends_with('/')) path += '/';
  path += name;
  g_free(name);
  std::string out = "file://";
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_unreserved_path_byte(c)) {
      out.push_back(ch);
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

ClipboardOffer::ClipboardOffer(ClipboardPayload payload, const Environment& env, bool include_plain_text,
                               bool own_format_only, LocalUriCache cache)
    : payload_(std::move(payload)) {
  mimes_.emplace_back(kOwnClipboardMime);
  if (!own_format_only) {
    mimes_.emplace_back(kGnomeCopiedFilesMime);
    bool differs = false;
    std::vector<std::string> local;
    local.reserve(payload_.uris.size());
    std::size_t local_size = 0;
    for (const std::string& uri : payload_.uris) {
      local.push_back(local_uri_for_clipboard(uri, cache));
      differs = differs || local.back() != uri;
      local_size += local.back().size() + 2;
    }
    mimes_.emplace_back(kUriListMime);
    // Programs that know SMB addresses read the KDE list; the rest get paths they can open.
    if (differs && local_size <= kClipboardSizeLimit) {
      local_uris_ = std::move(local);
      mimes_.emplace_back(kKdeUriListMime);
    }
  }
  if (include_plain_text) {
    plain_ = plain_text_listing(payload_.uris, env);
    if (plain_ && plain_->size() > kClipboardSizeLimit) plain_.reset();
    if (plain_) mimes_.emplace_back(kPlainTextMime);
  }
  if (!own_format_only) mimes_.emplace_back(kKdeCutSelectionMime);
}

bool ClipboardOffer::offers(std::string_view mime) const { return std::ranges::find(mimes_, mime) != mimes_.end(); }

const std::string* ClipboardOffer::made(std::string_view mime) const {
  const auto found = made_.find(std::string(mime));
  return found != made_.end() ? &found->second : nullptr;
}

std::string ClipboardOffer::make(std::string_view mime) const {
  if (mime == kOwnClipboardMime) return payload_.to_json();
  if (mime == kGnomeCopiedFilesMime) return gnome_copied_files_text(payload_.mode, payload_.uris);
  if (mime == kUriListMime) return uri_list_text(local_uris_.empty() ? payload_.uris : local_uris_);
  if (mime == kKdeUriListMime) return uri_list_text(payload_.uris);
  // The listing was needed to know whether it can be offered at all.
  if (mime == kPlainTextMime) return plain_.value_or(std::string());
  return payload_.mode == ClipboardMode::Move ? "1" : "0";
}

const std::string* ClipboardOffer::keep(std::string_view mime, std::string bytes) {
  return &made_.try_emplace(std::string(mime), std::move(bytes)).first->second;
}

const std::string* ClipboardOffer::bytes(std::string_view mime) {
  if (!offers(mime)) return nullptr;
  if (const std::string* done = made(mime)) return done;
  return keep(mime, make(mime));
}

namespace {

std::vector<ClipboardFlavourData> every_format(ClipboardOffer offer) {
  std::vector<ClipboardFlavourData> out;
  for (const std::string& mime : offer.mimes()) out.push_back({*offer.bytes(mime), mime});
  return out;
}

}  // namespace

std::vector<ClipboardFlavourData> clipboard_offer(const ClipboardPayload& payload, const Environment& env,
                                                  bool include_plain_text, bool own_format_only) {
  return every_format(ClipboardOffer(payload, env, include_plain_text, own_format_only));
}

std::vector<ClipboardFlavourData> clipboard_flavours(const ClipboardPayload& payload, const Environment& env,
                                                     LocalUriCache& cache) {
  return every_format(ClipboardOffer(payload, env, true, false, cache));
}

const char* clipboard_flavour_mime(ClipboardFlavour flavour) {
  switch (flavour) {
    case ClipboardFlavour::Own: return kOwnClipboardMime;
    case ClipboardFlavour::GnomeCopiedFiles: return kGnomeCopiedFilesMime;
    case ClipboardFlavour::UriList: break;
  }
  return kUriListMime;
}

std::string external_clipboard_token(std::string_view mime, std::string_view data, bool cut) {
  // libcrypto's digest: a paste of a hundred thousand addresses hashes megabytes.
  EVP_MD_CTX* sum = EVP_MD_CTX_new();
  static constexpr unsigned char kZero = 0;
  const std::string_view word = cut ? "move" : "copy";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  const bool done = sum != nullptr && EVP_DigestInit_ex(sum, EVP_sha256(), nullptr) == 1 &&
                    EVP_DigestUpdate(sum, mime.data(), mime.size()) == 1 && EVP_DigestUpdate(sum, &kZero, 1) == 1 &&
                    EVP_DigestUpdate(sum, data.data(), data.size()) == 1 && EVP_DigestUpdate(sum, &kZero, 1) == 1 &&
                    EVP_DigestUpdate(sum, word.data(), word.size()) == 1 && EVP_DigestFinal_ex(sum, digest, &size) == 1;
  EVP_MD_CTX_free(sum);
  // Without a digest the data still gets a token of its own, never one it shares with other data.
  if (!done) return "external-" + random_clipboard_token();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token = "external-";
  for (unsigned int i = 0; i < size; ++i) {
    token.push_back(kHex[digest[i] >> 4]);
    token.push_back(kHex[digest[i] & 15]);
  }
  return token;
}

std::optional<ClipboardPayload> parse_clipboard_flavour(ClipboardFlavour flavour, std::string_view data,
                                                        std::optional<std::string_view> cut_marker) {
  if (data.empty() || data.size() > kClipboardSizeLimit) return std::nullopt;
  std::string_view text = data;
  while (text.ends_with('\0')) text.remove_suffix(1);
  if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) return std::nullopt;
  if (flavour == ClipboardFlavour::Own) return parse_own(text);

  ClipboardMode mode = ClipboardMode::Copy;
  std::vector<std::string> addresses;
  const std::vector<std::string_view> lines = split_clipboard_lines(text);
  if (flavour == ClipboardFlavour::GnomeCopiedFiles) {
    if (lines.empty()) return std::nullopt;
    if (lines.front() == "cut") mode = ClipboardMode::Move;
    else if (lines.front() != "copy") return std::nullopt;
    addresses.assign(lines.begin() + 1, lines.end());
  } else {
    for (std::string_view line : lines)
      if (!line.empty() && !line.starts_with('#')) addresses.emplace_back(line);
    if (marks_cut(cut_marker)) mode = ClipboardMode::Move;
  }
  if (!all_absolute(addresses)) return std::nullopt;
  auto payload = ClipboardPayload::create(
      mode, addresses, external_clipboard_token(clipboard_flavour_mime(flavour), data, mode == ClipboardMode::Move));
  if (!payload) return std::nullopt;
  return std::move(*payload);
}

}  // namespace tw
