// The desktop's settings daemon as X clients see it: the owner of the XSETTINGS selection, whose
// settings carry the window scale. Each change rewrites them, as the daemon does when the user
// changes the display's scale.
#pragma once

#include <cstdint>
#include <memory>

namespace tw::test {

class DesktopScale {
 public:
  DesktopScale();
  ~DesktopScale();
  DesktopScale(const DesktopScale&) = delete;
  DesktopScale& operator=(const DesktopScale&) = delete;

  bool running() const;
  void set(std::int32_t scale);

 private:
  struct X;
  std::unique_ptr<X> x_;
};

}  // namespace tw::test
