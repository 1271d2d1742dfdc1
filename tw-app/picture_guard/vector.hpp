// SVG and other markup drawn in a helper process of its own (--tw-draw-vector-picture),
// one process per picture, answering with a PNG; and the path the program starts its own
// helper modes from.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tw-app/picture_guard/protocol.hpp"

namespace tw {

inline constexpr std::size_t kVectorOutputLimit = 314'572'800 + 1'044;

// The vector helper's input writer: all of `bytes` (until a write fails), then the pipe closed.
void write_pipe_all(std::span<const unsigned char> bytes, int fd);
// Its output reader: everything up to the end or `cap` bytes, the pipe closed; none after a
// read error.
[[nodiscard]] std::optional<PictureBytes> read_pipe_capped(int fd, std::size_t cap = kVectorOutputLimit);

// Only an executable that serves the helper modes starts them: the program's entry says so
// once; any other program (a test, a tool) decodes in the application instead.
void enable_helper_modes();
[[nodiscard]] bool helper_modes_enabled();

[[nodiscard]] std::expected<std::string, std::string> helper_program_path();
// Where helper modes are started from instead, for a process that is not the program itself
// (a test program starting the built executable). Call before the first decode.
void use_helper_program(std::string path);
[[nodiscard]] const std::optional<std::string>& helper_program_override();

// Blocks the calling thread; the time limit counts from `start`.
// The helper's PNG answer, through the streaming decode with the vector helper's limits.
[[nodiscard]] PictureResult decode_vector_png(std::span<const unsigned char> png);
[[nodiscard]] PictureResult run_vector_helper(std::span<const unsigned char> text, std::int32_t max_width,
                                              std::int32_t max_height, const PictureLimits& limits,
                                              std::chrono::steady_clock::time_point start, GCancellable* cancellable);

// Helper side: the exit code for the box.
int draw_vector_picture(std::int32_t width, std::int32_t height);
// The helper mode, (handled, exit code): "--tw-draw-vector-picture WIDTH HEIGHT" as the first
// arguments; a missing or bad box ends with 1.
[[nodiscard]] std::pair<bool, int> vector_picture_mode(const std::vector<std::string>& args);
// A decimal 32-bit number with an optional sign.
[[nodiscard]] std::optional<std::int32_t> parse_box_side(const std::string& text);

}  // namespace tw
