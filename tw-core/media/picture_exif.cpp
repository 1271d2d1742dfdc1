// The Exif part of the picture facts, through libexiv2: it finds the Exif block in JPEG, PNG,
// TIFF and the other containers it knows. Runs in the media-details helper only.
#include <exiv2/exiv2.hpp>
#include <glib.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tw-core/base/gobject.hpp"
#include "tw-core/media/exif_date.hpp"
#include "tw-core/media/picture_details.hpp"

namespace tw {

namespace {

// Group names as libexiv2 spells them: the main image directory and the Exif directory below it. A
// tag is found only under the group that it is asked for with.
constexpr const char* kImage = "Image";
constexpr const char* kPhoto = "Photo";

// Building the key can throw for a tag or group the library does not accept, which counts here as
// a missing field. The pointer leads into the given ExifData and must not outlive it.
const Exiv2::Exifdatum* find_field(const Exiv2::ExifData& exif, std::uint16_t tag, const char* group) {
  try {
    auto it = exif.findKey(Exiv2::ExifKey(tag, group));
    return it == exif.end() ? nullptr : &*it;
  } catch (const std::exception&) {
    return nullptr;
  }
}

// The byte order passed to copy matters only for values wider than a byte. The callers check for
// text, byte or undefined fields first, so they get the bytes as stored.
std::vector<unsigned char> raw_bytes(const Exiv2::Exifdatum& field) {
  std::vector<unsigned char> out(field.size());
  if (!out.empty()) field.copy(reinterpret_cast<Exiv2::byte*>(out.data()), Exiv2::littleEndian);
  return out;
}

// The limit counts characters, not bytes, and the cut falls on a character's start, so a multibyte
// sequence is never split. The text must already be valid UTF-8.
std::string cut_text(std::string text) {
  if (g_utf8_strlen(text.c_str(), gssize(text.size())) > glong(kMediaTextLimit))
    text.resize(std::size_t(g_utf8_offset_to_pointer(text.c_str(), glong(kMediaTextLimit)) - text.c_str()));
  return text;
}

// Trims white space (and NULs when asked) off a valid UTF-8 text.
std::string trimmed(std::string_view text, bool nuls) {
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  // U+0085 (next line) is named here because g_unichar_isspace does not count it as white space.
  auto blank = [nuls](gunichar c) { return g_unichar_isspace(c) || c == 0x85 || (nuls && c == 0); };
  while (begin < end && blank(g_utf8_get_char(begin))) begin = g_utf8_next_char(begin);
  while (end > begin) {
    // Steps back over a whole character, not a byte, so that a multibyte space such as U+3000 is
    // recognised at the end too.
    const char* last = g_utf8_find_prev_char(begin, end);
    if (last == nullptr || !blank(g_utf8_get_char(last))) break;
    end = last;
  }
  return std::string(begin, end);
}

// Invalid sequences replaced; NULs are kept (g_utf8_make_valid would replace them too).
std::string valid_utf8(std::string_view bytes) {
  std::string out;
  while (true) {
    // Each stretch between NULs is repaired alone and the NUL put back by hand. Without a further
    // NUL, substr takes all that is left and the loop returns after it.
    const std::size_t nul = bytes.find('\0');
    const std::string_view piece = bytes.substr(0, nul);
    GLibPtr<char> valid{g_utf8_make_valid(piece.data(), gssize(piece.size()))};
    out += valid.get();
    if (nul == std::string_view::npos) return out;
    out += '\0';
    bytes.remove_prefix(nul + 1);
  }
}

// UTF-16 units (unpaired surrogates replaced) as UTF-8.
std::string from_utf16(const std::vector<std::uint16_t>& units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    gunichar c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step
      // of the index skips the second half, which would otherwise count as unpaired.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    // g_unichar_to_utf8 needs room for six bytes and writes no closing NUL, so the length it
    // returns decides how much is appended.
    char buffer[6];
    out.append(buffer, std::size_t(g_unichar_to_utf8(c, buffer)));
  }
  return out;
}

// An empty text becomes no value, so that the fallbacks and replace in fill_from_exif treat a
// blank field like a missing one.
std::optional<std::string> non_empty(std::string text) {
  if (text.empty()) return std::nullopt;
  return cut_text(std::move(text));
}

std::optional<std::string> exif_text(const Exiv2::ExifData& exif, std::uint16_t tag, const char* group) {
  const Exiv2::Exifdatum* field = find_field(exif, tag, group);
  if (field == nullptr || field->typeId() != Exiv2::asciiString) return std::nullopt;
  const std::vector<unsigned char> bytes = raw_bytes(*field);
  std::vector<std::string> strings;
  std::string_view rest(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // One ASCII field may hold several strings, each ended by a NUL: "A\0B\0" yields A and B. The
  // NUL at the very end adds no empty string, because the loop stops once nothing is left.
  while (!rest.empty()) {
    const std::size_t nul = rest.find('\0');
    strings.emplace_back(rest.substr(0, nul));
    if (nul == std::string_view::npos) break;
    rest.remove_prefix(nul + 1);
  }
  return clean_media_texts(strings);
}

// These texts are stored as byte arrays holding UTF-16 with the low byte first: 41 00 42 00 reads
// as AB. A zero unit ends the text, and an odd last byte is ignored.
std::optional<std::string> exif_utf16_text(const Exiv2::ExifData& exif, std::uint16_t tag) {
  const Exiv2::Exifdatum* field = find_field(exif, tag, kImage);
  if (field == nullptr || field->typeId() != Exiv2::unsignedByte) return std::nullopt;
  const std::vector<unsigned char> bytes = raw_bytes(*field);
  std::vector<std::uint16_t> units;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const std::uint16_t unit = std::uint16_t(bytes[i] | (bytes[i + 1] << 8));
    if (unit == 0) break;
    units.push_back(unit);
  }
  return non_empty(trimmed(from_utf16(units), false));
}

// Takes the first component of an unsigned byte, short or long. Signed, rational and text fields
// give nothing rather than a converted number.
std::optional<std::uint32_t> exif_integer(const Exiv2::ExifData& exif, std::uint16_t tag, const char* group) {
  const Exiv2::Exifdatum* field = find_field(exif, tag, group);
  if (field == nullptr || field->count() == 0) return std::nullopt;
  const Exiv2::TypeId type = field->typeId();
  if (type != Exiv2::unsignedByte && type != Exiv2::unsignedShort && type != Exiv2::unsignedLong) return std::nullopt;
  return field->toUint32(0);
}

std::optional<std::uint16_t> exif_short(const Exiv2::ExifData& exif, std::uint16_t tag, const char* group) {
  const std::optional<std::uint32_t> value = exif_integer(exif, tag, group);
  // A value too large for 16 bits is dropped, since the cast would turn 65,536 into a
  // valid-looking 0.
  if (!value || *value > 65'535) return std::nullopt;
  return std::uint16_t(*value);
}

std::optional<double> finite(double v) { return std::isfinite(v) ? std::optional<double>(v) : std::nullopt; }

// Reads the first component as a double, so 28/10 gives 2.8. Unsigned bytes are not taken here,
// unlike in exif_integer, and a result that is not finite counts as missing.
std::optional<double> exif_number(const Exiv2::ExifData& exif, std::uint16_t tag, const char* group) {
  const Exiv2::Exifdatum* field = find_field(exif, tag, group);
  if (field == nullptr || field->count() == 0) return std::nullopt;
  const Exiv2::Value& value = field->value();
  switch (field->typeId()) {
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
      return double(field->toUint32(0));
    case Exiv2::unsignedRational: {
      // The cast gives access to the stored number pair, so a zero denominator can be turned away
      // before the division.
      const auto* v = dynamic_cast<const Exiv2::URationalValue*>(&value);
      if (v == nullptr || v->value_.empty() || v->value_[0].second == 0) return std::nullopt;
      return finite(double(v->value_[0].first) / double(v->value_[0].second));
    }
    case Exiv2::signedRational: {
      const auto* v = dynamic_cast<const Exiv2::RationalValue*>(&value);
      if (v == nullptr || v->value_.empty() || v->value_[0].second == 0) return std::nullopt;
      return finite(double(v->value_[0].first) / double(v->value_[0].second));
    }
    case Exiv2::tiffFloat:
      return finite(double(field->toFloat(0)));
    case Exiv2::tiffDouble: {
      const auto* v = dynamic_cast<const Exiv2::DoubleValue*>(&value);
      if (v == nullptr || v->value_.empty()) return std::nullopt;
      return finite(v->value_[0]);
    }
    default:
      return std::nullopt;
  }
}

// A stored fraction is passed on as it stands, neither reduced nor divided: 10/2500 stays 10 and
// 2500. Only a field that is no rational takes the way through exif_number and
// exposure_time_from_number.
std::optional<U32Pair> exposure_time(const Exiv2::ExifData& exif) {
  const Exiv2::Exifdatum* field = find_field(exif, 33434, kPhoto);
  if (field == nullptr || field->count() == 0) return std::nullopt;
  if (field->typeId() == Exiv2::unsignedRational) {
    const auto* v = dynamic_cast<const Exiv2::URationalValue*>(&field->value());
    if (v == nullptr || v->value_.empty() || v->value_[0].second == 0) return std::nullopt;
    return U32Pair{v->value_[0].first, v->value_[0].second};
  }
  if (field->typeId() == Exiv2::signedRational) {
    const auto* v = dynamic_cast<const Exiv2::RationalValue*>(&field->value());
    // The signs must be checked before the casts below, which would turn -1 into 4,294,967,295.
    if (v == nullptr || v->value_.empty() || v->value_[0].second <= 0 || v->value_[0].first < 0) return std::nullopt;
    return U32Pair{std::uint32_t(v->value_[0].first), std::uint32_t(v->value_[0].second)};
  }
  const std::optional<double> v = exif_number(exif, 33434, kPhoto);
  return v ? exposure_time_from_number(*v) : std::nullopt;
}

std::optional<std::string> user_comment(const Exiv2::ExifData& exif) {
  const Exiv2::Exifdatum* field = find_field(exif, 37510, kPhoto);
  if (field == nullptr || field->typeId() != Exiv2::undefined) return std::nullopt;
  const std::vector<unsigned char> bytes = raw_bytes(*field);
  return user_comment_text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<std::string> exif_version(const Exiv2::ExifData& exif) {
  const Exiv2::Exifdatum* field = find_field(exif, 36864, kPhoto);
  if (field == nullptr || field->typeId() != Exiv2::undefined) return std::nullopt;
  const std::vector<unsigned char> bytes = raw_bytes(*field);
  // The version is exactly four digits without a closing NUL, such as 0232; any other content
  // gives no version.
  if (bytes.size() != 4) return std::nullopt;
  for (unsigned char b : bytes)
    if (b < '0' || b > '9') return std::nullopt;
  return std::string(bytes.begin(), bytes.end());
}

// Overwrites only when there is a new value, so a text already taken from the container survives
// when Exif lacks that field.
template <typename T>
void replace(std::optional<T>& field, std::optional<T> value) {
  if (value) field = std::move(value);
}

void fill_from_exif(const Exiv2::ExifData& exif, MediaDetails& record) {
  // The first argument wins when it has a value. In the calls below, the UTF-16 fields therefore
  // go before the plain Exif texts and the user comment.
  auto first = [](std::optional<std::string> a, std::optional<std::string> b) { return a ? a : b; };
  replace(record.title, first(exif_utf16_text(exif, 40091), exif_text(exif, 270, kImage)));
  replace(record.subject, exif_utf16_text(exif, 40095));
  replace(record.tags, exif_utf16_text(exif, 40094));
  replace(record.comments, first(exif_utf16_text(exif, 40092), user_comment(exif)));
  replace(record.authors, first(exif_utf16_text(exif, 40093), exif_text(exif, 315, kImage)));
  replace(record.copyright, exif_text(exif, 33432, kImage));
  replace(record.program_name, exif_text(exif, 305, kImage));
  if (std::optional<std::string> date = first(exif_text(exif, 36867, kPhoto), exif_text(exif, 36868, kPhoto)))
    if (std::optional<std::array<int, 6>> v = parse_exif_datetime(*date))
      record.date_taken = NaiveDateTime{(*v)[0], (*v)[1], (*v)[2], (*v)[3], (*v)[4], (*v)[5]};
  // Larger numbers are capped before the narrowing cast: 99 becomes 5, and 256 cannot turn into 0.
  if (std::optional<std::uint32_t> rating = exif_integer(exif, 18246, kImage))
    record.rating = std::uint8_t(std::min<std::uint32_t>(*rating, 5));
  // A width already in the record keeps both sides as they are. Otherwise each side comes from the
  // Photo group, or from the Image group when Photo has none.
  if (!record.width) {
    auto pick = [&](std::uint16_t photo, std::uint16_t image) {
      std::optional<std::uint32_t> v = exif_integer(exif, photo, kPhoto);
      return v ? v : exif_integer(exif, image, kImage);
    };
    record.width = pick(40962, 256);
    record.height = pick(40963, 257);
  }
  const std::optional<double> x = exif_number(exif, 282, kImage);
  const std::optional<double> y = exif_number(exif, 283, kImage);
  // Unit 1 says the numbers have none: they give the pixels' aspect ratio (exiftool copies a
  // JFIF 1:1 there), not dots per inch, and the container's resolution stands.
  const std::optional<std::uint32_t> unit_code = exif_integer(exif, 296, kImage);
  // Unit 3 counts per centimetre, so 100 becomes 254 per inch. A missing unit is treated as
  // inches: an empty optional equals neither 3 nor 1, and the resolution is still taken.
  const double unit = unit_code == 3U ? 2.54 : 1.0;
  if (x && y && *x > 0 && *y > 0 && unit_code != 1U) record.resolution = FloatPair{*x * unit, *y * unit};
  // From here on most fields are assigned outright, so a field that Exif lacks clears whatever the
  // record held before, unlike those set through replace.
  record.color_space = exif_short(exif, 40961, kPhoto);
  record.metering_mode = exif_short(exif, 37383, kPhoto);
  record.flash = exif_short(exif, 37385, kPhoto);
  record.exposure_program = exif_short(exif, 34850, kPhoto);
  record.white_balance = exif_short(exif, 41987, kPhoto);
  record.camera_maker = exif_text(exif, 271, kImage);
  record.camera_model = exif_text(exif, 272, kImage);
  record.lens_maker = exif_text(exif, 42035, kPhoto);
  record.lens_model = exif_text(exif, 42036, kPhoto);
  record.f_number = exif_number(exif, 33437, kPhoto);
  record.exposure_bias = exif_number(exif, 37380, kPhoto);
  record.focal_length = exif_number(exif, 37386, kPhoto);
  record.iso = exif_integer(exif, 34855, kPhoto);
  if (std::optional<std::uint32_t> f35 = exif_integer(exif, 41989, kPhoto); f35 && *f35 != 0)
    record.focal_length_35mm = f35;
  record.exposure_time = exposure_time(exif);
  record.exif_version = exif_version(exif);
}

}  // namespace

// 0.004 seconds gives 1/250, and 2.5 seconds gives 25/10. The negated comparison also turns away
// NaN, for which every ordering comparison is false.
std::optional<U32Pair> exposure_time_from_number(double v) {
  if (!(v > 0) || !std::isfinite(v)) return std::nullopt;
  const double rounded = v < 1 ? std::round(1 / v) : std::round(v * 10);
  // Must come before the casts, as converting a double outside the 32-bit range is undefined. A
  // time of 1e-12 seconds would need 1e12 as denominator and gives nothing.
  if (!(rounded >= 1) || rounded > double(std::numeric_limits<std::uint32_t>::max())) return std::nullopt;
  return v < 1 ? U32Pair{1, std::uint32_t(rounded)} : U32Pair{std::uint32_t(rounded), 10};
}

std::optional<std::string> user_comment_text(std::string_view bytes) {
  if (bytes.size() < 8) return std::nullopt;
  const std::string_view code = bytes.substr(0, 8);
  const std::string_view rest = bytes.substr(8);
  std::string text;
  // The length is given because the literal contains NULs, and a view built without it would end
  // at the first one.
  if (code == std::string_view("ASCII\0\0\0", 8)) {
    text = valid_utf8(rest);
  } else if (code == std::string_view("UNICODE\0", 8)) {
    std::vector<std::uint16_t> units;
    // Units are read high byte first here, the reverse of exif_utf16_text: 00 41 is A. An odd last
    // byte is left out.
    for (std::size_t i = 0; i + 1 < rest.size(); i += 2)
      units.push_back(std::uint16_t((std::uint8_t(rest[i]) << 8) | std::uint8_t(rest[i + 1])));
    text = from_utf16(units);
  } else {
    return std::nullopt;
  }
  // NULs are trimmed along with white space, so a comment that is only padding counts as missing.
  return non_empty(trimmed(text, true));
}

bool read_exif_details(std::string_view bytes, MediaDetails& record) {
  // The static initialiser runs once per process, at the first call, before any image is opened.
  // It mutes the library's log messages and sets up its XMP parser.
  static const bool ready = [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize();
    return true;
  }();
  (void)ready;
  try {
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.data()), bytes.size());
    if (!image) return false;
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    // Leaving here keeps the record untouched. Once there is Exif, the rating counts as readable
    // even if no rating field is present.
    if (exif.empty()) return false;
    record.rating_readable = true;
    fill_from_exif(exif, record);
    return true;
  } catch (const std::exception&) {
    // libexiv2 reports unknown or damaged containers by throwing. Catching it here lets
    // read_picture_details go on to the XMP search, and fields filled before the throw stay in the
    // record.
    return false;
  }
}

}  // namespace tw
