/*
 * Turns a list of addresses into a clipboard payload, writes it in the formats other programs
 * read, and parses such bytes back. Both create and the parsers go through collect_payload, so the
 * count limit, normalisation and duplicate removal hold in either direction. ClipboardOffer
 * settles its formats in the constructor, then makes the bytes of each on demand and keeps them in
 * made_. Reading starts at parse_clipboard_flavour, which bounds and validates the data before
 * parse_own or the line splitter sees it. The token ties a paste to its cut: remove_moved drops
 * nothing unless it matches.
 */
#include "tw-core/clipboard/clipboard_payload.hpp"

#include <gio/gio.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "tw-core/base/json_text.hpp"
#include "tw-core/clipboard/lines.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/item.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/typed/typed.hpp"

namespace tw {
namespace {

const char* mode_word(ClipboardMode mode) { return mode == ClipboardMode::Move ? "move" : "copy"; }

// Validation must come first: the loop decodes with g_utf8_get_char, whose result is undefined on
// malformed text and which knows nothing of the end of the line.
bool has_unofferable_character(std::string_view line) {
  const char* p = line.data();
  const char* end = p + line.size();
  if (!g_utf8_validate_len(p, line.size(), nullptr)) return true;
  while (p < end) {
    // Most lines are ASCII paths: only the rest is decoded.
    const auto byte = static_cast<unsigned char>(*p);
    if (byte < 0x80) {
      if (byte < 0x20 || byte == 0x7F) return true;
      ++p;
      continue;
    }
    const gunichar c = g_utf8_get_char(p);
    // Smaller values took the one-byte path, so the first test catches just U+0080 to U+009F, the
    // C1 control characters. U+00A0, the no-break space, passes.
    if (c <= 0x9F || c == 0x2028 || c == 0x2029) return true;
    p = g_utf8_next_char(p);
  }
  return false;
}

// Bytes a JSON string holds as they are: printable ASCII but the quote and the backslash.
// One JSON string as the library writes it; text that is not valid UTF-8 goes through the
// library itself, which replaces the bad bytes.
void append_json_string(std::string& out, const std::string& text) {
  // g_utf8_validate_len also fails on a NUL byte, so a text holding one is left to the library
  // too, which writes it as an escape.
  if (g_utf8_validate_len(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    append_json_text(out, text);
    return;
  }
  out.append(nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// Whether the text names a scheme, as address_scheme reads it, without making the lower-cased copy.
bool has_scheme(std::string_view text) {
  const std::size_t colon = text.find(':');
  return colon != std::string_view::npos && is_valid_scheme(text.substr(0, colon));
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

// The addresses kept so far, by index, in one open-addressed table: a node set costs an
// allocation and a cache miss for each of a hundred thousand inserts.
class KeptAddresses {
 public:
  explicit KeptAddresses(std::size_t count) {
    // A power of two lets mask_ stand in for a division. Twice the count keeps at least half the
    // slots empty, so the probing in insert ends as long as no more than count entries are added.
    // For 100,000 addresses this gives 262,144 slots.
    std::size_t size = 16;
    while (size < count * 2) size <<= 1;
    slots_.assign(size, 0);
    mask_ = size - 1;
  }

  // Whether kept[index] is new; it is remembered when it is.
  bool insert(const std::vector<std::string>& kept, std::size_t index) {
    const std::string_view text = kept[index];
    const std::size_t hash = std::hash<std::string_view>{}(text);
    // The low bits of the hash choose the slot and the high half becomes the tag, so a differing
    // tag settles a mismatch without touching the string.
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const std::uint64_t slot = slots_[i];
      if (slot == 0) {
        // The low half stores index + 1 so that zero can mean an empty slot: index 0 with tag 0 is
        // stored as 1. The table holds positions, not text, so a recorded entry must keep its
        // place in the vector.
        slots_[i] = (std::uint64_t{tag} << 32) | (index + 1);
        return true;
      }
      if (static_cast<std::uint32_t>(slot >> 32) == tag && kept[(slot & 0xFFFF'FFFFu) - 1] == text) return false;
    }
  }

 private:
  std::vector<std::uint64_t> slots_;
  std::size_t mask_ = 0;
};

// Counts, normalises and drops repeats (the first keeps its place). A list the caller gives away
// has its local addresses that are already normal moved in rather than copied.
template <typename Address>
std::expected<ClipboardPayload, ClipboardError> collect_payload(ClipboardMode mode, std::span<Address> addresses,
                                                                std::string token) {
  // Counted before duplicates go: a selection of 100,001 names is refused as it stands.
  if (addresses.empty() || addresses.size() > kClipboardItemLimit)
    return std::unexpected(ClipboardError{ClipboardError::Kind::CountOutOfRange, {}});
  ClipboardPayload payload;
  payload.mode = mode;
  payload.token = std::move(token);
  payload.uris.reserve(addresses.size());
  KeptAddresses seen(addresses.size());
  for (Address& address : addresses) {
    bool moved = false;
    // create passes a const span, so its addresses go through the normaliser and stay intact. The
    // parsers pass vectors of their own, whose strings may be left in a moved-from state.
    if constexpr (!std::is_const_v<Address>) {
      if (is_normal_file_address(address)) {
        payload.uris.push_back(std::move(address));
        moved = true;
      }
    }
    if (!moved) {
      // Holds the normalised address on success and the refusal's text on failure. One refused
      // address refuses the whole payload, so a partial list is not returned.
      auto normal = operable_location_error(address);
      if (!normal) return std::unexpected(ClipboardError{ClipboardError::Kind::Refused, std::move(normal.error())});
      payload.uris.push_back(std::move(*normal));
    }
    // The address is appended first because the table compares by position in payload.uris. A
    // repeat is the last element, so removing it leaves the recorded positions valid: for a, b, a
    // the third is matched with index 0 and popped, and the next address takes index 2 again.
    if (!seen.insert(payload.uris, payload.uris.size() - 1)) payload.uris.pop_back();
  }
  return payload;
}

// Another program's list holds absolute addresses only: the location normaliser would read a bare
// word as a name in the home folder, and a paste would then copy whatever is there.
bool all_absolute(std::span<const std::string> addresses) {
  return std::ranges::all_of(addresses, [](const std::string& a) { return has_scheme(a); });
}

// The text exactly as to_json writes it, no string holding an escape: read straight, without
// the library's tree. Anything else (white space, an escape, another key order, the array
// form) gives none and goes to the full reader, which reads such a text the same way.
struct PlainOwnText {
  ClipboardMode mode = ClipboardMode::Copy;
  std::vector<std::string> uris;
  std::string_view token;
};

std::optional<PlainOwnText> read_plain_own_text(std::string_view text) {
  const auto take = [&](std::string_view word) {
    if (!text.starts_with(word)) return false;
    text.remove_prefix(word.size());
    return true;
  };
  // Returns a view of what lies between the quotes and moves past the closing one. A backslash
  // gives up because the view would differ from the decoded string, and a raw control byte because
  // JSON forbids it there.
  const auto string = [&]() -> std::optional<std::string_view> {
    if (!take("\"")) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c == '"') {
        const std::string_view inside = text.substr(0, i);
        text.remove_prefix(i + 1);
        return inside;
      }
      if (c == '\\' || c < 0x20) return std::nullopt;
    }
    return std::nullopt;
  };
  PlainOwnText out;
  if (take(R"({"mode":"move",)")) out.mode = ClipboardMode::Move;
  else if (!take(R"({"mode":"copy",)")) return std::nullopt;
  if (!take(R"("uris":[)")) return std::nullopt;
  if (!take("]")) {
    do {
      const auto uri = string();
      if (!uri) return std::nullopt;
      out.uris.emplace_back(*uri);
    } while (take(","));
    if (!take("]")) return std::nullopt;
  }
  if (!take(R"(,"token":)")) return std::nullopt;
  const auto token = string();
  if (!token || text != "}") return std::nullopt;
  // This view points into the caller's data and must be copied while that data lives; the
  // addresses were copied above.
  out.token = *token;
  return out;
}

std::optional<ClipboardPayload> parse_own(std::string_view text) {
  if (auto plain = read_plain_own_text(text)) {
    // A refusal here is final and does not fall back to the full reader, which applies the same
    // test.
    if (!all_absolute(plain->uris)) return std::nullopt;
    std::string kept = utf8_length(plain->token) <= 80 ? std::string(plain->token) : random_clipboard_token();
    auto payload = collect_payload(plain->mode, std::span<std::string>(plain->uris), std::move(kept));
    if (!payload) return std::nullopt;
    return std::move(*payload);
  }
  bool repeated = false;
  std::unordered_set<std::string> top_keys;
  // The library keeps the last of two equal keys; a repeated key refuses the data instead.
  auto watch = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    // Top-level keys arrive at depth 1, so a key repeated inside a nested object does not count.
    // Returning true keeps every value: the callback only observes.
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
  // The token does not decide whether the data is accepted. One that is absent, not a string or
  // over 80 characters is replaced by a random one, and the addresses are still used.
  std::string kept;
  if (token != nullptr && token->is_string() && utf8_length(token->get_ref<const std::string&>()) <= 80)
    kept = token->get<std::string>();
  else
    kept = random_clipboard_token();
  auto payload = collect_payload(*parsed_mode, std::span<std::string>(addresses), std::move(kept));
  if (!payload) return std::nullopt;
  return std::move(*payload);
}

// Accepts "1" alone or followed by NUL bytes, up to 16 bytes in all. "0", "10" and an absent or
// empty marker do not mark a cut.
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
  return collect_payload(mode, addresses, std::move(token));
}

std::expected<ClipboardPayload, ClipboardError> ClipboardPayload::build(ClipboardMode mode,
                                                                        std::span<const std::string> addresses,
                                                                        const Environment& env) {
  auto payload = create(mode, addresses, random_clipboard_token());
  if (!payload) return payload;
  // A text that cannot be listed is no error, since the offer then leaves the plain format out,
  // but a listing over the limit refuses the copy. Both sizes are measured on the normalised
  // addresses, after duplicates are gone.
  const auto plain = plain_text_listing(payload->uris, env);
  if ((plain && plain->size() > kClipboardSizeLimit) || payload->to_json().size() > kClipboardSizeLimit)
    return std::unexpected(ClipboardError{ClipboardError::Kind::TooLarge, {}});
  return payload;
}

std::string ClipboardPayload::to_json() const {
  // Written by hand in the library's compact form: a document of a hundred thousand addresses
  // would otherwise be copied into the library's tree only to be printed.
  std::size_t size = 48 + token.size();
  // Two quotes and a comma for each address; the 48 covers the fixed parts, which take 36
  // characters. Escapes can make the text longer, and the string then grows.
  for (const std::string& uri : uris) size += uri.size() + 3;
  std::string out;
  out.reserve(size);
  // read_plain_own_text matches these literals byte for byte, so a change of key order or spacing
  // here would send the text through the slower full reader.
  out.append(R"({"mode":")").append(mode_word(mode)).append(R"(","uris":[)");
  for (std::size_t i = 0; i < uris.size(); ++i) {
    if (i > 0) out.push_back(',');
    append_json_string(out, uris[i]);
  }
  out.append(R"(],"token":)");
  append_json_string(out, token);
  out.push_back('}');
  return out;
}

bool ClipboardPayload::remove_moved(std::string_view moved_token, std::span<const std::string> moved) {
  if (mode != ClipboardMode::Move || token != moved_token) return false;
  // The set views the strings of moved, which outlive this call. Matching is by exact text, so
  // moved must use the form stored in uris; an address spelt differently stays in the list.
  const std::unordered_set<std::string_view> gone(moved.begin(), moved.end());
  const std::size_t before = uris.size();
  std::erase_if(uris, [&](const std::string& uri) { return gone.contains(uri); });
  return uris.size() != before;
}

std::string gnome_copied_files_text(ClipboardMode mode, std::span<const std::string> uris) {
  std::size_t size = 4;
  for (const std::string& uri : uris) size += uri.size() + 1;
  std::string text;
  text.reserve(size);
  text = mode == ClipboardMode::Move ? "cut" : "copy";
  for (const std::string& uri : uris) {
    text += '\n';
    text += uri;
  }
  return text;
}

std::string uri_list_text(std::span<const std::string> uris) {
  std::size_t size = 0;
  for (const std::string& uri : uris) size += uri.size() + 2;
  std::string text;
  text.reserve(size);
  for (const std::string& uri : uris) {
    text += uri;
    text += "\r\n";
  }
  return text;
}

std::optional<std::string> plain_text_listing(std::span<const std::string> uris, const Environment& env) {
  std::string text;
  for (const std::string& uri : uris) {
    // An address without an "@" holds no credentials to strip.
    const std::string line = uri.find('@') == std::string::npos ? location_title(env, uri)
                                                                 : location_title(env, strip_uri_credentials(uri));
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
  // An empty optional is cached as well, so a share folder without a local path is looked up once
  // rather than again for each of its items.
  auto found = cache.find(*parent);
  if (found == cache.end()) found = cache.emplace(*parent, local_or_fuse_path(*parent)).first;
  if (!found->second) return address;
  // With the parent mapped to /mnt/share, an item ending in "my%20doc/" loses the slash, is
  // decoded to "my doc", joined to the path and encoded again as /mnt/share/my%20doc. Without the
  // decoding, the percent sign would itself be encoded, giving my%2520doc.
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
      // Each byte is encoded by itself, high half first: é is C3 A9 in UTF-8 and becomes %C3%A9.
      // The unsigned copy is needed because a negative char would give an index outside kHex.
      static constexpr char kHex[] = "0123456789ABCDEF";
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// Fills mimes_, local_uris_ and plain_ once. make() reads them without a lock, possibly on another
// thread, so they must not change after construction.
ClipboardOffer::ClipboardOffer(ClipboardPayload payload, const Environment& env, bool include_plain_text,
                               bool own_format_only, LocalUriCache cache)
    : payload_(std::move(payload)) {
  mimes_.emplace_back(kOwnClipboardMime);
  if (!own_format_only) {
    mimes_.emplace_back(kGnomeCopiedFilesMime);
    // The local forms are copied out only from the first one that differs: most copies hold no
    // share item and keep their addresses alone.
    bool differs = false;
    std::vector<std::string> local;
    std::size_t local_size = 0;
    for (std::size_t i = 0; i < payload_.uris.size(); ++i) {
      const std::string& uri = payload_.uris[i];
      std::optional<std::string> form;
      if (is_smb_location(uri))
        if (std::string other = local_uri_for_clipboard(uri, cache); other != uri) form = std::move(other);
      if (form && !differs) {
        differs = true;
        local.reserve(payload_.uris.size());
        // Copies the i addresses before the first difference, none of which had another form, so
        // local keeps the order and positions of payload_.uris.
        local.assign(payload_.uris.begin(), payload_.uris.begin() + static_cast<std::ptrdiff_t>(i));
      }
      // Adds up what uri_list_text would produce, with two bytes of CRLF for each address, even
      // before the lists differ. Past the limit the local list is dropped, and text/uri-list
      // serves the payload's own addresses.
      local_size += (form ? form->size() : uri.size()) + 2;
      if (differs) local.push_back(form ? std::move(*form) : uri);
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
    // Reset rather than left set, so that plain_ holds a value exactly when the format is offered.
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

// Does not test whether the format is offered; bytes() does so first. The final return is meant
// for the cut marker, but it also answers a name not recognised above.
std::string ClipboardOffer::make(std::string_view mime) const {
  if (mime == kOwnClipboardMime) return payload_.to_json();
  if (mime == kGnomeCopiedFilesMime) return gnome_copied_files_text(payload_.mode, payload_.uris);
  // When local_uris_ is filled, the KDE type carries the SMB addresses, so this one can carry the
  // local forms.
  if (mime == kUriListMime) return uri_list_text(local_uris_.empty() ? payload_.uris : local_uris_);
  if (mime == kKdeUriListMime) return uri_list_text(payload_.uris);
  // The listing was needed to know whether it can be offered at all.
  if (mime == kPlainTextMime) return plain_.value_or(std::string());
  return payload_.mode == ClipboardMode::Move ? "1" : "0";
}

const std::string* ClipboardOffer::keep(std::string_view mime, std::string bytes) {
  // If the format was kept already, the earlier bytes stay and the new ones are dropped, so
  // pointers handed out before remain valid. Later inserts do not move map elements either.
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
  // A NUL between the parts fixes their boundaries; without it "ab" then "c" would hash the same
  // as "a" then "bc".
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
  // SHA-256 gives 32 bytes, so the token has 9 + 64 = 73 characters. That is within the 80
  // parse_own accepts, so a payload written out and read back keeps its token.
  for (unsigned int i = 0; i < size; ++i) {
    token.push_back(kHex[digest[i] >> 4]);
    token.push_back(kHex[digest[i] & 15]);
  }
  return token;
}

std::optional<ClipboardPayload> parse_clipboard_flavour(ClipboardFlavour flavour, std::string_view data,
                                                        std::optional<std::string_view> cut_marker) {
  if (data.empty() || data.size() > kClipboardSizeLimit) return std::nullopt;
  // Trailing NULs come off before validation because g_utf8_validate_len fails on any NUL. One in
  // the middle still refuses the data.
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
    // Blank lines and lines starting with # are not addresses in text/uri-list. The list itself
    // cannot say whether it was cut, so the separate marker decides; a list left empty is refused
    // by collect_payload.
    for (std::string_view line : lines)
      if (!line.empty() && !line.starts_with('#')) addresses.emplace_back(line);
    if (marks_cut(cut_marker)) mode = ClipboardMode::Move;
  }
  if (!all_absolute(addresses)) return std::nullopt;
  // The mode must be settled by now because it enters the token: the same list cut and then copied
  // gets two different tokens.
  auto payload =
      collect_payload(mode, std::span<std::string>(addresses),
                      external_clipboard_token(clipboard_flavour_mime(flavour), data, mode == ClipboardMode::Move));
  if (!payload) return std::nullopt;
  return std::move(*payload);
}

}  // namespace tw
