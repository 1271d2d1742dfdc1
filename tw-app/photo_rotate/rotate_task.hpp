// Turning pictures a quarter turn for a window: on a worker, one after another. Each picture that
// cannot be turned is told in the window's toast as "Could not rotate {name}: {error}"; the rest
// are still turned. The window is held weakly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef struct _TwBrowserWindow TwBrowserWindow;

namespace tw {

// 1 turns to the left (counter-clockwise), 0 to the right.
enum class RotateDirection : std::uint8_t { Right = 0, Left = 1 };

void rotate_pictures_task(TwBrowserWindow* window, std::vector<std::string> paths, RotateDirection direction);

}  // namespace tw
