// Turning pictures a quarter turn for a window: on a worker, one after another. A picture that
// cannot be turned does not stop the rest; the first of them is told to the window as "Could not
// rotate {name}: {error}" (its toast). The window is held weakly and told only while it exists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

typedef struct _GObject GObject;

namespace tw {

// 1 turns to the left (counter-clockwise), 0 to the right.
enum class RotateDirection : std::uint8_t { Right = 0, Left = 1 };

// Tells the window that asked that the pictures are done, with the sentence about the first one
// that was not turned.
using RotateFinished = void (*)(GObject* window, const std::optional<std::string>& first_failure);

void rotate_pictures_task(GObject* window, std::vector<std::string> paths, RotateDirection direction,
                          RotateFinished finished);

// The sentence about a picture that was not turned: its file name, with invalid UTF-8 replaced.
[[nodiscard]] std::string rotate_failure_sentence(const std::string& path, const std::string& error);

}  // namespace tw
