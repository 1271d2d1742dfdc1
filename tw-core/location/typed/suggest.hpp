// Pieces of address suggestions that need no widget: the folder part of typed text, the typed
// history entries that match it, and the merged list the address bar shows.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

inline constexpr std::size_t kSuggestionLimit = 12;

struct TypedFolderSplit {
  std::string head;  // up to and including the last slash or backslash
  std::string rest;  // the partial name after it
};
// None when the text has no slash or backslash.
[[nodiscard]] std::optional<TypedFolderSplit> split_typed_folder(std::string_view text);

// History entries, in order, that begin with the trimmed text (ignoring case), apart from one
// equal to it.
[[nodiscard]] std::vector<std::string> typed_history_matches(std::string_view text,
                                                             std::span<const std::string> history);

// History matches first, then the candidates not already listed (trailing separators aside),
// cut to kSuggestionLimit.
[[nodiscard]] std::vector<std::string> merge_address_suggestions(std::vector<std::string> matches,
                                                                 std::span<const std::string> candidates);

}  // namespace tw
