// The command palette's narrowing: a fuzzy subsequence matcher with positional bonuses, the
// scoring of one candidate (title first, detail second), ranking, de-duplication and the cap.
// Pure functions; the work per candidate is bounded by the 64-character query and the first 256
// characters of a text, so a call is linear in the number of candidates.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/wildcard/wildcard.hpp"  // is_white_space

namespace tw {

enum class PaletteTarget : std::uint8_t { Action = 0, Location = 1, TypedText = 2 };
enum class PaletteSection : std::uint8_t { TypedLocation = 0, RecentLocation = 1, Place = 2, Command = 3 };
// The program icon a row shows at 16 pixels.
enum class PaletteGlyph : std::uint8_t { ChevronRight16 = 0, Clock = 1, Pin = 2, Folder = 3, Document = 4 };

struct PaletteEntry {
  PaletteTarget target_kind = PaletteTarget::Action;
  std::string target;  // detailed action name, location, or text to open as typed
  std::string title;   // matched first, shown in bold where it matched
  std::string detail;  // matched only when the title does not match
  std::optional<std::string> accel_label;
  PaletteSection section = PaletteSection::Command;
  PaletteGlyph glyph = PaletteGlyph::ChevronRight16;
  friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

struct PaletteMatch {
  PaletteEntry entry;
  // Ascending character indices into the title; empty for a match through the detail and in
  // the default list.
  std::vector<std::uint32_t> positions;
};

struct FuzzyMatch {
  std::vector<std::uint32_t> positions;  // ascending character indices into the candidate
  std::int32_t score = 0;
};

struct ScoredPaletteEntry {
  std::uint32_t index = 0;
  std::int32_t score = 0;
  PaletteMatch match;
};

inline constexpr std::size_t kPaletteQueryLimit = 64;
inline constexpr std::size_t kPaletteCandidateLimit = 256;
inline constexpr std::size_t kPaletteResultLimit = 50;

std::optional<FuzzyMatch> palette_match_score(std::string_view query, std::string_view candidate);
// 32 at the start, 24 after a separator, 20 at a lower-to-upper case change, else 0.
int palette_char_bonus(std::span<const char32_t> characters, std::size_t index);
std::optional<ScoredPaletteEntry> score_palette_entry(std::string_view query, std::uint32_t index,
                                                      const PaletteEntry& entry);
// Higher score, shorter title, lower section, lower index; stable.
void sort_palette_candidates(std::vector<ScoredPaletteEntry>& candidates);
std::vector<PaletteMatch> palette_results(std::string_view query,
                                          std::span<const PaletteEntry> entries);

// The characters of a UTF-8 text (an invalid byte reads as U+FFFD).
std::vector<char32_t> utf8_characters(std::string_view text, std::size_t limit = SIZE_MAX);

}  // namespace tw
