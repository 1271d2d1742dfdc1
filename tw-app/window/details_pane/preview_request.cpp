/*
 * Decides from an entry's metadata alone which loader the pane should use, and loads nothing
 * itself. Refusals come first and give a bare message; after them the common fields are filled,
 * and a chain of type tests sets the kind. The chain stops at its first match, so its order is
 * part of the result. Content type and name extension are both consulted, as either may be missing
 * or too general.
 */
#include "tw-app/window/details_pane/preview_request.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "tw-app/window/quick_preview/kinds.hpp"
#include "tw-core/entry/type_names.hpp"
#include "tw-core/location/address.hpp"

namespace tw {

namespace {

constexpr const char* kNoPreview = "No preview available.";

constexpr std::array<std::string_view, 8> kTextTypes = {
    "application/xml",     "application/sql",      "application/json",        "application/toml",
    "application/x-yaml",  "application/x-desktop", "application/javascript", "application/x-shellscript"};
constexpr std::array<std::string_view, 31> kTextExtensions = {
    "txt", "text", "md",  "markdown", "log", "csv", "tsv", "json", "xml", "ini", "conf",
    "cfg", "toml", "yaml", "yml",     "rs",  "py",  "js",  "mjs",  "ts",  "tsx", "jsx",
    "c",   "cc",   "cpp", "h",        "hpp", "sh",  "html", "htm", "css"};

// An address in which no scheme is found counts as not smb.
bool is_smb(std::string_view address) {
  std::optional<SchemeSplit> scheme = address_scheme(address);
  return scheme && location_scheme_kind(scheme->scheme) == SchemeKind::Smb;
}

}  // namespace

PreviewRequest preview_request_for(const Entry& entry, bool location_remote, bool remote_previews, std::uint32_t art) {
  using K = PreviewRequest::Kind;
  const std::string source = entry.meta.recent_target.value_or(entry.uri);
  // The smb test looks at the source itself, so with remote previews off a recent item that points
  // to a share is refused even when its own location is local. A source with neither a local path
  // nor smb is refused whatever the setting.
  if (entry.is_dir || entry.is_virtual || (location_remote && !remote_previews) || (is_smb(source) && !remote_previews) ||
      (!address_has_local_path(source) && !is_smb(source)))
    return PreviewRequest::text_message(kNoPreview);
  PreviewRequest request;
  request.location = source;
  request.local_only = !remote_previews;
  // The modification time takes part in the defaulted comparison, so an edited file gives an
  // unequal request under the same address.
  request.revision = entry.modified ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(*entry.modified)) : std::nullopt;
  const std::string type = entry.content_type.value_or("");
  const std::string extension = lowercase_extension(entry.name);
  const bool image = type.starts_with("image/");
  const bool plain = !type.empty() && g_content_type_is_a(type.c_str(), "text/plain");
  // RTF is tested before plain text, because text/rtf can count as a subtype of text/plain and
  // would then show its raw markup.
  if (type == "text/rtf" || type == "application/rtf" || extension == "rtf") {
    request.kind = K::RichText;
  } else if (has_office_extension(entry.name)) {
    request.kind = K::Document;
  } else if (std::ranges::find(kTextTypes, type) != kTextTypes.end() || plain ||
             (!image && std::ranges::find(kTextExtensions, extension) != kTextExtensions.end())) {
    // An extension cannot override an image type: a file of type image/png named "a.txt" skips the
    // extension list and becomes a Picture.
    request.kind = K::Text;
  } else if (image) {
    request.kind = K::Picture;
  } else if (type == "application/pdf" || extension == "pdf") {
    request.kind = K::Pdf;
  } else if (is_office_document(type, entry.name)) {
    request.kind = K::Document;
  } else if (type.starts_with("audio/") || type.starts_with("video/")) {
    request.kind = K::Details;
  } else {
    return PreviewRequest::text_message(kNoPreview);
  }
  // Other kinds leave the icon at 0, so a change of art does not make their requests unequal.
  if (request.kind == K::Document) request.icon = art;
  return request;
}

}  // namespace tw
