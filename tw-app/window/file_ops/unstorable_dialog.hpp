// The question a transfer asks when the destination's file system cannot store an item's name
// (Windows naming rules on FAT, NTFS and SMB drives) or a symbolic link: fix the name, skip the
// item, or cancel; "Do this for all such items" travels in the answer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tw-app/window/browser_window.hpp"
#include "tw-core/transfer/context.hpp"

namespace tw {

enum class UnstorableReason : std::uint8_t { BadCharacters = 0, ReservedName = 1, SymbolicLink = 2 };

struct UnstorableQuestion {
  std::string name;
  std::uint8_t reason = 0;
};

struct QuestionTexts {
  std::string title;
  std::string message;
};

// Reasons past the known ones read as a link.
[[nodiscard]] QuestionTexts unstorable_name_texts(const UnstorableQuestion& question);

// The answer byte: 0 fix, 1 fix all, 2 skip, 3 skip all, 4 cancel.
[[nodiscard]] std::uint8_t unstorable_answer(bool fixed, bool for_all);

// The worker side of the window's questions; the answer is Cancel once the window is gone.
[[nodiscard]] std::shared_ptr<const OperationContext::NameQuestion> unstorable_name_questions(TwBrowserWindow* window);

}  // namespace tw
