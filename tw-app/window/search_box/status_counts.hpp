// The status bar's count texts: how many items the active pane shows (or that a search found)
// and how many of them are selected.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "tw-app/window/status_bar/status_bar.hpp"

namespace tw {

class BrowserWindow;

struct StatusSummary {
  struct Ready {
    friend bool operator==(const Ready&, const Ready&) = default;
  };
  struct Folder {
    std::uint64_t count = 0;
    bool loading = false;  // the listing has run for a while, or the gallery gathers
    friend bool operator==(const Folder&, const Folder&) = default;
  };
  struct Search {
    std::uint64_t count = 0;
    bool searching = false;  // no answer yet
    bool capped = false;     // more matches exist than are shown
    bool cached = false;     // served by the search cache
    friend bool operator==(const Search&, const Search&) = default;
  };
  std::variant<Ready, Folder, Search> shown;
  friend bool operator==(const StatusSummary&, const StatusSummary&) = default;
};

struct SelectionCount {
  std::uint64_t count = 0;
  std::optional<std::uint64_t> total_size;  // none unless every selected item's size is known
};

[[nodiscard]] StatusTexts status_bar_texts(const StatusSummary& summary, const SelectionCount& selection);

// What the active pane of the window shows now, and its selection.
[[nodiscard]] StatusSummary status_summary(BrowserWindow& window);
[[nodiscard]] SelectionCount status_selection(BrowserWindow& window);

}  // namespace tw
