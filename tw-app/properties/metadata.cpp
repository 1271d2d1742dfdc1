/*
 * Turns the facts of one item and the details read from its media file into ordered groups of
 * translated label and value rows. The entry point is details_groups, which picks the picture,
 * video or audio rows by media kind and puts the file's own rows last. Rows are built through
 * small helpers that skip a value that is absent, and add_group then drops a group left without
 * rows, so the builders can list every possible row without checking first. The text functions
 * turn raw numbers and codes into display text. Going the other way, find_metadata_row looks a row
 * up in finished groups by its untranslated label.
 */
#include "tw-app/properties/metadata.hpp"

#include <gio/gio.h>
#include <glib.h>

#include <algorithm>
#include <cmath>
#include <format>
#include <limits>

#include "tw-app/folder_view/columns.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/media/media_texts.hpp"

namespace tw {
namespace {

// The message is translated while it still holds {value}, because that unfilled form is the
// catalogue key. Filling first would make a different key for each value.
std::string fill(std::string_view message, std::string value) {
  return fill_placeholders(translate(message), {{"value", std::move(value)}});
}

void text_row(MetadataGroup& group, std::string_view label, const std::optional<std::string>& value) {
  if (value) push_metadata_row(group, label, *value);
}

// std::to_string adds no digit grouping, so a year is written as 2024. A present zero still gets
// its row; an absent value gets none.
template <typename T>
void number_row(MetadataGroup& group, std::string_view label, const std::optional<T>& value) {
  if (value) push_metadata_row(group, label, std::to_string(*value));
}

// Builds the row by hand because it also carries the star count, which find_metadata_row reads
// later. For the same reason the label is translated here: lookups compare translated labels. A
// file without a rating still gets a row, "Unrated" with 0 stars, as long as rating_readable is
// set.
void rating_row(MetadataGroup& group, const MediaDetails& d) {
  if (!d.rating && !d.rating_readable) return;
  // Clamped before the narrowing cast, so a stored rating of 9 shows as 5 stars and a missing one
  // counts as 0.
  const auto stars = std::uint8_t(std::min<unsigned>(d.rating.value_or(0), 5));
  group.rows.push_back({translate("Rating"), stars_text(stars), stars});
}

// Takes the group by value, so callers move theirs in and must not use it afterwards.
void add_group(std::vector<MetadataGroup>& out, MetadataGroup group) {
  if (!group.rows.empty()) out.push_back(std::move(group));
}

// Reads the fields as wall-clock time in the local time zone. Gives none, and so no row, for
// fields that form no real date, and for moments before 1970, whose Unix time is negative.
std::optional<std::string> date_taken_text(const NaiveDateTime& when) {
  GDateTime* local = g_date_time_new_local(when.year, when.month, when.day, when.hour, when.minute, when.second);
  // GLib returns null for fields out of range, such as month 13 or 30 February.
  if (local == nullptr) return std::nullopt;
  const std::int64_t unix_time = g_date_time_to_unix(local);
  g_date_time_unref(local);
  if (unix_time < 0) return std::nullopt;
  return format_timestamp(unix_time);
}

// A code without a text here, 0 included, gives none, and the caller then leaves the row out
// instead of showing a bare number.
std::optional<std::string> metering_text(std::uint16_t code) {
  switch (code) {
    case 1: return translate("Average");
    case 2: return translate("Center Weighted Average");
    case 3: return translate("Spot");
    case 4: return translate("Multi Spot");
    case 5: return translate("Pattern");
    case 6: return translate("Partial");
    case 255: return translate("Other");
    default: return std::nullopt;
  }
}

std::optional<std::string> program_text(std::uint16_t code) {
  static constexpr const char* kPrograms[] = {"Manual",           "Normal",         "Aperture priority",
                                              "Shutter priority", "Creative program", "Action program",
                                              "Portrait mode",    "Landscape mode"};
  // The codes start at 1 and the table at 0, so this check guards the index: code 1 reads
  // "Manual", code 8 "Landscape mode", and 0 or 9 would fall outside the table.
  if (code < 1 || code > 8) return std::nullopt;
  return translate(kPrograms[code - 1]);
}

// The rows shared by all three media kinds, in one fixed order. Pictures show both Subject and
// Tags, videos only Tags, audio neither.
void description_rows(const MediaDetails& d, MetadataGroup& g, bool subject, bool tags) {
  text_row(g, "Title", d.title);
  if (subject) text_row(g, "Subject", d.subject);
  rating_row(g, d);
  if (tags) text_row(g, "Tags", d.tags);
  text_row(g, "Comments", d.comments);
}

MetadataGroup origin_rows(const MediaDetails& d) {
  MetadataGroup g{translate("Origin"), {}};
  text_row(g, "Publisher", d.publisher);
  text_row(g, "Encoded by", d.encoded_by);
  text_row(g, "Copyright", d.copyright);
  return g;
}

MetadataGroup content_rows(const MediaDetails& d) {
  MetadataGroup g{translate("Content"), {}};
  text_row(g, "Composers", d.composers);
  text_row(g, "Conductors", d.conductors);
  return g;
}

// A file: URI is shown as a plain path. Other locations, and a file: URI for which GIO gives no
// local path, fall through to the title from location_title.
std::string file_location_text(const std::string& parent, const Environment& titles) {
  if (parent.starts_with("file:")) {
    Ref<GFile> file = adopt(g_file_new_for_uri(parent.c_str()));
    if (GLibPtr<char> path{g_file_get_path(file.get())}) {
      // File names on Linux are arbitrary bytes while GTK labels need UTF-8, so invalid bytes are
      // replaced for display. The result is therefore not fit for opening the folder.
      GLibPtr<char> valid{g_utf8_make_valid(path.get(), -1)};
      return valid.get();
    }
  }
  return location_title(titles, parent);
}

MetadataGroup file_rows(const ItemFacts& facts, const Environment& titles) {
  const Entry& e = facts.entry;
  MetadataGroup g{translate("File"), {}};
  push_metadata_row(g, "Name", e.name);
  push_metadata_row(g, "Type", e.type_label);
  if (facts.parent) push_metadata_row(g, "File location", file_location_text(*facts.parent, titles));
  if (facts.created) push_metadata_row(g, "Date created", format_local_timestamp(*facts.created));
  if (e.modified) push_metadata_row(g, "Date modified", format_timestamp(*e.modified));
  if (e.size) push_metadata_row(g, "Size", format_size(*e.size));
  std::string letters;
  // R stands for a cleared owner write bit, whoever is looking, and is left out when the mode is
  // unknown. With the next two tests, a file named .notes with mode 0444 gets "RHA", and a plain
  // writable folder gets no letters.
  if (facts.mode && (*facts.mode & 0200) == 0) letters += 'R';
  if (e.name.starts_with('.')) letters += 'H';
  if (!e.is_dir) letters += 'A';
  push_metadata_row(g, "Attributes", letters);
  text_row(g, "Owner", facts.owner);
  push_metadata_row(g, "Computer", translate_format("{name} (this PC)", {{"name", g_get_host_name()}}));
  return g;
}

}  // namespace

std::optional<MediaKind> media_kind_of(std::string_view content_type) {
  const std::string type(content_type);
  GLibPtr<char> mime{g_content_type_get_mime_type(type.c_str())};
  // When GLib knows no MIME type for the content type, the content type itself is tested against
  // the prefixes below.
  const std::string text = mime ? std::string(mime.get()) : type;
  if (text.size() < 6) return std::nullopt;
  if (text.starts_with("image/")) return MediaKind::Picture;
  if (text.starts_with("video/")) return MediaKind::Video;
  if (text.starts_with("audio/")) return MediaKind::Audio;
  return std::nullopt;
}

std::string format_trimmed_number(double value, int decimals) {
  std::string text = std::format("{:.{}f}", value, decimals);
  // Zeros are cut only behind a decimal point; without this test 300 with no decimals would shrink
  // to 3. std::format writes a dot in any locale here, so the trimming has to come before
  // format_decimal.
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return format_decimal(text);
}

std::string dpi_text(double value) { return fill("{value} dpi", format_trimmed_number(value, 0)); }

std::string pixel_count_text(std::uint64_t count) {
  return fill_placeholders(translate_plural("{count} pixel", "{count} pixels", count),
                           {{"count", std::to_string(count)}});
}

std::string stars_text(unsigned stars) {
  if (stars == 0) return translate("Unrated");
  return fill_placeholders(translate_plural("{count} star", "{count} stars", stars), {{"count", std::to_string(stars)}});
}

std::string media_length_text(std::uint64_t nanoseconds) {
  constexpr std::uint64_t kHalf = 500'000'000;
  // Near the top of the range the sum would wrap round to almost zero, so it stays at the maximum
  // instead.
  const std::uint64_t total =
      nanoseconds > std::numeric_limits<std::uint64_t>::max() - kHalf ? std::numeric_limits<std::uint64_t>::max()
                                                                      : nanoseconds + kHalf;
  return std::format("{:02}:{:02}:{:02}", total / 3'600'000'000'000ull, (total / 60'000'000'000ull) % 60,
                     (total / 1'000'000'000ull) % 60);
}

std::optional<std::string> exposure_time_text(std::uint32_t numerator, std::uint32_t denominator) {
  // Tested before the denominator, so 0/0 reads as 0 seconds and does not lose its row.
  if (numerator == 0) return fill("{value} sec.", "0");
  if (denominator == 0) return std::nullopt;
  // Times under a second become a fraction with numerator 1: 10/2500 gives 1/250. Longer ones
  // become a decimal number, so 3/2 gives 1.5.
  if (numerator < denominator)
    return fill("{value} sec.", "1/" + std::format("{:.0f}", std::round(double(denominator) / numerator)));
  return fill("{value} sec.", format_trimmed_number(double(numerator) / denominator, 1));
}

// The value is a set of bits: bit 0 says whether the flash fired, bits 3 and 4 hold the mode that
// indexes both tables, and bit 6 adds red-eye reduction. For example 89 is 64 + 16 + 8 + 1, so it
// fired, the mode is 11 % 4 = 3, and the text is "Flash, auto, red-eye reduction".
std::string flash_mode_text(std::uint16_t flash) {
  const bool fired = (flash & 1) != 0;
  static constexpr std::string_view kNotFired[] = {"No flash", "No flash", "No flash, compulsory", "No flash, auto"};
  static constexpr std::string_view kFired[] = {"Flash", "Flash, compulsory", "Flash", "Flash, auto"};
  // Dividing by 8 drops bits 0 to 2, and the remainder keeps the index within the four entries of
  // each table.
  const unsigned mode = (flash / 8) % 4;
  std::string text = translate(fired ? kFired[mode] : kNotFired[mode]);
  if ((flash & 64) != 0) text = fill_placeholders(translate("{flash}, red-eye reduction"), {{"flash", text}});
  return text;
}

// Works with empty details too: if the item's pixel size is known, the Image group still shows the
// dimensions.
void picture_metadata_rows(std::optional<PixelSize> pixels, const MediaDetails& d, std::vector<MetadataGroup>& out) {
  MetadataGroup description{translate("Description"), {}};
  description_rows(d, description, true, true);
  add_group(out, std::move(description));

  MetadataGroup origin{translate("Origin"), {}};
  text_row(origin, "Authors", d.authors);
  if (d.date_taken)
    if (auto when = date_taken_text(*d.date_taken)) push_metadata_row(origin, "Date taken", *when);
  text_row(origin, "Program name", d.program_name);
  text_row(origin, "Copyright", d.copyright);
  add_group(out, std::move(origin));

  MetadataGroup image{translate("Image"), {}};
  // The file's own width and height when it gives both (as stored, so a photo turned by its
  // orientation keeps its stored sides), else the item's pixel size.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> size;
  if (d.width && d.height)
    size = {{*d.width, *d.height}};
  else if (pixels)
    size = {{pixels->width, pixels->height}};
  if (size) {
    push_metadata_row(image, "Dimensions",
                      translate_format("{width} x {height}", {{"width", std::to_string(size->first)},
                                                              {"height", std::to_string(size->second)}}));
    push_metadata_row(image, "Width", pixel_count_text(size->first));
    push_metadata_row(image, "Height", pixel_count_text(size->second));
  }
  if (d.resolution) {
    push_metadata_row(image, "Horizontal resolution", dpi_text(d.resolution->first));
    push_metadata_row(image, "Vertical resolution", dpi_text(d.resolution->second));
  }
  number_row(image, "Bit depth", d.bit_depth);
  // Values other than 1 and 65535 get no row.
  if (d.color_space == 1) push_metadata_row(image, "Color representation", translate("sRGB"));
  if (d.color_space == 65535) push_metadata_row(image, "Color representation", translate("Uncalibrated"));
  add_group(out, std::move(image));

  MetadataGroup camera{translate("Camera"), {}};
  text_row(camera, "Camera maker", d.camera_maker);
  text_row(camera, "Camera model", d.camera_model);
  if (d.f_number) push_metadata_row(camera, "F-stop", fill("f/{value}", format_trimmed_number(*d.f_number, 1)));
  if (d.exposure_time)
    if (auto time = exposure_time_text(d.exposure_time->first, d.exposure_time->second))
      push_metadata_row(camera, "Exposure time", *time);
  if (d.iso) push_metadata_row(camera, "ISO speed", fill("ISO-{value}", std::to_string(*d.iso)));
  // Negative numbers bring their own sign, so only the plus is added by hand: 0.33 gives +0.3
  // step, -1.0 gives -1 step, and 0 stays unsigned.
  if (d.exposure_bias)
    push_metadata_row(camera, "Exposure bias",
                      fill("{value} step", (*d.exposure_bias > 0 ? "+" : "") + format_trimmed_number(*d.exposure_bias, 1)));
  if (d.focal_length) push_metadata_row(camera, "Focal length", fill("{value} mm", format_trimmed_number(*d.focal_length, 0)));
  if (d.metering_mode)
    if (auto text = metering_text(*d.metering_mode)) push_metadata_row(camera, "Metering mode", *text);
  if (d.flash) push_metadata_row(camera, "Flash mode", flash_mode_text(*d.flash));
  number_row(camera, "35mm focal length", d.focal_length_35mm);
  add_group(out, std::move(camera));

  MetadataGroup advanced{translate("Advanced photo"), {}};
  text_row(advanced, "Lens maker", d.lens_maker);
  text_row(advanced, "Lens model", d.lens_model);
  if (d.exposure_program)
    if (auto text = program_text(*d.exposure_program)) push_metadata_row(advanced, "Exposure program", *text);
  if (d.white_balance == 0) push_metadata_row(advanced, "White balance", translate("Auto"));
  if (d.white_balance == 1) push_metadata_row(advanced, "White balance", translate("Manual"));
  text_row(advanced, "EXIF version", d.exif_version);
  add_group(out, std::move(advanced));
}

void video_metadata_rows(const MediaDetails& d, std::vector<MetadataGroup>& out) {
  MetadataGroup description{translate("Description"), {}};
  description_rows(d, description, false, true);
  add_group(out, std::move(description));
  MetadataGroup video{translate("Video"), {}};
  if (d.length) push_metadata_row(video, "Length", media_length_text(*d.length));
  number_row(video, "Frame width", d.frame_width);
  number_row(video, "Frame height", d.frame_height);
  if (d.data_rate) push_metadata_row(video, "Data rate", format_bitrate(*d.data_rate));
  if (d.total_bitrate) push_metadata_row(video, "Total bitrate", format_bitrate(*d.total_bitrate));
  // The rate is a fraction, shown with exactly two decimals: 30000/1001 gives 29.97 and 25/1 gives
  // 25.00. A denominator of 0 is taken as 1, which avoids showing an infinite rate.
  if (d.frame_rate) {
    const auto [numerator, denominator] = *d.frame_rate;
    push_metadata_row(video, "Frame rate",
                      fill("{value} frames/second",
                           format_decimal(std::format("{:.2f}", double(numerator) / std::max(denominator, 1u)))));
  }
  add_group(out, std::move(video));
  add_group(out, d.audio_rows());
  MetadataGroup media{translate("Media"), {}};
  text_row(media, "Contributing artists", d.artists);
  number_row(media, "Year", d.year);
  text_row(media, "Genre", d.genre);
  add_group(out, std::move(media));
  add_group(out, origin_rows(d));
  add_group(out, content_rows(d));
}

// The rows for audio files; details_groups calls this for MediaKind::Audio.
void metadata_rows(const MediaDetails& d, std::vector<MetadataGroup>& out) {
  MetadataGroup description{translate("Description"), {}};
  description_rows(d, description, false, false);
  add_group(out, std::move(description));
  MetadataGroup media{translate("Media"), {}};
  text_row(media, "Contributing artists", d.artists);
  text_row(media, "Album artist", d.album_artist);
  text_row(media, "Album", d.album);
  number_row(media, "Year", d.year);
  number_row(media, "#", d.track);
  text_row(media, "Genre", d.genre);
  if (d.length) push_metadata_row(media, "Length", media_length_text(*d.length));
  add_group(out, std::move(media));
  add_group(out, d.audio_rows());
  add_group(out, origin_rows(d));
  add_group(out, content_rows(d));
}

std::vector<MetadataGroup> details_groups(const ItemFacts& facts, std::optional<MediaKind> kind,
                                          const std::optional<MediaDetails>& media, const Environment& titles) {
  std::vector<MetadataGroup> out;
  // With no media details read, an empty set stands in, so the builders need no case of their own
  // for it.
  const MediaDetails details = media.value_or(MediaDetails{});
  if (kind == MediaKind::Picture) picture_metadata_rows(facts.entry.meta.pixel_size, details, out);
  if (kind == MediaKind::Video) video_metadata_rows(details, out);
  if (kind == MediaKind::Audio) metadata_rows(details, out);
  // Added for every item, whatever its kind; an item that is no media file gets just this group.
  add_group(out, file_rows(facts, titles));
  return out;
}

// Takes the untranslated label and compares its translation with the row labels, so the groups
// must have been built in the same language. The first match in group order decides, even if a
// later group has a row with the same label.
std::optional<FoundMetadataRow> find_metadata_row(std::string_view label_id, const std::vector<MetadataGroup>& groups) {
  const std::string label = translate(label_id);
  for (const MetadataGroup& group : groups)
    for (const MetadataRow& row : group.rows)
      if (row.label == label) {
        // An unrated file does have a Rating row, with 0 stars, but it is reported as not found
        // because it holds no rating.
        if (row.stars == 0) return std::nullopt;
        return FoundMetadataRow{label, std::string(label_id), row.value};
      }
  return std::nullopt;
}

}  // namespace tw
