// Before undoing a copy moves its copies to the Recycle Bin: which of them may have been
// changed since. Anything the check cannot tell counts as changed.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tw-core/transfer/context.hpp"
#include "tw-core/transfer/made_item.hpp"

namespace tw {

inline constexpr std::uint32_t kChangedCopiesBudget = 20'000;

// Asynchronous: `done` gets the labels of the copies that may have changed, in order, on the
// caller's main context. A failed run counts every copy as changed.
void check_changed_copies(const OperationContext& context, std::vector<std::string> copies,
                          std::int64_t since,
                          std::move_only_function<void(std::vector<std::string>)> done);

// As check_changed_copies, but an item the operation recorded in `made` is judged by that
// record alone: whatever no longer matches it counts as changed, whatever its dates say.
void check_changed_items(const OperationContext& context, std::vector<std::string> items,
                         std::vector<MadeItem> made, std::int64_t since,
                         std::move_only_function<void(std::vector<std::string>)> done);

// The label of the item when it is no longer what the operation made, none while it is. A
// folder is as made while it is empty, or while neither it nor anything inside it was written
// after it was made.
[[nodiscard]] std::optional<std::string> changed_made_label(const MadeItem& made,
                                                            std::uint32_t& budget);

[[nodiscard]] std::optional<std::string> changed_copy_label(const std::string& copy_uri,
                                                            std::int64_t since,
                                                            std::uint32_t& budget);
[[nodiscard]] bool folder_changed_since(GFile* folder, std::int64_t since, int depth,
                                        std::uint32_t& budget);
[[nodiscard]] std::string item_label(GFile* file);
[[nodiscard]] std::vector<std::string> item_labels(std::span<const std::string> copies);

}  // namespace tw
