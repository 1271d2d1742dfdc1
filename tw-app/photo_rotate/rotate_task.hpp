// Turning pictures a quarter turn for a window: on a worker, one after another. Each picture that
// cannot be turned is told to the window as "Could not rotate {name}: {error}" (its toast); the
// rest are still turned. The window is held weakly and told only while it exists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef struct _GObject GObject;

namespace tw {

// 1 turns to the left (counter-clockwise), 0 to the right.
enum class RotateDirection : std::uint8_t { Right = 0, Left = 1 };

// Tells the window that asked one sentence about a picture that was not turned.
using RotateFailureReport = void (*)(GObject* window, const std::string& sentence);

void rotate_pictures_task(GObject* window, std::vector<std::string> paths, RotateDirection direction,
                          RotateFailureReport report);

}  // namespace tw
