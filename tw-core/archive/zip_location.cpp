/*
 * Turns "tw-zip:" addresses into an archive address plus a member path and back, and sorts content
 * types. The first "/" after the prefix divides the two parts, which works because writing encodes
 * the archive's own slashes. Parsing therefore splits before it decodes.
 */
#include "tw-core/archive/zip_location.hpp"

#include <vector>

#include "tw-core/archive/member_names.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/text_util.hpp"

namespace tw {

namespace {

constexpr std::string_view kPrefix = "tw-zip:";
constexpr std::string_view kNotInside = "This is not a location inside a ZIP.";

// Works byte by byte, so "é" in UTF-8 becomes %C3%A9, and "/" becomes %2F. The unsigned cast keeps
// bytes above 0x7F from giving a negative index into kHex.
void append_encoded(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : text) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '.' || c == '_' || c == '~';
    if (keep) {
      out.push_back(c);
    } else {
      auto b = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    }
  }
}

}  // namespace

ContentClass classify_content_type(std::string_view type) noexcept {
  if (type == "inode/directory") return ContentClass::Folder;
  if (type == "x-scheme-handler/smb") return ContentClass::SmbShare;
  if (type == "application/zip") return ContentClass::Zip;
  if (type == "application/x-zip") return ContentClass::XZip;
  if (type == "application/x-zip-compressed") return ContentClass::XZipCompressed;
  return ContentClass::Other;
}

// "a/b/" and "a/b" both give "a/", while "a" gives the root, an empty member.
std::optional<ZipLocation> ZipLocation::parent() const {
  auto parts = location_detail::non_empty_pieces(member);
  if (parts.empty()) return std::nullopt;
  parts.pop_back();
  ZipLocation up{archive, {}};
  for (auto p : parts) up.member.append(p).push_back('/');
  return up;
}

// Pieces are encoded singly so the slashes between them stay literal: archive "/x/a.zip" with
// member "docs//b c/" gives "tw-zip:%2Fx%2Fa.zip/docs/b%20c/". The root already ends in the
// dividing slash and gets no second one.
std::string collapse_slashes(const ZipLocation& location) {
  std::string out(kPrefix);
  append_encoded(out, location.archive);
  out.push_back('/');
  auto parts = location_detail::non_empty_pieces(location.member);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.push_back('/');
    append_encoded(out, parts[i]);
  }
  if (location.is_folder() && !parts.empty()) out.push_back('/');
  return out;
}

std::optional<std::expected<ZipLocation, std::string>> parse_zip_location(std::string_view text) {
  if (!text.starts_with(kPrefix)) return std::nullopt;
  std::string_view after = text.substr(kPrefix.size());
  std::size_t slash = after.find('/');
  if (slash == std::string_view::npos) return std::unexpected(translate(kNotInside));
  std::string_view member_text = after.substr(slash + 1);
  // Tested before decoding, so %3F and %23 remain usable in member names.
  if (member_text.find_first_of("?#") != std::string_view::npos)
    return std::unexpected(
        translate("In a URL, encode “?” as %3F and “#” as %23, or enter a normal file/UNC path."));
  auto archive = percent_decode_address(after.substr(0, slash));
  if (!archive) return std::unexpected(std::move(archive.error()));
  auto normal = normalise_location_text(*archive, std::nullopt, "/");
  if (!normal) return std::unexpected(std::move(normal.error()));
  // An archive address that normalising would change is refused, not corrected.
  if (*normal != *archive) return std::unexpected(translate(kNotInside));
  bool folder = member_text.empty() || text.ends_with('/');
  std::string member;
  bool first = true;
  for (auto piece : location_detail::non_empty_pieces(member_text)) {
    auto decoded = percent_decode_address(piece);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    if (!first) member.push_back('/');
    first = false;
    member.append(*decoded);
  }
  // A member of slashes alone has no pieces and stays empty, which means the root.
  if (folder && !member.empty()) member.push_back('/');
  // Judges the decoded path, since encoded dots or slashes show only then.
  if (!member.empty() && !is_safe_member_path(member))
    return std::unexpected(translate(kNotInside));
  return ZipLocation{std::move(*normal), std::move(member)};
}

}  // namespace tw
