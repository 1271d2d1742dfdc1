// The question a move asks when its destination lies on another drive, share or device: copy
// the items there and remove the originals once their copies are complete, or cancel.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tw-app/window/browser_window.hpp"
#include "tw-core/transfer/context.hpp"

namespace tw {

[[nodiscard]] std::string move_by_copying_text(std::string_view name, std::string_view destination);

// The worker side of the window's questions; `destination` is the job's folder, shown in the
// question when known. The answer is no once the window is gone.
[[nodiscard]] std::shared_ptr<const OperationContext::Confirm> move_by_copying_questions(
    TwBrowserWindow* window, std::optional<std::string> destination);

}  // namespace tw
