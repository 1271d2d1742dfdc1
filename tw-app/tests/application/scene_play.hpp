// Plays a scripted scene in the built program on a small fixture folder and reads back its
// picture and hotspots.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "program.hpp"

namespace twtest {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

struct Scene {
  RunResult result;
  nlohmann::json hotspots;
  GdkPixbuf* picture = nullptr;
  Scene() = default;
  Scene(Scene&& other) noexcept
      : result(std::move(other.result)), hotspots(std::move(other.hotspots)), picture(std::exchange(other.picture, nullptr)) {}
  Scene(const Scene&) = delete;
  ~Scene();

  // The first hotspot with the text (and kind, when given).
  [[nodiscard]] std::optional<Rect> spot(const std::string& text, const std::string& kind = {}) const;
  // The lowest of them: a menu opened on an item lies below the command bar's buttons.
  [[nodiscard]] std::optional<Rect> lowest_spot(const std::string& text, const std::string& kind = {}) const;
  [[nodiscard]] bool has_row(const std::string& text) const { return spot(text, "row").has_value(); }
  // The red, green and blue of a pixel, or none outside the picture.
  [[nodiscard]] std::optional<std::array<int, 3>> pixel(int x, int y) const;
};

// A folder under the test's home holding "sub/", "alpha.txt" and "beta.txt" (and whatever a
// test adds there before its first scene).
std::string fixture_folder();

// One run of the program at 900 x 560 in the light theme, in the fixture folder, with settings
// of its own.
Scene play(const std::string& scene, std::map<std::string, std::string> extra = {});

// The mean difference of the colour channels over a rectangle of both pictures.
double difference(const Scene& a, const Scene& b, std::optional<Rect> area = std::nullopt);

}  // namespace twtest
