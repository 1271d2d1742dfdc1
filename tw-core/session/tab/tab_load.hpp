// What a tab's record keeps of its current or last load: the pane that lists the tab writes it,
// the tab's status and the arrival of a request read it.
#pragma once

#include <cstdint>
#include <optional>

#include "tw-core/system_error/operation_error.hpp"

namespace tw {

// The load state code of a tab: below 2 while a load is under way.
enum class TabLoadState : std::uint8_t { Loading = 0, LoadingKept = 1, NeverListed = 2, Failed = 3, Listed = 4 };

// What a tab's record keeps of its current or last load; the pane that lists the tab writes it.
struct TabLoad {
  TabLoadState state = TabLoadState::NeverListed;
  std::uint64_t generation = 0;
  std::int64_t started_us = 0;  // monotonic start instant of the load
  bool reload = false;          // the load was started as a reload
  bool pending = false;         // requested, not running yet (it waits for its mount)
  std::optional<ActionError> error;  // the error of the last load, once it has ended

  [[nodiscard]] bool under_way() const { return state == TabLoadState::Loading || state == TabLoadState::LoadingKept; }
  friend bool operator==(const TabLoad&, const TabLoad&) = default;
};

}  // namespace tw
