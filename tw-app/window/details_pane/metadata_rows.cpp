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
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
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

std::string fill(std::string_view message, std::string value) {
  return fill_placeholders(translate(message), {{"value", std::move(value)}});
}

// `decimals` places, then trailing zeros and a bare point dropped: 2.8, 4, 72.
std::string trimmed_number(double value, int decimals) {
  std::string text = std::format("{:.{}f}", value, decimals);
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return format_decimal(text);
}

std::string length_text(std::uint64_t nanoseconds) {
  // Rounded to the second; the add stops at the end of the range instead of wrapping to zero.
  constexpr std::uint64_t kHalf = 500'000'000;
  const std::uint64_t total =
      nanoseconds > std::numeric_limits<std::uint64_t>::max() - kHalf ? std::numeric_limits<std::uint64_t>::max()
                                                                      : nanoseconds + kHalf;
  return std::format("{:02}:{:02}:{:02}", total / 3'600'000'000'000ull, (total / 60'000'000'000ull) % 60,
                     (total / 1'000'000'000ull) % 60);
}

std::optional<std::string> exposure_time_text(std::pair<std::uint32_t, std::uint32_t> time) {
  const auto [numerator, denominator] = time;
  if (numerator == 0) return fill("{value} sec.", "0");
  if (denominator == 0) return std::nullopt;
  if (numerator < denominator)
    return fill("{value} sec.", "1/" + std::format("{:.0f}", std::round(double(denominator) / numerator)));
  return fill("{value} sec.", trimmed_number(double(numerator) / denominator, 1));
}

std::string flash_text(std::uint16_t flash) {
  const bool fired = (flash & 1) != 0;
  static constexpr std::string_view kNotFired[] = {"No flash", "No flash", "No flash, compulsory", "No flash, auto"};
  static constexpr std::string_view kFired[] = {"Flash", "Flash, compulsory", "Flash", "Flash, auto"};
  const unsigned mode = (flash / 8) % 4;
  std::string text = translate(fired ? kFired[mode] : kNotFired[mode]);
  if ((flash & 64) != 0) text = fill_placeholders(translate("{flash}, red-eye reduction"), {{"flash", text}});
  return text;
}

std::optional<std::string> date_taken_text(const NaiveDateTime& when) {
  GDateTime* local = g_date_time_new_local(when.year, when.month, when.day, when.hour, when.minute, when.second);
  if (local == nullptr) return std::nullopt;
  const std::int64_t unix_time = g_date_time_to_unix(local);
  g_date_time_unref(local);
  if (unix_time < 0) return std::nullopt;
  return format_timestamp(unix_time);
}

// Every row the kind may show, by English name; blank texts are left out.
std::map<std::string_view, std::string> known_rows(const MediaDetails& d) {
  std::map<std::string_view, std::string> rows;
  const auto text = [&](std::string_view name, const std::optional<std::string>& value) {
    if (value && value->find_first_not_of(" \t\n\r\f\v") != std::string::npos) rows[name] = *value;
  };
  const auto number = [&](std::string_view name, const auto& value) {
    if (value) rows[name] = std::to_string(*value);
  };
  text("Title", d.title);
  text("Tags", d.tags);
  text("Authors", d.authors);
  text("Camera maker", d.camera_maker);
  text("Camera model", d.camera_model);
  text("Contributing artists", d.artists);
  text("Album artist", d.album_artist);
  text("Album", d.album);
  text("Genre", d.genre);
  number("Year", d.year);
  number("#", d.track);
  number("Frame width", d.frame_width);
  number("Frame height", d.frame_height);
  // The pane leaves an unrated file's rating out.
  if (const unsigned stars = std::min<unsigned>(d.rating.value_or(0), 5); stars > 0)
    rows["Rating"] = fill_placeholders(translate_plural("{count} star", "{count} stars", stars),
                                       {{"count", std::to_string(stars)}});
  if (d.date_taken)
    if (auto when = date_taken_text(*d.date_taken)) rows["Date taken"] = *when;
  // Worded as the pane's own picture row, which this row stands in for.
  if (d.width && d.height)
    rows["Dimensions"] = translate_format("{width} \u00D7 {height} pixels",
                                          {{"width", std::to_string(*d.width)}, {"height", std::to_string(*d.height)}});
  if (d.f_number) rows["F-stop"] = fill("f/{value}", trimmed_number(*d.f_number, 1));
  if (d.exposure_time)
    if (auto time = exposure_time_text(*d.exposure_time)) rows["Exposure time"] = *time;
  if (d.iso) rows["ISO speed"] = fill("ISO-{value}", std::to_string(*d.iso));
  if (d.exposure_bias)
    rows["Exposure bias"] = fill("{value} step", (*d.exposure_bias > 0 ? "+" : "") + trimmed_number(*d.exposure_bias, 1));
  if (d.focal_length) rows["Focal length"] = fill("{value} mm", trimmed_number(*d.focal_length, 0));
  if (d.flash) rows["Flash mode"] = flash_text(*d.flash);
  if (d.length) rows["Length"] = length_text(*d.length);
  if (d.frame_rate) {
    const auto [numerator, denominator] = *d.frame_rate;
    rows["Frame rate"] =
        fill("{value} frames/second", format_decimal(std::format("{:.2f}", double(numerator) / std::max(denominator, 1u))));
  }
  if (d.data_rate) rows["Data rate"] = format_bitrate(*d.data_rate);
  if (d.total_bitrate) rows["Total bitrate"] = format_bitrate(*d.total_bitrate);
  if (d.audio_bitrate) rows["Bit rate"] = format_bitrate(*d.audio_bitrate);
  return rows;
}

}  // namespace

std::vector<DetailsRow> media_detail_rows(const MediaDetails& details, MediaKind kind) {
  const std::span<const std::string_view> names = kind == MediaKind::Picture ? std::span<const std::string_view>(kPictureRows)
                                                  : kind == MediaKind::Video ? std::span<const std::string_view>(kVideoRows)
                                                                             : std::span<const std::string_view>(kAudioRows);
  const std::map<std::string_view, std::string> known = known_rows(details);
  std::vector<DetailsRow> rows;
  for (std::string_view name : names)
    if (auto found = known.find(name); found != known.end())
      rows.push_back({translate(name), found->second, std::string(name)});
  return rows;
}

DetailsPane::MetadataReader media_details_metadata_reader() {
  return [](const MetadataKey& key, DetailsPane::MetadataDone done) -> std::function<void()> {
    auto slot = std::make_shared<MediaHelperCell>();
    auto stopped = std::make_shared<bool>(false);
    read_media_details_async(key.location, key.kind, key.size, slot,
                             [kind = key.kind, stopped, done = std::move(done)](std::optional<MediaDetails> details) {
                               if (*stopped) return;
                               done(details ? media_detail_rows(*details, kind) : std::vector<DetailsRow>());
                             });
    return [slot, stopped] {
      *stopped = true;
      if (slot->helper) g_subprocess_force_exit(slot->helper.get());
    };
  };
}

}  // namespace tw
