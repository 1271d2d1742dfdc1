// A tab's back and forward history: the places it has shown, the one it shows now, and a
// change counter that work which waits compares before it acts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/search/search_step.hpp"

namespace tw {

struct HistoryEntry {
  std::string address;
  std::optional<SearchStep> search_step;
  friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

// How a step looked when it was left; kept by the tab per history index.
struct ViewState {
  std::vector<std::string> expanded;
  // A folder's first selected address; every selected result of a search step, in the pane's order.
  std::vector<std::string> selected;
  double scroll = 0.0;
  friend bool operator==(const ViewState&, const ViewState&) = default;
};

class History {
 public:
  explicit History(std::string address);

  [[nodiscard]] const HistoryEntry& current() const;
  [[nodiscard]] const std::optional<SearchStep>& current_search_step() const { return current().search_step; }
  // Records that the tab shows `address`; false when it already showed it as a plain entry.
  bool visit(const std::string& address);
  std::size_t push(HistoryEntry entry);
  // True when exactly one of the old and the new entry is a search step.
  bool replace_current(HistoryEntry entry);
  [[nodiscard]] bool previous_is_same_folder() const;
  [[nodiscard]] bool can_go_back() const { return index_ > 0; }
  [[nodiscard]] bool can_go_forward() const { return index_ + 1 < entries_.size(); }
  // Moves to an existing index (a back or forward move).
  void go_to(std::size_t index);
  // Takes back the newest visit when nothing moved since `generation`, `length` and `index`.
  bool withdraw_visit(std::uint64_t generation, std::size_t length, std::size_t index);

  [[nodiscard]] const std::vector<HistoryEntry>& entries() const { return entries_; }
  [[nodiscard]] std::size_t index() const { return index_; }
  [[nodiscard]] std::uint64_t generation() const { return generation_; }

  // Rebuilds a history from stored addresses (a restored or moved tab); the index is clamped.
  static History from_addresses(std::vector<std::string> addresses, std::size_t index);

 private:
  std::vector<HistoryEntry> entries_;
  std::size_t index_ = 0;
  std::uint64_t generation_ = 0;
};

}  // namespace tw
