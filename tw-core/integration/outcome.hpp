// The outcome of one step of an integration action, such as opening a terminal in a folder.
#pragma once

#include <optional>
#include <string>

namespace tw {

struct IntegrationOutcome {
  // Set when the action is refused for a read-only location; the sentence to show.
  std::optional<std::string> read_only_refusal;

  [[nodiscard]] static IntegrationOutcome go_on() { return {}; }
  [[nodiscard]] static IntegrationOutcome refused_read_only(std::string sentence) {
    return IntegrationOutcome{std::move(sentence)};
  }
  [[nodiscard]] bool goes_on() const noexcept { return !read_only_refusal; }
  friend bool operator==(const IntegrationOutcome&, const IntegrationOutcome&) = default;
};

}  // namespace tw
