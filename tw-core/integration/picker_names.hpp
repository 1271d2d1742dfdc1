// The name rules of a picker's name field: several chosen files written as quoted names, the
// extension a file type's patterns name, completing a save name with it or swapping it when the
// type changes, the part of a name to select, and the name a field stands for while it hides
// the name's extension.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-core/integration/file_chooser_request.hpp"
#include "tw-core/wildcard/wildcard.hpp"

namespace tw {

// The shown part of a save name and the end (with its dot) the field leaves out.
struct HiddenSuffix {
  std::string entry_text;
  std::string suffix;
  bool operator==(const HiddenSuffix&) const = default;
};

[[nodiscard]] std::string join_quoted_names(const std::vector<std::string>& names);
// None when the text is not a list of quoted names.
[[nodiscard]] std::optional<std::vector<std::string>> parse_quoted_names(std::string_view text);

// "*.txt" gives "txt", "*.[pP][dD][fF]" gives "pdf"; none when the pattern names no extension.
[[nodiscard]] std::optional<std::string> pattern_extension(std::string_view pattern);
// The longest ".ext" of the patterns that the name ends with (case-folded), later ones winning ties.
[[nodiscard]] std::optional<std::string> longest_pattern_extension(std::string_view name,
                                                                   const std::vector<FilterPattern>& patterns);
// The glob patterns of a filter compiled once, for many names: case-insensitive, with sets,
// linear in time; an ASCII name is matched with nothing allocated, any other is folded once for
// all the patterns.
class ChooserGlobs {
 public:
  explicit ChooserGlobs(const std::vector<FilterPattern>& patterns);
  [[nodiscard]] bool matches(std::string_view name) const;

 private:
  // One character of a glob with a fixed place: the lower-cased ASCII bytes it takes as bits.
  struct Fixed {
    GlobElement element;
    std::uint64_t ascii[2] = {0, 0};
    [[nodiscard]] bool takes(char32_t c) const noexcept;
  };
  // A glob with at most one "*" ("*.png", "IMG_*", "scan-??.*"): the characters before the run
  // and after it are tested from the name's two ends, with no state set to advance.
  struct Anchored {
    std::vector<Fixed> head;
    std::vector<Fixed> tail;
    bool run = false;
    [[nodiscard]] bool matches_ascii(std::string_view name) const noexcept;
    [[nodiscard]] bool matches_folded(std::string_view folded) const noexcept;
  };
  std::vector<Anchored> anchored_;
  std::vector<WildcardPattern> globs_;  // globs with more than one run
};

// A glob pattern of the filter matches the name, case-insensitively. The last filter asked
// about on this thread stays compiled.
[[nodiscard]] bool filter_globs_match(const ChooserFilter& filter, std::string_view name);
// The name to save under: the filter's extension added when the name has no type of its own.
[[nodiscard]] std::string complete_extension(std::string_view name, const ChooserFilter* filter);
// The name with the previous filter's extension replaced by the new one's, or none to keep it.
[[nodiscard]] std::optional<std::string> swap_extension(std::string_view name, const ChooserFilter* previous,
                                                        const ChooserFilter& next);

// The characters (not bytes) to select, [first, second): the stem of the text's last name where
// it stands, or the whole text.
[[nodiscard]] std::pair<std::size_t, std::size_t> picker_name_stem(std::string_view text, bool suffix_hidden);
// The file name the field's text stands for, putting back the end the field hides.
[[nodiscard]] std::string full_name_from_entry(const std::optional<HiddenSuffix>& hidden, std::string_view text);

}  // namespace tw
