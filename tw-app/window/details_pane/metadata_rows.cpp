/*
 * Turns a file's media details into the rows the pane lists, and supplies the reader that fetches
 * those details. The reader starts an asynchronous read and, when it completes, passes the details
 * through media_detail_rows to the caller's callback. That function has the shared metadata
 * builders fill groups, then picks fields out by English name in the order of the tables here.
 * Each read owns a stop flag and a helper cell, shared between its callback and the stop function
 * handed back.
 */
#include "tw-app/window/details_pane/metadata_rows.hpp"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <format>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tw-app/folder_view/columns.hpp"
#include "tw-app/player/media_details_reader.hpp"
#include "tw-app/properties/metadata.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/media/media_texts.hpp"

namespace tw {

namespace {

// The fields the pane shows, by kind, in its order (English names).
constexpr std::string_view kPictureRows[] = {"Date taken", "Dimensions",   "Rating",        "Title",         "Tags",
                                             "Authors",    "Camera maker", "Camera model",  "F-stop",        "Exposure time",
                                             "ISO speed",  "Exposure bias", "Focal length", "Flash mode"};
constexpr std::string_view kVideoRows[] = {"Length",        "Frame width", "Frame height", "Frame rate",
                                           "Data rate",     "Total bitrate", "Bit rate",   "Title",
                                           "Contributing artists", "Year",  "Genre"};
constexpr std::string_view kAudioRows[] = {"Length", "Contributing artists", "Album artist", "Album", "Year",
                                           "#",      "Genre",                "Bit rate",     "Title"};

}  // namespace

// The name table decides the order and the groups only supply values, so a field the file lacks is
// skipped and leaves no blank row.
std::vector<DetailsRow> media_detail_rows(const MediaDetails& details, MediaKind kind) {
  const std::span<const std::string_view> names = kind == MediaKind::Picture ? std::span<const std::string_view>(kPictureRows)
                                                  : kind == MediaKind::Video ? std::span<const std::string_view>(kVideoRows)
                                                                             : std::span<const std::string_view>(kAudioRows);
  std::vector<MetadataGroup> groups;
  if (kind == MediaKind::Picture) picture_metadata_rows(std::nullopt, details, groups);
  if (kind == MediaKind::Video) video_metadata_rows(details, groups);
  if (kind == MediaKind::Audio) metadata_rows(details, groups);
  std::vector<DetailsRow> rows;
  // Each row as the properties window's Details tab words it.
  for (std::string_view name : names) {
    if (auto found = find_metadata_row(name, groups)) rows.push_back({found->label, found->value, found->key});
  }
  return rows;
}

DetailsPane::MetadataReader media_details_metadata_reader() {
  return [](const MetadataKey& key, DetailsPane::MetadataDone done) -> std::function<void()> {
    // Held by shared_ptr because the read and the stop function both use it after this lambda has
    // returned.
    auto slot = std::make_shared<MediaHelperCell>();
    auto stopped = std::make_shared<bool>(false);
    // The kind is copied into the callback because `key` is only a reference and may be gone when
    // the details arrive.
    read_media_details_async(key.location, key.kind, key.size, slot,
                             [kind = key.kind, stopped, done = std::move(done)](std::optional<MediaDetails> details) {
                               if (*stopped) return;
                               // A read without details still calls done, with no rows, so the
                               // caller learns that it ended.
                               done(details ? media_detail_rows(*details, kind) : std::vector<DetailsRow>());
                             });
    return [slot, stopped] {
      *stopped = true;
      // The cell can be empty, and g_subprocess_force_exit needs a real process. The flag is set
      // first so that a result still arriving is dropped.
      if (slot->helper) g_subprocess_force_exit(slot->helper.get());
    };
  };
}

}  // namespace tw
