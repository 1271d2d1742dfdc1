// The player's line protocol in both directions.
#include <gtest/gtest.h>

#include "tw-core/media/player_protocol.hpp"

namespace tw {
namespace {

using namespace player;

TEST(PlayerProtocol, CommandsRoundTripAndBadLinesAreRefused) {
  // The seek position is the largest signed 64-bit value, which a detour through a double would
  // round. 0.1 has no exact binary form, so it comes back equal only if the encoder writes enough
  // digits.
  const PlayerCommand commands[] = {Play{}, Pause{}, Quit{}, Seek{0}, Seek{9'223'372'036'854'775'807}, Volume{0.5, true},
                                    Volume{1.0, false}, Volume{0.1, false}};
  for (const PlayerCommand& c : commands) {
    const std::string line = encode_player_command(c);
    ASSERT_TRUE(line.ends_with('\n'));
    // A reader that splits its input at newlines must get one command from each line, so the
    // newline at the end has to be the sole one.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    EXPECT_EQ(parse_player_command(line), c) << line;
  }
  EXPECT_EQ(encode_player_command(Volume{1.0, false}), "volume 1 0\n");
  EXPECT_EQ(encode_player_command(Volume{0.5, true}), "volume 0.5 1\n");
  EXPECT_EQ(parse_player_command("  seek\t+12 \n"), PlayerCommand(Seek{12}));
  EXPECT_EQ(parse_player_command("seek -0"), PlayerCommand(Seek{0}));
  // A vertical tab is refused where blanks and tabs are skipped, and the last number is too large
  // for 64 bits.
  for (const char* bad : {"seek -5", "seek 1 2", "seek", "seek +-1", "volume 1.5 0", "volume 0.5 2", "volume nan 0",
                          "volume 0.5", "PLAY", "play now", "", "\v play", "seek 99999999999999999999"})
    EXPECT_EQ(parse_player_command(bad), std::nullopt) << bad;
}

TEST(PlayerProtocol, EventsRoundTripAndBadLinesAreRefused) {
  const PlayerEvent events[] = {Ready{1'500'000, true, true, false}, Ready{0, false, false, true}, Position{42},
                                Seeked{}, SeekFailed{}, Ended{}, Failed{"no decoder  here"}, FrameHeader{320, 240, 1280},
                                SlotFrame{{320, 240, 1280}, 2, true}, SlotFrame{{1, 1, 4}, 0, false}};
  for (const PlayerEvent& e : events) EXPECT_EQ(parse_player_event(encode_player_event(e)), e);
  EXPECT_EQ(encode_player_event(Ready{7, true, false, true}), "ready 7 1 0 1\n");
  // A failure text keeps its spaces as they stand, and leaves out control characters.
  EXPECT_EQ(parse_player_event("failed   two  spaces \n"), PlayerEvent(Failed{"  two  spaces "}));
  // The literal is split after \x7f because the d would otherwise be read as another digit of the
  // hex escape.
  const std::string failed = encode_player_event(Failed{"a\nb\tc\x7f" "d\u0085e" + std::string(300, 'x')});
  // The text is held to 200 bytes, counted after the control characters are gone: 5 letters and
  // 195 x. Cutting first would leave 190 x, as the start takes 10 bytes with its controls.
  EXPECT_EQ(failed, "failed abcde" + std::string(195, 'x') + "\n");
  for (const char* bad : {"ready 5 1 1", "ready -5 1 1 1", "ready 5 2 1 1", "position -1", "position", "frame 1 2",
                          "frame 1 2 -3", "frame 4294967296 1 4", "frame 1 1 4 0 1", "slot-frame 1 1 4",
                          "slot-frame 1 1 4 0", "slot-frame 1 1 4 -1 1", "slot-frame 1 1 4 0 2", "slot-frame 1 1 4 0 1 0", "ended now", "Seeked", "failed"})
    EXPECT_EQ(parse_player_event(bad), std::nullopt) << bad;
}

TEST(PlayerProtocol, FrameShapes) {
  // The refused sides of 4097 come with a stride of exactly 4 bytes per pixel, so the side alone
  // is at fault. A width of 10 needs 40 bytes: 39 is too few, 103 still passes and 104 does not.
  struct Case {
    FrameHeader header;
    bool accepted;
  } cases[] = {
      {{1, 1, 4}, true},         {{4096, 4096, 16384}, true}, {{4097, 1, 16388}, false}, {{1, 4097, 4}, false},
      {{0, 1, 4}, false},        {{10, 10, 39}, false},       {{10, 10, 103}, true},     {{10, 10, 104}, false},
      {{1, 1, 4294967295u}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(acceptable_frame(c.header), c.accepted) << c.header.width << "x" << c.header.height << "/" << c.header.stride;
  EXPECT_EQ(parse_frame_side("+7"), 7u);
  for (const char* bad : {"", "+", "-1", "7a", "4294967296"}) EXPECT_EQ(parse_frame_side(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace tw
