/*
 * Builds the record the details pane shows from a request describing the selection.
 * details_summary takes the drive case first, then branches on how many items are described: one
 * item goes through describe_one_item, several give a short stack of arts, and none describes the
 * folder itself. Fields a branch leaves alone keep their defaults, so absent media or metadata
 * simply stays unset. drive_fact_rows stands apart and only words a drive's numbers as rows.
 */
#include "tw-app/window/details_pane/pane_details.hpp"

#include <algorithm>

#include "tw-app/folder_view/cells/cell_icon.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-app/window/quick_preview/kinds.hpp"
#include "tw-core/location/titles.hpp"

namespace tw {

namespace {

constexpr std::size_t kStackedArts = 3;

std::optional<MimeClass> mime_class_of(const Entry& entry) {
  // The tw:: prefix reaches the overload for a content type; unqualified, lookup would stop at
  // this function, which takes an Entry.
  return entry.content_type ? tw::mime_class_of(*entry.content_type) : std::nullopt;
}

std::optional<MediaKind> media_kind_of(const Entry& entry) { return media_kind_of_class(mime_class_of(entry)); }

bool is_smb_address(std::string_view address) { return address.starts_with("smb://"); }

// What the media section shows of one item: audio and video play when their file can be
// reached; a local folder shows its custom icon, a local picture itself and any other local file
// the desktop's thumbnail of it (a document's first page), or its own art without one.
std::optional<MediaTarget> media_of(const Entry& entry, bool location_remote, bool remote_previews, std::uint32_t art) {
  if (entry.is_virtual) return std::nullopt;
  const std::optional<MediaKind> kind = entry.is_dir ? std::nullopt : media_kind_of(entry);
  if (kind == MediaKind::Audio || kind == MediaKind::Video) {
    // An entry with a recent target is played from that target, not from its own address.
    const std::string source = entry.meta.recent_target.value_or(entry.uri);
    // With remote previews off, a remote folder or an smb source rules out playing, whichever of
    // the two applies.
    if (!remote_previews && (location_remote || is_smb_address(source))) return std::nullopt;
    if (!address_has_local_path(source) && !is_smb_address(source)) return std::nullopt;
    return MediaTarget{MediaTarget::Playable{source, art, *kind == MediaKind::Video, !remote_previews}};
  }
  // From here on the entry's own address counts and a recent target is not consulted.
  if (!entry.uri.starts_with("file:")) return std::nullopt;
  if (entry.is_dir) return MediaTarget{MediaTarget::FolderPicture{entry.uri, std::nullopt}};
  // Gives null for an address that can't become a file name, such as one with a malformed escape.
  GLibPtr<char> path{g_filename_from_uri(entry.uri.c_str(), nullptr, nullptr)};
  if (!path) return std::nullopt;
  if (kind == MediaKind::Picture) return MediaTarget{MediaTarget::PictureFile{entry.size.value_or(0), path.get()}};
  return MediaTarget{MediaTarget::DesktopThumbnail{entry.uri, std::nullopt}};
}

// Call only when the request describes exactly one item, as its first item is used without a
// check.
void describe_one_item(const DetailsRequest& request, bool condensed_dates, const LocationTitle& location_title,
                       DetailsSummary& details) {
  TwFileItem* item = request.first_item();
  const Entry& entry = file_item::entry(item).entry;
  // This code comes from the stored art and goes to the preview and the player, while details.art
  // takes the shown one, so the two can differ.
  const std::uint32_t art = item_art_code(file_item::stored_art(item));
  // The item's icon as its cell shows it, after the user's icon choice for its type.
  details.art = shown_art_code(item);
  const std::string address = details_item_address(item);
  // An address without a parent is titled by itself.
  details.rows = item_detail_rows(item, location_title(parent_location(address).value_or(address)), condensed_dates);
  details.preview = preview_request_for(entry, request.remote, request.remote_previews, art);
  details.content_kind = entry.is_dir ? std::nullopt : mime_class_of(entry);
  // Inside an archive the sections read nothing of the member.
  details.outside_zip = !request.address.starts_with("tw-zip:");
  if (details.outside_zip) details.media = media_of(entry, request.remote, request.remote_previews, art);
  if (!entry.is_virtual) details.properties_target = entry.uri;
  const std::string source = entry.meta.recent_target.value_or(entry.uri);
  // Stricter than playing: an smb address alone is enough for the player, but the metadata key
  // needs a source with a local path.
  if (const std::optional<MediaKind> kind = media_kind_of(entry);
      details.outside_zip && kind && !entry.is_dir && !entry.is_virtual && address_has_local_path(source))
    details.metadata_key = MetadataKey{source, entry.size,
                                       entry.modified ? std::optional<std::uint64_t>(std::uint64_t(*entry.modified))
                                                      : std::nullopt,
                                       *kind};
  details.offer_share = !entry.is_dir && !entry.is_virtual;
}

}  // namespace

// The drive test comes before the counts, so a drive request is never described as an ordinary
// item, even when its count is one.
DetailsSummary details_summary(const DetailsRequest& request, bool condensed_dates, const LocationTitle& location_title) {
  DetailsSummary details;
  details.name = request.title;
  const std::size_t count = request.described_count();
  if (request.describes_drive) {
    const bool removable = !request.describes_drives && request.drive_kind != 0;
    details.art = art_code(removable ? ArtKind::DriveVariant : ArtKind::PlainDrive);
    details.rows = request.rows;
    if (!request.describes_drives && request.capacity_text)
      details.rows.push_back({translate("Space"), *request.capacity_text, "Space"});
    details.show_hint = request.describes_drives;
    // Only a single drive with an address gets a properties target and drive key; several drives
    // get the hint instead.
    if (!request.describes_drives && !request.drive_address.empty()) {
      details.properties_target = request.drive_address;
      details.drive_key = request.drive_address;
    }
    details.preview = PreviewRequest::text_message(count == 0 ? "Select a file to preview." : "No preview available.");
  } else if (count == 1) {
    describe_one_item(request, condensed_dates, location_title, details);
  } else if (count > 1) {
    std::vector<std::uint32_t> arts;
    if (request.selected)
      for (const Ref<TwFileItem>& item : request.selected->items) {
        // With five items selected, the first three give their art and the rest are left out.
        if (arts.size() == kStackedArts) break;
        arts.push_back(shown_art_code(item.get()));
      }
    // Storing the list alternative of the variant, rather than a single code, is what marks the
    // art as belonging to several items.
    details.art = std::move(arts);
    details.show_hint = true;
    details.preview = PreviewRequest::text_message("No preview available.");
  } else {
    details.art = request.location_art.value_or(art_code(ArtKind::PlainFolder));
    details.show_hint = true;
    details.preview = PreviewRequest::text_message("Select a file to preview.");
    // A folder without an address leaves the properties target unset.
    if (!request.address.empty()) details.properties_target = request.address;
  }
  return details;
}

std::vector<DetailsRow> drive_fact_rows(const std::optional<std::string>& kind, std::uint64_t free, std::uint64_t total,
                                        const std::optional<std::string>& file_system) {
  std::vector<DetailsRow> rows;
  if (kind) rows.push_back({translate("Type"), *kind, "Type"});
  // Free space above the total counts as nothing used, since the unsigned subtraction would wrap.
  // The 128-bit type keeps `used * 100` from overflowing on huge sizes.
  unsigned __int128 used = total > free ? total - free : 0;
  // Adding half the total rounds to the nearest percent: total 8 and free 3 give used 5, and (500
  // + 4) / 8 is 63. A zero total gives 0 and avoids the division.
  const unsigned __int128 share = total == 0 ? 0 : (used * 100 + total / 2) / total;
  // The share is at most 100, so narrowing it for std::to_string, which has no 128-bit overload,
  // loses nothing.
  rows.push_back({translate("Space used"), std::to_string(std::uint64_t(share)) + "%", "SpaceUsed"});
  rows.push_back({translate("Space free"), format_size_compact(free), "SpaceFree"});
  rows.push_back({translate("Total size"), format_size_compact(total), "TotalSize"});
  if (file_system && !file_system->empty()) rows.push_back({translate("File system"), *file_system, "FileSystem"});
  return rows;
}

}  // namespace tw
