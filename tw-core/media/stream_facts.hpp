// Turning the facts GStreamer reports for a file (streams, playing time, tags) into the media
// record: the rules for bit rates, ratings, years and texts live here, apart from GStreamer, so
// that they can be checked with plain numbers.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/media/media_details.hpp"

namespace tw {

struct VideoFacts {
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  std::optional<U32Pair> frame_rate;
  std::optional<std::uint32_t> bitrate;
};

struct AudioFacts {
  std::optional<std::uint32_t> sample_rate;
  std::optional<std::uint32_t> channels;
  std::optional<std::uint32_t> bitrate;
};

// The tags of a file as far as the record reads them.
struct MediaTags {
  std::map<std::string, std::vector<std::string>> texts;  // by tag name, values in stored order
  std::optional<std::uint32_t> track;
  std::optional<std::int32_t> datetime_year;
  std::optional<std::int32_t> date_year;
  std::optional<std::uint32_t> user_rating;  // 0..100
  std::optional<std::uint32_t> bitrate;
  std::optional<std::uint32_t> nominal_bitrate;
};

struct StreamFacts {
  std::optional<VideoFacts> video;
  std::optional<AudioFacts> audio;
  std::optional<std::uint64_t> duration;  // nanoseconds, as reported
  std::optional<MediaTags> tags;
};

// A fraction in lowest terms with the sign on the numerator; none unless both terms end up
// above 0.
[[nodiscard]] std::optional<U32Pair> reduced_frame_rate(std::int64_t numerator, std::int64_t denominator);
// 0..100 to stars 0..5.
[[nodiscard]] std::uint8_t stars_of_user_rating(std::uint32_t rating);
// The first non-zero of the values.
[[nodiscard]] std::optional<std::uint32_t> first_rate(std::initializer_list<std::uint64_t> values);
// Fills the record from what was found, with the file's size when known.
void fill_stream_facts(const StreamFacts& facts, std::optional<std::uint64_t> size, MediaDetails& record);

}  // namespace tw
