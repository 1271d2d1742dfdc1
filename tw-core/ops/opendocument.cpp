/*
 * Builds a small ZIP package in memory, without compression or temporary files. The XML texts for
 * the chosen kind are made first, then each member is written to the output while its directory
 * entry is gathered in a second buffer. That buffer is appended after the last member, followed by
 * a closing record that says where the directory starts and how long it is. The date is constant
 * and the time zero, so the bytes depend on the kind alone.
 */
#include "tw-core/ops/opendocument.hpp"

#include <zlib.h>

#include <string>
#include <string_view>

namespace tw {
namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
// Shared by the root elements of content.xml and styles.xml. The leading space lets it follow the
// element name directly.
constexpr std::string_view kNamespaces =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\"";
// 1 January 1980, the first day a ZIP date can hold.
constexpr std::uint16_t kDosDate = 33;

// Used both for the "mimetype" member and for the manifest's root entry, which have to agree. Text
// leaves the switch and shares the final return.
std::string_view media_type(OpenDocumentKind kind) {
  switch (kind) {
    case OpenDocumentKind::Spreadsheet: return "application/vnd.oasis.opendocument.spreadsheet";
    case OpenDocumentKind::Presentation: return "application/vnd.oasis.opendocument.presentation";
    case OpenDocumentKind::Text: break;
  }
  return "application/vnd.oasis.opendocument.text";
}

// Lists the package itself as "/" and the two XML members. A further document member needs an
// entry here as well as in the member table of opendocument_starter.
std::string manifest(OpenDocumentKind kind) {
  return std::string(kDeclaration) +
         "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\""
         " manifest:version=\"1.2\">"
         "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" manifest:media-type=\"" +
         std::string(media_type(kind)) +
         "\"/>"
         "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
         "<manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>"
         "</manifest:manifest>\n";
}

// The smallest body of each kind: one empty paragraph, one sheet with one cell, or one page. The
// page refers to the master page "Default", which styles() defines under the same name.
std::string content(OpenDocumentKind kind) {
  std::string_view body = "<office:text><text:p/></office:text>";
  if (kind == OpenDocumentKind::Spreadsheet)
    body =
        "<office:spreadsheet><table:table table:name=\"Sheet1\"><table:table-column/>"
        "<table:table-row><table:table-cell/></table:table-row></table:table></office:spreadsheet>";
  if (kind == OpenDocumentKind::Presentation)
    body =
        "<office:presentation><draw:page draw:name=\"page1\" draw:master-page-name=\"Default\"/>"
        "</office:presentation>";
  return std::string(kDeclaration) + "<office:document-content" + std::string(kNamespaces) +
         " office:version=\"1.2\"><office:body>" + std::string(body) +
         "</office:body></office:document-content>\n";
}

// Only a presentation needs content here, because its page depends on a master page and that on a
// page layout. The other kinds get an empty root element.
std::string styles(OpenDocumentKind kind) {
  std::string_view inner;
  if (kind == OpenDocumentKind::Presentation)
    inner =
        "<office:automatic-styles><style:page-layout style:name=\"PM1\">"
        "<style:page-layout-properties fo:margin-top=\"0cm\" fo:margin-bottom=\"0cm\""
        " fo:margin-left=\"0cm\" fo:margin-right=\"0cm\" fo:page-width=\"28cm\""
        " fo:page-height=\"15.75cm\" style:print-orientation=\"landscape\"/>"
        "</style:page-layout></office:automatic-styles><office:master-styles>"
        "<style:master-page style:name=\"Default\" style:page-layout-name=\"PM1\"/>"
        "</office:master-styles>";
  return std::string(kDeclaration) + "<office:document-styles" + std::string(kNamespaces) +
         " office:version=\"1.2\">" + std::string(inner) + "</office:document-styles>\n";
}

// Writes the low byte first and drops anything above 16 bits: 0x0A1B becomes 1B 0A.
void le16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Low half first, so 0x12345678 becomes 78 56 34 12.
void le32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  le16(out, value & 0xFFFF);
  le16(out, value >> 16);
}

void append(std::vector<std::uint8_t>& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

// The fields a local header and its central-directory entry share, from "version needed" on.
void common_fields(std::vector<std::uint8_t>& out, std::uint32_t crc, std::string_view name,
                   std::string_view data) {
  le16(out, 10);  // version needed
  le16(out, 0);   // flags
  le16(out, 0);   // stored
  le16(out, 0);   // time
  le16(out, kDosDate);
  le32(out, crc);
  // Written twice, as the compressed and the uncompressed size; they are equal because the data is
  // stored as it is.
  le32(out, static_cast<std::uint32_t>(data.size()));
  le32(out, static_cast<std::uint32_t>(data.size()));
  le16(out, static_cast<std::uint32_t>(name.size()));
  le16(out, 0);  // extra field
}

}  // namespace

std::vector<std::uint8_t> opendocument_starter(OpenDocumentKind kind) {
  // Owns the XML that the views in the table below point to, so it has to live until the loop has
  // finished.
  const std::string texts[] = {manifest(kind), content(kind), styles(kind)};
  // The table order is the order in the package. With "mimetype" first, its data starts at byte
  // 38: 30 bytes of header and 8 of name.
  const std::pair<std::string_view, std::string_view> members[] = {
      {"mimetype", media_type(kind)},
      {"META-INF/manifest.xml", texts[0]},
      {"content.xml", texts[1]},
      {"styles.xml", texts[2]},
  };
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> directory;
  for (const auto& [name, data] : members) {
    // Taken before the header is written, since the directory must point at the header and not at
    // the data. For a text document the first member is at 0 and the second at 77, which is 38
    // plus 39 bytes of media type.
    const auto offset = static_cast<std::uint32_t>(out.size());
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    le32(out, 0x04034b50);
    common_fields(out, crc, name, data);
    append(out, name);
    append(out, data);
    le32(directory, 0x02014b50);
    le16(directory, 10);  // version made by
    // The same arguments as for the local header keep the two descriptions of a member identical.
    common_fields(directory, crc, name, data);
    le16(directory, 0);  // comment
    le16(directory, 0);  // disk
    le16(directory, 0);  // internal attributes
    le32(directory, 0);  // external attributes
    le32(directory, offset);
    append(directory, name);
  }
  // Has to be read before the directory is appended, while the size still marks the end of the
  // members.
  const auto directory_offset = static_cast<std::uint32_t>(out.size());
  out.insert(out.end(), directory.begin(), directory.end());
  le32(out, 0x06054b50);
  le16(out, 0);
  le16(out, 0);
  // The number of entries, on this disk and in total. Both must follow the length of the member
  // table.
  le16(out, 4);
  le16(out, 4);
  le32(out, static_cast<std::uint32_t>(directory.size()));
  le32(out, directory_offset);
  le16(out, 0);
  return out;
}

}  // namespace tw
