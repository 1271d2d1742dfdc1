// The window's width classes: 0 above 1190 pixels, 1 from 1051, 2 from 961, 3 from 681, 4 at
// 680 or less. The window applies a class through its width-class module.
#pragma once

namespace tw {

constexpr int window_width_class(int width) {
  if (width > 1190) return 0;
  if (width > 1050) return 1;
  if (width > 960) return 2;
  if (width > 680) return 3;
  return 4;
}

}  // namespace tw
