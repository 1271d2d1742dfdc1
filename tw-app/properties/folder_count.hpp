// The background count of what folders hold, written into a General tab's Size, Size on disk and
// Contains while it runs. Totals that are not complete read "≥ ..."; a lone folder that cannot be
// counted reads "Unavailable".
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/properties/properties_window.hpp"
#include "tw-core/sizes/size_count.hpp"

namespace tw {

// Every sum saturates at the largest value.
struct CountTotals {
  bool disk_known = true;
  std::uint64_t size_on_disk = 0;
  std::uint64_t size = 0;
  std::uint64_t files = 0;
  std::uint64_t folders = 0;
  bool partial = false;
};

struct CountLabels {
  GtkLabel* size = nullptr;
  GtkLabel* size_on_disk = nullptr;
  GtkLabel* contains = nullptr;
};

// Whether a count's outcome leaves its totals incomplete.
[[nodiscard]] bool count_outcome_partial(ScanOutcome outcome);
// The three texts for size, size on disk and contains.
[[nodiscard]] std::array<std::string, 3> count_totals_texts(const CountTotals& totals);
// The totals with one location's result folded in; none when a lone count is to read "Unavailable".
[[nodiscard]] std::optional<CountTotals> fold_count_result(CountTotals totals, const SizeCountResult& result, bool lone);
// What the labels show while a location is counted.
[[nodiscard]] CountTotals count_progress_totals(const CountTotals& base, const SizeCount& progress);

void show_count_totals(const CountLabels& labels, const CountTotals& totals);
void show_count_unavailable(const CountLabels& labels);
// Shows the starting totals, then counts the locations one after another; cancelling the token
// stops it with the labels as they are.
void start_folder_count(std::vector<std::string> locations, CountTotals totals, CountLabels labels,
                        Cancellation token);

}  // namespace tw
