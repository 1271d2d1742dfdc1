// Renaming several items to one typed name with a number in brackets: "Trip (1).jpg",
// "Trip (2).png" ..., each keeping its own extension, numbers rising in selection order and
// passing over names already taken. Every check comes before anything is renamed.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "tw-core/gio_node/file_op_error.hpp"
#include "tw-core/ops/batch_rename.hpp"
#include "tw-core/ops/rename.hpp"
#include "tw-core/transfer/context.hpp"

namespace tw {

struct NumberedRenameItem {
  std::string uri;
  std::string name;
  bool is_folder = false;
};

struct NumberedRenameRequest {
  std::vector<NumberedRenameItem> items;
  std::string base_name;
  std::string reference_name;
  bool reference_has_no_extension = false;
};

// Taken names passed over for one item before it fails.
inline constexpr unsigned kNumberedNameAttempts = 10'000;

[[nodiscard]] std::expected<std::string, FileOpError> prepare_numbered_base(const NumberedRenameRequest& request);
[[nodiscard]] std::string numbered_name(std::string_view base, std::uint64_t number, const NumberedRenameItem& item);
// A taken name reads "An item named “{name}” already exists. Nothing was overwritten."; other
// errors pass unchanged.
[[nodiscard]] FileOpError existing_name_error(FileOpError error, std::string_view name);
// Renames the item to its next free numbered name; `counter` moves past every number used or
// found taken, never past one that failed otherwise. Blocking.
[[nodiscard]] std::expected<RenameOutcome, FileOpError> rename_to_next_number(const NumberedRenameItem& item,
                                                                             std::string_view base,
                                                                             std::uint32_t& counter,
                                                                             const OperationContext& context);
// The whole run, each item through the failure question. Blocking.
[[nodiscard]] std::expected<RenameRunReport, FileOpError> numbered_rename_worker(const NumberedRenameRequest& request,
                                                                                const OperationContext& context);

}  // namespace tw
