/*
 * Turns a ZipError into text at two levels: a detailed message with the names and numbers filled
 * in, and one of two general sentences for display. The detailed one picks a template by the
 * error's kind and puts quoted values into its placeholders. Names pass through the quoting
 * functions first, so that control characters in an archive's names show up as escapes. The
 * general one writes the detailed message to the debug log on its way.
 */
#include "tw-core/archive/zip/error.hpp"

#include <glib.h>

#include <array>
#include <format>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

// Indexed by the numeric value of ZipError::Kind, so the order here must follow that enum. Names
// in braces must match the keys that describe() passes.
constexpr std::array<const char*, 23> kTexts{
    "File is not a zip file",
    "Bad offset for central directory",
    "Truncated central directory",
    "Bad magic number for central directory",
    "zipfiles that span multiple disks are not supported",
    "Corrupt zip64 end of central directory locator",
    "Zip64 end of central directory record not found",
    "Corrupt zip64 end of central directory record",
    "Corrupt extra field {field_id} (size={size})",
    "Corrupt zip64 extra field. {field} not found.",
    "Corrupt unicode path extra field (0x7075)",
    "Corrupt unicode path extra field (0x7075): invalid utf-8 bytes",
    "A file name in this ZIP is marked as UTF-8 but is not valid UTF-8.",
    "zip file version {major}.{minor}",
    "Truncated file header",
    "Bad magic number for file header",
    "File name in directory {directory} and header {header} differ.",
    "Overlapped entries: {name} (possible zip bomb)",
    "compressed patched data (flag bit 5)",
    "strong encryption (flag bit 6)",
    "That compression method is not supported",
    "Bad CRC-32 for file {name}",
    "Error while decompressing {name}: {detail}",
};

// Double quotes are chosen only for text that has a single quote and no double one, such as it's.
// With both kinds present the single quote wins, and those inside get a backslash.
char pick_quote(std::string_view text) {
  return text.find('\'') != std::string_view::npos && text.find('"') == std::string_view::npos ? '"' : '\'';
}

// One ASCII character as it is written inside the chosen quotes.
void quote_ascii_char(std::string& out, unsigned char c, char quote) {
  switch (c) {
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\\': out += "\\\\"; return;
    default: break;
  }
  if (c == static_cast<unsigned char>(quote)) {
    out += '\\';
    out += quote;
  } else if (c < 0x20 || c == 0x7F) {
    out += std::format("\\x{:02x}", c);
  } else {
    out += static_cast<char>(c);
  }
}

}  // namespace

std::string quote_text(std::string_view text) {
  const char quote = pick_quote(text);
  std::string out(1, quote);
  for (const char* p = text.data(); p < text.data() + text.size();) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x80) {
      quote_ascii_char(out, c, quote);
      ++p;
      continue;
    }
    // Finds the start of the next character, or gives null when there is none before the end; the
    // rest of the text is then taken as one piece.
    const char* next = g_utf8_find_next_char(p, text.data() + text.size());
    if (next == nullptr) next = text.data() + text.size();
    const gunichar u = g_utf8_get_char_validated(p, next - p);
    // Control characters U+0080 to U+009F are escaped by code point, so the two bytes c2 85 become
    // \x85. For malformed bytes GLib returns values far above this range, and they are copied as
    // they are.
    if (u >= 0x80 && u <= 0x9F)
      out += std::format("\\x{:02x}", u);
    else
      out.append(p, next);
    p = next;
  }
  out += quote;
  return out;
}

std::string quote_bytes(std::span<const std::uint8_t> bytes) {
  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const char quote = pick_quote(view);
  std::string out = "b";
  out += quote;
  for (std::uint8_t c : bytes) {
    // Bytes here have no encoding, so each high one is escaped by itself: c3 a9 gives b'\xc3\xa9'.
    if (c >= 0x80)
      out += std::format("\\x{:02x}", c);
    else
      quote_ascii_char(out, c, quote);
  }
  out += quote;
  return out;
}

std::string ZipError::describe() const {
  // Translated before the placeholders are filled, so the lookup sees the fixed template and a
  // translation may reorder them.
  const std::string text_id = translate(kTexts[static_cast<std::size_t>(kind)]);
  const std::string id_text = std::format("{:04x}", field_id);
  const std::string size_text = std::to_string(field_size);
  // For this kind the text is one of the fixed labels set while reading zip64 fields, such as
  // "File size", and can be translated. For other kinds it is left alone.
  const std::string label = kind == Kind::BadZip64Field ? translate(this->text) : this->text;
  // A version of 63 gives major 6 and minor 3.
  const std::string major = std::to_string(version / 10);
  const std::string minor = std::to_string(version % 10);
  const std::string quoted = quote_text(this->text);
  const std::string header = quote_bytes(bytes);
  return fill_placeholders(text_id, {{"field_id", id_text},
                                     {"size", size_text},
                                     {"field", label},
                                     {"major", major},
                                     {"minor", minor},
                                     {"name", quoted},
                                     {"directory", quoted},
                                     {"header", header},
                                     {"detail", detail}});
}

std::string zip_feature_error_text(const ZipError& error) {
  const std::string detail = error.describe();
  // The message goes in as an argument, not as the format, since a member's name may contain
  // percent signs.
  g_log("tidewell", G_LOG_LEVEL_DEBUG, "%s", detail.c_str());
  using enum ZipError::Kind;
  // The kinds listed are features that this reader doesn't handle; every other kind is reported as
  // an invalid archive.
  switch (error.kind) {
    case MultiDisk:
    case Version:
    case PatchedData:
    case StrongEncryption:
    case MethodUnsupported:
      return translate(
          "This ZIP archive uses a feature that isn't supported. To open it, use a different archive app.");
    default:
      return translate("The Compressed (zipped) Folder is invalid.");
  }
}

}  // namespace tw
