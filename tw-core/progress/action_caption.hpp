// The linked caption of a running action ("Copying 1,718 items from Downloads to Backup").
#pragma once

#include <string>
#include <string_view>

#include "tw-core/progress/running_job.hpp"

namespace tw {

// <a href="ADDRESS">LABEL</a>, both escaped.
[[nodiscard]] std::string transfer_link(std::string_view address);
// Pango markup: the escaped text with its count and links filled in.
[[nodiscard]] std::string transfer_action_caption(const RunningJob& job);

}  // namespace tw
