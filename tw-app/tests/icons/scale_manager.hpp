// A desktop settings manager of our own on the X display, as a desktop session runs one: it
// announces itself and tells the window scaling factor, which GTK follows.
#pragma once

#include <cstdint>

namespace tw {

class ScaleManager {
 public:
  ScaleManager();
  ~ScaleManager();
  ScaleManager(const ScaleManager&) = delete;
  ScaleManager& operator=(const ScaleManager&) = delete;
  [[nodiscard]] bool running() const { return display_ != nullptr; }
  void set_scale(int scale);

 private:
  void* display_;
  unsigned long window_ = 0, selection_ = 0, settings_ = 0;
  std::uint32_t serial_ = 0;
};

}  // namespace tw
