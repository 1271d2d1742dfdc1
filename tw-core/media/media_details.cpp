/*
 * Converts media records to and from one line of JSON and holds the small parsers for kinds,
 * content types, texts and sizes. The field list macro expands to one to_wire call per field when
 * writing and one read_field call per field when reading, so both follow the record's types by
 * overload and specialisation. On the way back a value of the wrong type or range makes the whole
 * record none, whereas null leaves an optional field empty. The functions keep no state between
 * calls.
 */
#include "tw-core/media/media_details.hpp"

#include <glib.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>
#include <type_traits>

#include "tw-core/base/json_keys_once.hpp"

namespace tw {

namespace {

using ordered = nlohmann::ordered_json;
using json = nlohmann::json;

ordered to_wire(const std::string& v) { return v; }
ordered to_wire(double v) { return v; }  // NaN and infinities dump as null
ordered to_wire(const FloatPair& v) { return ordered::array({v.first, v.second}); }
ordered to_wire(const U32Pair& v) { return ordered::array({v.first, v.second}); }
ordered to_wire(const NaiveDateTime& d) {
  ordered o = ordered::object();
  o["year"] = d.year;
  o["month"] = d.month;
  o["day"] = d.day;
  o["hour"] = d.hour;
  o["minute"] = d.minute;
  o["second"] = d.second;
  return o;
}
template <typename T>
  requires std::is_integral_v<T>
ordered to_wire(T v) {
  if constexpr (std::is_same_v<T, std::uint8_t>) return unsigned(v);
  else return v;
}
template <typename T>
ordered to_wire(const std::optional<T>& v) {
  return v ? to_wire(*v) : ordered(nullptr);
}

// Converts without rounding or wrapping: 3.0 is stored as a float and gives none, and 300 gives
// none for std::uint8_t. The parser stores non-negative integers as unsigned and negative ones as
// signed, hence the two branches.
template <typename T>
std::optional<T> whole_from(const json& v) {
  if (!v.is_number_integer()) return std::nullopt;
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    if (n > std::uint64_t(std::numeric_limits<T>::max())) return std::nullopt;
    return T(n);
  }
  const auto n = v.get<std::int64_t>();
  // For an unsigned T the minimum is 0, so -1 stops at the first test. The n > 0 guard keeps a
  // negative n from becoming a huge unsigned number in the second, which would refuse -5 for a
  // signed T.
  if (n < std::int64_t(std::numeric_limits<T>::min()) ||
      (n > 0 && std::uint64_t(n) > std::uint64_t(std::numeric_limits<T>::max())))
    return std::nullopt;
  return T(n);
}

// One field's value read back: none when it does not fit; absent (null) handled by the caller.
template <typename T>
std::optional<T> from_wire(const json& v);

template <>
std::optional<std::string> from_wire(const json& v) {
  if (!v.is_string()) return std::nullopt;
  return v.get<std::string>();
}
template <>
std::optional<double> from_wire(const json& v) {
  if (!v.is_number()) return std::nullopt;
  return v.get<double>();
}
template <>
std::optional<FloatPair> from_wire(const json& v) {
  if (!v.is_array() || v.size() != 2) return std::nullopt;
  auto part = [](const json& e) -> std::optional<double> {
    // The writer dumps a NaN or infinite part as null, so null inside the pair is a value here and
    // not an absent field; an infinity comes back as NaN.
    if (e.is_null()) return std::numeric_limits<double>::quiet_NaN();
    return from_wire<double>(e);
  };
  auto a = part(v[0]);
  auto b = part(v[1]);
  if (!a || !b) return std::nullopt;
  return FloatPair{*a, *b};
}
template <>
std::optional<U32Pair> from_wire(const json& v) {
  if (!v.is_array() || v.size() != 2) return std::nullopt;
  auto a = whole_from<std::uint32_t>(v[0]);
  auto b = whole_from<std::uint32_t>(v[1]);
  if (!a || !b) return std::nullopt;
  return U32Pair{*a, *b};
}
template <>
std::optional<NaiveDateTime> from_wire(const json& v) {
  if (!v.is_object()) return std::nullopt;
  NaiveDateTime d;
  const std::pair<const char*, std::int32_t*> parts[] = {{"year", &d.year},   {"month", &d.month},
                                                         {"day", &d.day},     {"hour", &d.hour},
                                                         {"minute", &d.minute}, {"second", &d.second}};
  for (auto [key, out] : parts) {
    auto it = v.find(key);
    if (it == v.end()) return std::nullopt;
    auto n = whole_from<std::int32_t>(*it);
    if (!n) return std::nullopt;
    *out = *n;
  }
  return d;
}
// False means that a value is present but unusable, and ends the read. A missing key or null
// returns true and leaves out untouched, which is empty in a fresh MediaDetails.
template <typename T>
bool read_field(const json& object, const char* key, std::optional<T>& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if constexpr (std::is_integral_v<T>) out = whole_from<T>(*it);
  else out = from_wire<T>(*it);
  return out.has_value();
}
// A plain bool has no absent state, so a missing key or null is a failure here; an answer of {} is
// refused for that reason.
bool read_field(const json& object, const char* key, bool& out) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

bool is_space(gunichar c) { return g_unichar_isspace(c); }

}  // namespace

