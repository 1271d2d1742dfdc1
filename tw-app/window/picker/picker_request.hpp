// A picker window's request: entering picker mode, the acceptance that runs the checks, the
// delivery of a choice, and the one answer the window gives when it closes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/window/picker/picker_state.hpp"
#include "tw-core/entry/entry.hpp"
#include "tw-core/integration/file_chooser_request.hpp"

typedef struct _TwAppContext TwAppContext;

namespace tw {

// The search for the folder a picker starts in, begun before its window is built.
struct PickerStart;
[[nodiscard]] std::shared_ptr<PickerStart> probe_picker_start(TwAppContext* context, const FileChooserRequest& request);

// Makes the window serve another program's dialog: the choice, or closing the window, answers
// the portal once, and a Close from the portal closes the window. Without `show` the window
// opens where the caller points at once; with it, nothing is opened until the start folder is
// found (or a short limit passes), and then `show` presents the window.
void begin_picker(BrowserWindow& window, FileChooserRequest request,
                  std::function<void(BrowserWindow&)> show = nullptr, std::shared_ptr<PickerStart> start = nullptr);
// Starts an acceptance: of the opened item, or of the footer and selection when none is given.
// Nothing while one runs, a choice is under way or the request is answered.
void finish_picker_request(BrowserWindow& window, std::optional<Entry> item);
[[nodiscard]] bool picker_answered(BrowserWindow& window);
// Tells `observer` of the answer as it goes.
void set_picker_answer(BrowserWindow& window, std::function<void(const ChooserAnswer&)> observer);

void deliver_picker_choice(BrowserWindow& window, const SharedPicker& state, std::vector<std::string> paths);
// The window closes: the stored choice, or Cancelled, goes to the request.
void send_picker_answer(BrowserWindow& window);
// The window refused to close: the choice must be confirmed again.
void drop_picker_answer(BrowserWindow& window);

}  // namespace tw
