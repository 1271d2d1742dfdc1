// The texts of the details columns for one item, and the date texts of item times.
#pragma once

#include <glib.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "tw-app/folder_view/item.hpp"
#include "tw-core/grouping/grouping.hpp"

namespace tw {

[[nodiscard]] std::string item_column_text(Column column, TwFileItem* item, bool exact_dates,
                                           bool counts_items);
// "Today at …", "Yesterday at …" or the short date and clock; "—" without a time.
[[nodiscard]] std::string format_item_date(std::optional<std::int64_t> time, bool exact_dates,
                                           GDateTime* now);
[[nodiscard]] std::string format_timestamp(std::optional<std::int64_t> time);
// The same, but "—" for a time before 1970 too.
[[nodiscard]] std::string format_local_timestamp(std::optional<std::int64_t> time);
[[nodiscard]] GDateTime* now_local();
[[nodiscard]] std::string selected_count_text(std::uint64_t count);

// Counts the visible entries of a local folder on the worker pool, stores the count in the
// item and calls `done` on the main context when it was found.
void count_folder_items_task(TwFileItem* item, std::function<void()> done);

}  // namespace tw
