// The streaming decode: a pixbuf loader fed piece by piece under the header checks, the box,
// the pixel and time limits, with animated GIFs cut after their first frame and PNGs after
// their end chunk. The decoder helper mode (--tw-decode-picture) serves it over pipes.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "tw-app/picture_guard/protocol.hpp"

namespace tw {

// Fills up to `capacity` bytes: the count read (0 at the end), or the error to stop with.
using PieceReader = std::function<std::expected<std::size_t, PictureError>(unsigned char* into, std::size_t capacity)>;

struct DecodeBox {
  std::int32_t max_width = 1;
  std::int32_t max_height = 1;
};

// Decodes `prefix` followed by what `more` reads. The time limit counts from `start` and is
// checked before every read.
[[nodiscard]] PictureResult streaming_decode(std::span<const unsigned char> prefix, const PieceReader& more,
                                             DecodeBox box, const PictureLimits& limits,
                                             std::chrono::steady_clock::time_point start);
// The same over bytes in memory.
[[nodiscard]] PictureResult streaming_decode_bytes(std::span<const unsigned char> bytes, DecodeBox box,
                                                   const PictureLimits& limits,
                                                   std::chrono::steady_clock::time_point start);

// Tracks a GIF across pieces and finds the end of its first frame.
class GifFrameCut {
 public:
  struct Cut {
    std::size_t keep;  // bytes of the piece to feed
    bool ended;        // the first frame ended inside the piece
  };
  Cut cut_gif_first_frame(std::span<const unsigned char> piece);

 private:
  enum class State { Signature, Screen, Table, Block, Extension, Image, CodeSize, SubBlock, Skip, PassThrough };
  State state_ = State::Signature;
  unsigned char first_[4] = {};
  std::size_t first_seen_ = 0;
  std::uint64_t countdown_ = 0;
  unsigned char packed_ = 0;
  bool in_image_ = false;
};

// Finds the end of a PNG stream across pieces; other streams pass unchanged.
class PngEndTracker {
 public:
  struct Cut {
    std::size_t keep;
    bool ended;
  };
  Cut find_png_end(std::span<const unsigned char> piece);
  [[nodiscard]] bool is_png() const { return png_; }
  [[nodiscard]] bool reached_end() const { return ended_; }

 private:
  unsigned char signature_[8] = {};
  bool png_ = false;
  std::uint64_t seen_ = 0;
  std::uint64_t next_chunk_ = 8;
  unsigned char chunk_head_[8] = {};
  std::size_t chunk_head_seen_ = 0;
  std::uint64_t end_ = 0;
  bool ended_ = false;
};

// 1 when the PNG loader reports a picture's size only at its close, else 0; found once.
[[nodiscard]] unsigned char loader_reports_size_late();
// The 67-byte 1 by 1 transparent PNG the probes decode.
[[nodiscard]] std::span<const unsigned char> test_picture();

// Sets a limit of this process (soft and hard) to the value, never above the hard limit.
void lower_limit(int resource, std::uint64_t value);
// Lowers the process's own limits (never above the current hard limit).
void lower_decoder_limits();
void tighten_vector_limits();

// Helper-mode request loop over descriptors: true for exit code 0.
bool serve_decode_requests(int in_fd, int out_fd);
int run_decoder_helper();

}  // namespace tw
