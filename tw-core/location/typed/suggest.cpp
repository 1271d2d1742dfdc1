/*
 * Works out address suggestions as plain text operations, with no state and no file access. Typed
 * text can be cut into folder and partial name, matched against the history, and the matches
 * merged with candidates that the caller supplies.
 */
#include "tw-core/location/typed/suggest.hpp"

#include <glib.h>

#include <algorithm>

#include "tw-core/i18n/plural.hpp"  // trim_white_space

namespace tw {

namespace {

std::string lower(std::string_view text) {
  // g_utf8_strdown needs valid UTF-8, so other bytes get ASCII lowering only.
  if (!g_utf8_validate(text.data(), gssize(text.size()), nullptr)) {
    std::string out(text);
    for (char& c : out) c = g_ascii_tolower(c);
    return out;
  }
  gchar* down = g_utf8_strdown(text.data(), gssize(text.size()));
  std::string out(down);
  g_free(down);
  return out;
}

std::string_view without_trailing_separators(std::string_view text) {
  while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.remove_suffix(1);
  return text;
}

}  // namespace

// The two parts always join back to the text: "/home/us" gives "/home/" and "us", and "/home/"
// leaves an empty rest.
std::optional<TypedFolderSplit> split_typed_folder(std::string_view text) {
  const std::size_t cut = text.find_last_of("/\\");
  if (cut == std::string_view::npos) return std::nullopt;
  return TypedFolderSplit{std::string(text.substr(0, cut + 1)), std::string(text.substr(cut + 1))};
}

std::vector<std::string> typed_history_matches(std::string_view text, std::span<const std::string> history) {
  std::vector<std::string> out;
  const std::string_view trimmed = trim_white_space(text);
  if (trimmed.empty()) return out;
  const std::string wanted = lower(trimmed);
  for (const std::string& entry : history) {
    if (!lower(entry).starts_with(wanted)) continue;
    // This test respects case, so an entry differing only in case is still offered.
    if (trim_white_space(entry) == trimmed) continue;
    out.push_back(entry);
  }
  return out;
}

std::vector<std::string> merge_address_suggestions(std::vector<std::string> matches,
                                                   std::span<const std::string> candidates) {
  std::vector<std::string> out = std::move(matches);
  for (const std::string& candidate : candidates) {
    const std::string_view bare = without_trailing_separators(candidate);
    // Searches the growing list, so a candidate repeating an earlier one is dropped too.
    const bool listed = std::ranges::any_of(
        out, [bare](const std::string& entry) { return without_trailing_separators(entry) == bare; });
    if (!listed) out.push_back(candidate);
  }
  if (out.size() > kSuggestionLimit) out.resize(kSuggestionLimit);
  return out;
}

}  // namespace tw
