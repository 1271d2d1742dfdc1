// How many of a folder's own items a pane's filter lets through, kept with the store: a
// change of the store's items updates it by those items alone, and a change of the filter (or
// another store) has it counted afresh once, when it is next asked for. Counting 100,000
// items through the filter took 20 ms, and the details pane asks on every change of the
// shown list, each step of a large folder's sort among them. Main thread only.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <vector>

#include "tw-app/folder_view/filter.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {

class MatchCount {
 public:
  MatchCount();
  ~MatchCount();
  MatchCount(const MatchCount&) = delete;
  MatchCount& operator=(const MatchCount&) = delete;

  // The items of `store` that `state` accepts, at most 4294967295. `state` is the same
  // object on every call (the one the model filters with).
  [[nodiscard]] std::uint32_t count(const FilterState& state, GListStore* store);

 private:
  void follow(GListStore* store);
  void recount(GListModel* list);
  void on_items_changed(GListModel* list, guint position, guint removed, guint added);
  [[nodiscard]] bool current() const;

  GWeakRef store_{};
  Connection items_changed_;
  const FilterState* state_ = nullptr;
  // What the verdicts were found under; any other filter has them found again.
  std::uint64_t revision_ = 0;
  bool show_hidden_ = false;
  bool valid_ = false;
  std::vector<bool> accepted_;  // one a store position
  std::uint64_t total_ = 0;
};

}  // namespace tw
