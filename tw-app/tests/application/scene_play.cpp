#include "scene_play.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace twtest {

namespace fs = std::filesystem;

Scene::~Scene() {
  if (picture != nullptr) g_object_unref(picture);
}

std::optional<Rect> Scene::spot(const std::string& text, const std::string& kind) const {
  if (!hotspots.contains("hotspots")) return std::nullopt;
  for (const auto& h : hotspots["hotspots"])
    if (h["text"] == text && (kind.empty() || h["kind"] == kind))
      return Rect{h["x"].get<int>(), h["y"].get<int>(), h["width"].get<int>(), h["height"].get<int>()};
  return std::nullopt;
}

std::optional<Rect> Scene::lowest_spot(const std::string& text, const std::string& kind) const {
  std::optional<Rect> out;
  if (!hotspots.contains("hotspots")) return out;
  for (const auto& h : hotspots["hotspots"])
    if (h["text"] == text && (kind.empty() || h["kind"] == kind) && (!out || h["y"].get<int>() > out->y))
      out = Rect{h["x"].get<int>(), h["y"].get<int>(), h["width"].get<int>(), h["height"].get<int>()};
  return out;
}

std::optional<std::array<int, 3>> Scene::pixel(int x, int y) const {
  if (picture == nullptr || x < 0 || y < 0 || x >= gdk_pixbuf_get_width(picture) || y >= gdk_pixbuf_get_height(picture))
    return std::nullopt;
  const guchar* p = gdk_pixbuf_read_pixels(picture) + y * gdk_pixbuf_get_rowstride(picture) +
                    x * gdk_pixbuf_get_n_channels(picture);
  return std::array<int, 3>{p[0], p[1], p[2]};
}

std::string fixture_folder() {
  static std::string folder;
  if (!folder.empty()) return folder;
  fs::path root = fs::path(g_get_home_dir()) / "scene";
  fs::create_directories(root / "sub");
  std::ofstream(root / "alpha.txt") << "alpha\n";
  std::ofstream(root / "beta.txt") << "beta\n";
  folder = root.string();
  return folder;
}

Scene play(const std::string& scene, std::map<std::string, std::string> extra) {
  const std::string dir = std::string(g_get_tmp_dir());
  const std::string png = dir + "/steps.png", hotspots = dir + "/steps.json";
  fs::remove(png);
  fs::remove(hotspots);
  std::map<std::string, std::string> env{{"TIDEWELL_SNAPSHOT", png},    {"TIDEWELL_HOTSPOTS", hotspots},
                                         {"TIDEWELL_SIZE", "900x560"}, {"TIDEWELL_THEME", "light"},
                                         {"TIDEWELL_START", fixture_folder()}};
  // Settings of their own for every run: a step that changes a stored view must not reach the
  // next scene.
  static int runs = 0;
  const std::string own = dir + "/run-" + std::to_string(++runs);
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
    const std::string path = own + "/" + name;
    fs::create_directories(path);
    env[name] = path;
  }
  if (!scene.empty()) env["TIDEWELL_SCENE"] = scene;
  for (auto& [name, value] : extra) env[name] = value;
  Scene out;
  // Generous: a loaded machine may take long to start and settle the window.
  out.result = run({}, env, 90000);
  if (out.result.exit_code != 0) return out;
  std::stringstream text;
  text << std::ifstream(hotspots).rdbuf();
  out.hotspots = nlohmann::json::parse(text.str(), nullptr, false);
  out.picture = gdk_pixbuf_new_from_file(png.c_str(), nullptr);
  return out;
}

double difference(const Scene& a, const Scene& b, std::optional<Rect> area) {
  if (a.picture == nullptr || b.picture == nullptr) return 0;
  const int width = std::min(gdk_pixbuf_get_width(a.picture), gdk_pixbuf_get_width(b.picture));
  const int height = std::min(gdk_pixbuf_get_height(a.picture), gdk_pixbuf_get_height(b.picture));
  const Rect r = area.value_or(Rect{0, 0, width, height});
  const int x1 = std::clamp(r.x + r.width, 0, width), y1 = std::clamp(r.y + r.height, 0, height);
  double sum = 0;
  long count = 0;
  for (int y = std::max(r.y, 0); y < y1; ++y)
    for (int x = std::max(r.x, 0); x < x1; ++x, ++count) {
      const auto pa = *a.pixel(x, y), pb = *b.pixel(x, y);
      for (int c = 0; c < 3; ++c) sum += std::abs(pa[c] - pb[c]);
    }
  return count == 0 ? 0 : sum / (3.0 * double(count));
}

}  // namespace twtest
