// What the window hands the details pane to show, and the builder that makes it from the
// selection's description.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tw-app/window/details_pane/details_request.hpp"
#include "tw-app/window/details_pane/preview_request.hpp"
#include "tw-core/media/media_details.hpp"
#include "tw-core/settings/model/sub_records.hpp"

namespace tw {

// The file whose media metadata the pane reads; the two numbers tell versions of it apart.
struct MetadataKey {
  std::string location;
  std::optional<std::uint64_t> size;
  std::optional<std::uint64_t> modified;
  MediaKind kind = MediaKind::Picture;
  friend bool operator==(const MetadataKey&, const MetadataKey&) = default;
};

// What the media section shows in place of the large art: a picture file (its local path), a
// file to play, the desktop's thumbnail of an item, or a folder's own picture.
struct MediaTarget {
  struct PictureFile {
    std::uint64_t size = 0;
    std::string location;
    friend bool operator==(const PictureFile&, const PictureFile&) = default;
  };
  struct Playable {
    std::string location;
    std::uint32_t icon = 0;
    bool video = false;
    bool local_only = false;
    friend bool operator==(const Playable&, const Playable&) = default;
  };
  struct DesktopThumbnail {
    std::string address;
    std::optional<std::string> fallback;
    friend bool operator==(const DesktopThumbnail&, const DesktopThumbnail&) = default;
  };
  struct FolderPicture {
    std::string address;
    std::optional<std::string> second;
    friend bool operator==(const FolderPicture&, const FolderPicture&) = default;
  };
  std::variant<PictureFile, Playable, DesktopThumbnail, FolderPicture> kind;
  friend bool operator==(const MediaTarget&, const MediaTarget&) = default;
};

struct DetailsSummary {
  std::optional<MetadataKey> metadata_key;
  PreviewRequest preview;
  std::string name;
  std::vector<DetailsRow> rows;
  // One art code, or one per shown item of several.
  std::variant<std::uint32_t, std::vector<std::uint32_t>> art = std::uint32_t(7);
  std::optional<std::string> properties_target;
  std::optional<std::string> drive_key;
  std::optional<MediaTarget> media;
  // The item's kind of content (none for folders and untyped items), and whether the shown
  // folder lies outside every archive.
  std::optional<MimeClass> content_kind;
  bool outside_zip = true;
  bool show_small_art = true;
  bool offer_share = false;
  bool show_hint = false;
  bool show_properties_button = true;
};

// How the builder words an item's folder.
using LocationTitle = std::function<std::string(const std::string& address)>;

// The record for the request: the folder and its count, several items' arts (at most three),
// or one item's art, facts, preview and media; drives as the request describes them.
[[nodiscard]] DetailsSummary details_summary(const DetailsRequest& request, bool condensed_dates,
                                          const LocationTitle& location_title);

// A drive's facts as rows: its kind and file system when known, and its space.
[[nodiscard]] std::vector<DetailsRow> drive_fact_rows(const std::optional<std::string>& kind, std::uint64_t free,
                                                      std::uint64_t total,
                                                      const std::optional<std::string>& file_system);

}  // namespace tw
