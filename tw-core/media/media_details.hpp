// What the media-details helper finds in one file: tags and stream facts of audio and video,
// metadata of pictures. Every field is optional except rating_readable; an absent field means
// that the reader did not find the fact. The helper writes the record as one JSON line with all
// keys in a fixed order; the application reads it back strictly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw {

enum class MediaKind { Picture, Video, Audio };

[[nodiscard]] const char* media_kind_word(MediaKind kind);

// The registered major type of a content type ("text/x-c" is Text); none for an untyped item,
// GIO's own "inode/" types and anything that is not major/minor.
enum class MimeClass { Application, Audio, Font, Image, Message, Model, Multipart, Text, Video };
[[nodiscard]] std::optional<MimeClass> mime_class_of(std::string_view content_type);
// Pictures, video and audio are the classes that have media details.
[[nodiscard]] std::optional<MediaKind> media_kind_of_class(std::optional<MimeClass> mime_class);
[[nodiscard]] std::optional<MediaKind> parse_media_kind(std::string_view word);

struct NaiveDateTime {
  std::int32_t year = 0;
  std::int32_t month = 0;
  std::int32_t day = 0;
  std::int32_t hour = 0;
  std::int32_t minute = 0;
  std::int32_t second = 0;
  friend bool operator==(const NaiveDateTime&, const NaiveDateTime&) = default;
};

using FloatPair = std::pair<double, double>;
using U32Pair = std::pair<std::uint32_t, std::uint32_t>;

// The fields in their written order: (type, name). One list drives the record, the writer and
// the reader, so the three cannot drift apart.
#define TW_MEDIA_DETAILS_FIELDS(X) \
  X(std::string, title)            \
  X(std::string, subject)          \
  X(std::uint8_t, rating)          \
  X(bool, rating_readable)         \
  X(std::string, tags)             \
  X(std::string, comments)         \
  X(std::string, authors)          \
  X(NaiveDateTime, date_taken)     \
  X(std::string, program_name)     \
  X(std::string, copyright)        \
  X(std::string, publisher)        \
  X(std::string, encoded_by)       \
  X(std::uint32_t, width)          \
  X(std::uint32_t, height)         \
  X(FloatPair, resolution)         \
  X(std::uint32_t, bit_depth)      \
  X(std::uint16_t, color_space)    \
  X(std::string, camera_maker)     \
  X(std::string, camera_model)     \
  X(double, f_number)              \
  X(U32Pair, exposure_time)        \
  X(std::uint32_t, iso)            \
  X(double, exposure_bias)         \
  X(double, focal_length)          \
  X(std::uint16_t, metering_mode)  \
  X(std::uint16_t, flash)          \
  X(std::uint32_t, focal_length_35mm) \
  X(std::string, lens_maker)       \
  X(std::string, lens_model)       \
  X(std::uint16_t, exposure_program) \
  X(std::uint16_t, white_balance)  \
  X(std::string, exif_version)     \
  X(std::uint64_t, length)         \
  X(std::uint32_t, frame_width)    \
  X(std::uint32_t, frame_height)   \
  X(std::uint32_t, data_rate)      \
  X(std::uint32_t, total_bitrate)  \
  X(U32Pair, frame_rate)           \
  X(std::uint32_t, audio_bitrate)  \
  X(std::uint32_t, channels)       \
  X(std::uint32_t, sample_rate)    \
  X(std::string, artists)          \
  X(std::string, album_artist)     \
  X(std::string, album)            \
  X(std::uint32_t, year)           \
  X(std::uint32_t, track)          \
  X(std::string, genre)            \
  X(std::string, composers)        \
  X(std::string, conductors)

namespace media_detail {
template <typename T>
struct Field {
  using type = std::optional<T>;
};
template <>
struct Field<bool> {
  using type = bool;
};
}  // namespace media_detail

// A group of labelled rows as the properties window and the details pane show them.
struct MetadataRow {
  std::string label;  // translated
  std::string value;  // a rating's too: "3 stars" or "Unrated"
  std::optional<std::uint8_t> stars;  // 0 to 5, only for a rating
  friend bool operator==(const MetadataRow&, const MetadataRow&) = default;
};
struct MetadataGroup {
  std::string heading;  // translated
  std::vector<MetadataRow> rows;
};

struct MediaDetails {
#define TW_MEDIA_FIELD(T, name) typename media_detail::Field<T>::type name{};
  TW_MEDIA_DETAILS_FIELDS(TW_MEDIA_FIELD)
#undef TW_MEDIA_FIELD
  // "Audio" with its bit rate, channels and sample rate, each when known.
  [[nodiscard]] MetadataGroup audio_rows() const;
  friend bool operator==(const MediaDetails&, const MediaDetails&) = default;
};

inline constexpr std::size_t kMediaTextLimit = 1024;        // characters kept of each text
inline constexpr std::size_t kMediaAnswerLimit = 262'144;   // bytes of an answer the application reads

// The helper's answer: one compact JSON object with every key, absent ones as null, and a line feed.
[[nodiscard]] std::string write_media_details(const MediaDetails& details);
// Reads an answer back; none for anything that is not exactly a record (see the writer).
[[nodiscard]] std::optional<MediaDetails> read_media_details(std::string_view answer);

// Trims each value, drops empty ones, joins the rest with "; " and keeps the first 1024
// characters; none when nothing is left.
[[nodiscard]] std::optional<std::string> clean_media_texts(const std::vector<std::string>& values);
// The helper's optional size argument: decimal digits with an optional leading plus sign.
[[nodiscard]] std::optional<std::uint64_t> parse_media_size(std::string_view text);

}  // namespace tw
