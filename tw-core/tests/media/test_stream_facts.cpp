// The rules that turn reported streams, times and tags into the record's numbers and texts.
#include <gtest/gtest.h>

#include "tw-core/media/stream_facts.hpp"

namespace tw {
namespace {

TEST(StreamFacts, RatingsFrameRatesAndRates) {
  struct Stars {
    std::uint32_t rating;
    std::uint8_t stars;
  } stars[] = {{0, 0}, {1, 1}, {12, 1}, {13, 2}, {37, 2}, {38, 3}, {50, 3}, {62, 3}, {63, 4}, {87, 4}, {88, 5}, {100, 5}};
  for (const Stars& s : stars) EXPECT_EQ(stars_of_user_rating(s.rating), s.stars) << s.rating;

  EXPECT_EQ(reduced_frame_rate(60000, 2002), (U32Pair{30000, 1001}));
  EXPECT_EQ(reduced_frame_rate(-30, -1), (U32Pair{30, 1}));
  EXPECT_EQ(reduced_frame_rate(0, 1), std::nullopt);
  EXPECT_EQ(reduced_frame_rate(25, 0), std::nullopt);
  EXPECT_EQ(reduced_frame_rate(-25, 1), std::nullopt);
}

struct Found {
  StreamFacts facts;
  std::optional<std::uint64_t> size;
};

MediaDetails filled(const Found& f) {
  MediaDetails record;
  fill_stream_facts(f.facts, f.size, record);
  return record;
}

TEST(StreamFacts, BitRatesOfVideoAndAudio) {
  constexpr std::uint64_t kTenSeconds = 10'000'000'000ull;
  // Both streams with rates: the total is their sum.
  MediaDetails both = filled({{VideoFacts{320, 240, U32Pair{25, 1}, 1'000'000}, AudioFacts{48000, 2, 128'000}, kTenSeconds, {}},
                              std::nullopt});
  EXPECT_EQ(both.total_bitrate, 1'128'000u);
  EXPECT_EQ(both.data_rate, 1'000'000u);
  EXPECT_TRUE(both.rating_readable);
  // No stream rates: the file rate is the total; with a silent audio rate the video's stays absent.
  MediaDetails no_rates = filled({{VideoFacts{}, AudioFacts{}, kTenSeconds, {}}, 10'000'000});
  EXPECT_EQ(no_rates.total_bitrate, 8'000'000u);
  EXPECT_FALSE(no_rates.data_rate);
  MediaDetails video_only = filled({{VideoFacts{}, std::nullopt, kTenSeconds, {}}, 10'000'000});
  EXPECT_EQ(video_only.total_bitrate, 8'000'000u);
  EXPECT_EQ(video_only.data_rate, 8'000'000u);
  // The audio's known rate is taken off the total, never below 0.
  MediaDetails rest = filled({{VideoFacts{}, AudioFacts{{}, {}, 9'000'000}, kTenSeconds, {}}, 10'000'000});
  EXPECT_EQ(rest.total_bitrate, 8'000'000u);
  EXPECT_EQ(rest.data_rate, 0u);
  // Audio only: 4,000,000 bytes over 100 s.
  MediaDetails audio = filled({{std::nullopt, AudioFacts{44100, 2, {}}, 100'000'000'000ull, {}}, 4'000'000});
  EXPECT_EQ(audio.audio_bitrate, 320'000u);
  EXPECT_FALSE(audio.total_bitrate);
  // An undefined or zero time gives no length and no file rate.
  for (std::uint64_t bad : {0ull, ~0ull}) {
    MediaDetails untimed = filled({{std::nullopt, AudioFacts{}, bad, {}}, 4'000'000});
    EXPECT_FALSE(untimed.length);
    EXPECT_FALSE(untimed.audio_bitrate);
  }
  // A file rate that does not fit 32 bits counts as none.
  MediaDetails huge = filled({{std::nullopt, AudioFacts{}, 1, {}}, 1'000'000});
  EXPECT_FALSE(huge.audio_bitrate);
}

TEST(StreamFacts, Tags) {
  MediaTags tags;
  tags.texts["artist"] = {"  Ann ", "Bo", ""};
  tags.texts["description"] = {"about"};
  tags.texts["keywords"] = {"sea", "tide"};
  tags.datetime_year = 2019;
  tags.date_year = 2001;
  tags.track = 0;
  tags.user_rating = 0;
  tags.bitrate = 0;
  tags.nominal_bitrate = 96'000;
  MediaDetails record = filled({{std::nullopt, AudioFacts{}, {}, tags}, std::nullopt});
  EXPECT_EQ(record.artists, "Ann; Bo");
  EXPECT_EQ(record.comments, "about");
  EXPECT_EQ(record.tags, "sea; tide");
  EXPECT_EQ(record.year, 2019u);
  EXPECT_FALSE(record.track);
  EXPECT_EQ(record.rating, 0);  // a rating of 0 is a rating
  EXPECT_FALSE(record.audio_bitrate);  // "bitrate" is there, though 0: "nominal-bitrate" is not asked

  tags.texts["comment"] = {"kept"};
  tags.datetime_year = -1;
  tags.track = 7;
  tags.bitrate.reset();
  tags.user_rating.reset();
  record = filled({{std::nullopt, AudioFacts{}, {}, tags}, std::nullopt});
  EXPECT_EQ(record.comments, "kept");
  EXPECT_EQ(record.year, 2001u);
  EXPECT_EQ(record.track, 7u);
  EXPECT_FALSE(record.rating);
  EXPECT_EQ(record.audio_bitrate, 96'000u);
}

}  // namespace
}  // namespace tw