const char* media_kind_word(MediaKind kind) {
  switch (kind) {
    case MediaKind::Picture: return "picture";
    case MediaKind::Video: return "video";
    case MediaKind::Audio: return "audio";
  }
  return "picture";
}

std::optional<MimeClass> mime_class_of(std::string_view content_type) {
  const std::size_t slash = content_type.find('/');
  // Both sides of the slash need at least one character: "/x" and "text/" give none.
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == content_type.size()) return std::nullopt;
  std::string major(content_type.substr(0, slash));
  std::ranges::transform(major, major.begin(), [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
  static constexpr std::pair<std::string_view, MimeClass> kClasses[] = {
      {"application", MimeClass::Application}, {"audio", MimeClass::Audio}, {"font", MimeClass::Font},
      {"image", MimeClass::Image},             {"message", MimeClass::Message}, {"model", MimeClass::Model},
      {"multipart", MimeClass::Multipart},     {"text", MimeClass::Text},   {"video", MimeClass::Video}};
  for (const auto& [word, mime_class] : kClasses)
    if (major == word) return mime_class;
  return std::nullopt;
}

std::optional<MediaKind> media_kind_of_class(std::optional<MimeClass> mime_class) {
  if (mime_class == MimeClass::Image) return MediaKind::Picture;
  if (mime_class == MimeClass::Video) return MediaKind::Video;
  if (mime_class == MimeClass::Audio) return MediaKind::Audio;
  return std::nullopt;
}

std::optional<MediaKind> parse_media_kind(std::string_view word) {
  if (word == "picture") return MediaKind::Picture;
  if (word == "video") return MediaKind::Video;
  if (word == "audio") return MediaKind::Audio;
  return std::nullopt;
}

std::string write_media_details(const MediaDetails& details) {
  // ordered_json keeps the keys in insertion order, which is the order of the field list. Invalid
  // UTF-8 is replaced in the dump, since the default handler would throw.
  ordered o = ordered::object();
#define TW_MEDIA_WRITE(T, name) o[#name] = to_wire(details.name);
  TW_MEDIA_DETAILS_FIELDS(TW_MEDIA_WRITE)
#undef TW_MEDIA_WRITE
  return o.dump(-1, ' ', false, ordered::error_handler_t::replace) + "\n";
}

std::optional<MediaDetails> read_media_details(std::string_view answer) {
  // Keys given twice are refused at every depth.
  json parsed = parse_json_keys_once(answer);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  MediaDetails details;
#define TW_MEDIA_READ(T, name) \
  if (!read_field(parsed, #name, details.name)) return std::nullopt;
  TW_MEDIA_DETAILS_FIELDS(TW_MEDIA_READ)
#undef TW_MEDIA_READ
  return details;
}

std::optional<std::string> clean_media_texts(const std::vector<std::string>& values) {
  std::string joined;
  for (const std::string& value : values) {
    // The copy is valid UTF-8, which the character stepping below relies on. The kept range points
    // into it, so it is appended before g_free.
    gchar* valid = g_utf8_make_valid(value.data(), gssize(value.size()));
    std::string_view text(valid);
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    while (begin < end && is_space(g_utf8_get_char(begin))) begin = g_utf8_next_char(begin);
    while (end > begin) {
      const char* last = g_utf8_find_prev_char(begin, end);
      if (last == nullptr || !is_space(g_utf8_get_char(last))) break;
      end = last;
    }
    if (end > begin) {
      if (!joined.empty()) joined += "; ";
      joined.append(begin, end);
    }
    g_free(valid);
  }
  if (joined.empty()) return std::nullopt;
  // The limit counts characters over the joined text, separators included, and the cut is made at
  // the byte offset they lead to. 1500 two-byte characters are cut to 1024 characters, 2048 bytes,
  // with none split.
  if (g_utf8_strlen(joined.c_str(), gssize(joined.size())) > glong(kMediaTextLimit))
    joined.resize(std::size_t(g_utf8_offset_to_pointer(joined.c_str(), glong(kMediaTextLimit)) - joined.c_str()));
  return joined;
}

std::optional<std::uint64_t> parse_media_size(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars takes no sign for an unsigned value, so "++5" and "+-5" fail. It stops at the first
  // other character, so "12k" leaves end short of the text, and 18446744073709551616 reports
  // overflow.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace tw
