// The media module's entry: the media details reader, the media player child and the picture
// helpers, which need GStreamer or gdk-pixbuf but nothing of the user interface. The
// program has already ignored SIGPIPE and raised the open-files limit.
#include <string>
#include <vector>

#include "tw-app/picture_guard/decode.hpp"
#include "tw-app/picture_guard/vector.hpp"
#include "tw-core/media/media_helper.hpp"
#include "tw-core/media/player_helper.hpp"

extern "C" __attribute__((visibility("default"))) int tidewell_media_main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  if (args.size() >= 2 && args[1] == tw::kMediaDetailsSwitch) return tw::run_media_details_helper(args);
  if (auto [handled, code] = tw::play_media_mode(args); handled) return code;
  if (args.size() >= 2 && args[1] == "--tw-decode-picture") return tw::run_decoder_helper();
  if (auto [handled, code] = tw::vector_picture_mode(args); handled) return code;
  return 1;
}
