/*
 * Turns the stream, duration and tag facts of one file into fields of a MediaDetails record.
 * fill_stream_facts works in a fixed order: duration and stream values first, then tags, then
 * rates worked out from the file size. The later steps fill gaps by testing which fields are still
 * empty, so reordering them changes the results. The small helpers hold the number rules and keep
 * no state.
 */
#include "tw-core/media/stream_facts.hpp"

#include <limits>
#include <numeric>

namespace tw {

namespace {

// The largest 64-bit value is GStreamer's mark for an unknown time, not a length.
constexpr std::uint64_t kNoTime = std::numeric_limits<std::uint64_t>::max();

std::optional<std::string> tag_text(const MediaTags& tags, const char* name) {
  auto it = tags.texts.find(name);
  return it == tags.texts.end() ? std::nullopt : clean_media_texts(it->second);
}

}  // namespace

std::optional<U32Pair> reduced_frame_rate(std::int64_t numerator, std::int64_t denominator) {
  if (denominator == 0) return std::nullopt;
  if (numerator == 0) return std::nullopt;  // 0/1: no frame rate
  if (denominator < 0) {
    numerator = -numerator;
    denominator = -denominator;
  }
  // The divisor is at least 1 because the denominator is above 0 here. Reducing before the range
  // check lets large terms through if they shrink enough: -60/-2 becomes 60/2, then 30/1.
  const std::int64_t divisor = std::gcd(numerator, denominator);
  numerator /= divisor;
  denominator /= divisor;
  if (numerator <= 0 || numerator > std::numeric_limits<std::uint32_t>::max() ||
      denominator > std::numeric_limits<std::uint32_t>::max())
    return std::nullopt;
  return U32Pair{std::uint32_t(numerator), std::uint32_t(denominator)};
}

// The bands 13..37, 38..62 and 63..87 centre on 25, 50 and 75. Only 0 gives no stars, and values
// above 100 give 5.
std::uint8_t stars_of_user_rating(std::uint32_t rating) {
  if (rating == 0) return 0;
  if (rating <= 12) return 1;
  if (rating <= 37) return 2;
  if (rating <= 62) return 3;
  if (rating <= 87) return 4;
  return 5;
}

// Zero counts as unknown and is skipped. A rate beyond 32 bits is capped, so 5000000000 gives
// 4294967295.
std::optional<std::uint32_t> first_rate(std::initializer_list<std::uint64_t> values) {
  for (std::uint64_t v : values)
    if (v != 0) return std::uint32_t(std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()));
  return std::nullopt;
}

void fill_stream_facts(const StreamFacts& facts, std::optional<std::uint64_t> size, MediaDetails& record) {
  // Also guards the division by the duration further down.
  const bool timed = facts.duration && *facts.duration != 0 && *facts.duration != kNoTime;
  if (timed) record.length = facts.duration;
  if (facts.video) {
    record.frame_width = facts.video->width;
    record.frame_height = facts.video->height;
    record.frame_rate = facts.video->frame_rate;
    record.data_rate = facts.video->bitrate;
  }
  if (facts.audio) {
    record.audio_bitrate = facts.audio->bitrate;
    record.channels = facts.audio->channels;
    record.sample_rate = facts.audio->sample_rate;
  }
  if (facts.tags) {
    const MediaTags& tags = *facts.tags;
    record.title = tag_text(tags, "title");
    record.comments = tag_text(tags, "comment");
    if (!record.comments) record.comments = tag_text(tags, "description");
    record.artists = tag_text(tags, "artist");
    record.album_artist = tag_text(tags, "album-artist");
    record.album = tag_text(tags, "album");
    record.genre = tag_text(tags, "genre");
    record.composers = tag_text(tags, "composer");
    record.conductors = tag_text(tags, "conductor");
    record.publisher = tag_text(tags, "publisher");
    record.encoded_by = tag_text(tags, "encoded-by");
    record.copyright = tag_text(tags, "copyright");
    record.tags = tag_text(tags, "keywords");
    if (tags.track && *tags.track != 0) record.track = tags.track;
    std::optional<std::int32_t> year;
    // A negative datetime year gives way to the date year: -1 and 1999 give 1999. A final year of
    // 0 or less leaves the record's year alone.
    if (tags.datetime_year && *tags.datetime_year >= 0) year = tags.datetime_year;
    else if (tags.date_year) year = tags.date_year;
    if (year && *year > 0) record.year = std::uint32_t(*year);
    if (tags.user_rating) record.rating = stars_of_user_rating(*tags.user_rating);
    // The nominal rate is consulted only when there is no bitrate tag at all.
    if (!record.frame_width && !record.audio_bitrate)
      record.audio_bitrate = tags.bitrate ? first_rate({*tags.bitrate}) : first_rate({tags.nominal_bitrate.value_or(0)});
  }
  std::optional<std::uint32_t> file_rate;
  if (size && timed) {
    // Bits per second: 1000000 bytes over 2000000000 ns give 4000000. The product needs 128 bits,
    // since size times 8000000000 passes 64 bits from about 2.3 GB. A result that doesn't fit 32
    // bits is dropped, not capped.
    const unsigned __int128 rate = (unsigned __int128)(*size) * 8u * 1'000'000'000u / *facts.duration;
    if (rate < (unsigned __int128)(1) << 32) file_rate = std::uint32_t(rate);
  }
  if (!facts.video) {
    // Without video the whole file is taken as audio, so its average rate stands in for a missing
    // audio rate.
    if (facts.audio && !record.audio_bitrate) record.audio_bitrate = file_rate;
  } else {
    if (record.data_rate && record.audio_bitrate) {
      const std::uint64_t sum = std::uint64_t(*record.data_rate) + *record.audio_bitrate;
      record.total_bitrate = std::uint32_t(std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
    } else {
      record.total_bitrate = file_rate;
    }
    // The total can only be the file's average here, as the sum above needs a data rate. An
    // average of 1000000 with 128000 of audio leaves 872000 for video; 0 keeps the subtraction
    // from wrapping.
    if (!record.data_rate && record.total_bitrate) {
      if (!facts.audio) record.data_rate = record.total_bitrate;
      else if (record.audio_bitrate)
        record.data_rate = *record.total_bitrate > *record.audio_bitrate ? *record.total_bitrate - *record.audio_bitrate : 0;
    }
  }
  record.rating_readable = true;
}

}  // namespace tw
