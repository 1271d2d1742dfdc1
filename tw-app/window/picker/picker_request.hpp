// The pending file-chooser request of a picker window: what the window answers it with.
// Hook: picker mode grows here (the footer, its checks, filters and choices); this least form
// keeps the answer's receiver and sees that the request is answered once.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/entry/entry.hpp"
#include "tw-core/integration/file_chooser_request.hpp"

namespace tw {

class BrowserWindow;

using PickerAnswer = std::function<void(std::vector<std::string> uris)>;

// Set by whoever made the window a picker; the answer is given to it once.
void set_picker_answer(BrowserWindow& window, PickerAnswer answer);
// Answers with the one item, or with the active pane's selection when none is given; nothing
// when the window has no request or an answer is already under way.
void finish_picker_request(BrowserWindow& window, std::optional<Entry> item);
[[nodiscard]] bool picker_answered(BrowserWindow& window);

// Makes the window serve another program's dialog: the choice, or closing the window, answers
// the portal once, and a Close from the portal closes the window.
void begin_picker(BrowserWindow& window, FileChooserRequest request);

}  // namespace tw
