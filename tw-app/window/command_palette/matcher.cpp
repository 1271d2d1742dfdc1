#include "tw-app/window/command_palette/matcher.hpp"

#include <glib.h>

#include <algorithm>
#include <array>

namespace tw {

namespace {

constexpr std::int32_t kEmpty = -(1 << 29);

char32_t lower(char32_t c) { return static_cast<char32_t>(g_unichar_tolower(c)); }

bool is_separator(char32_t c) {
  if (is_white_space(c)) return true;
  switch (c) {
    case '&': case '(': case ')': case '+': case ',': case '-': case '.': case '/': case ':':
    case '\\': case '_': return true;
    default: return false;
  }
}

// Scratch tables reused across candidates: 64 x 256 cells at most.
struct Tables {
  std::array<std::int32_t, kPaletteQueryLimit * kPaletteCandidateLimit> score;
  std::array<std::uint16_t, kPaletteQueryLimit * kPaletteCandidateLimit> pred;
};

Tables& tables() {
  thread_local Tables t;
  return t;
}

std::string_view trim_white(std::string_view text) {
  std::size_t begin = 0, end = 0;
  bool seen = false;
  const char* p = text.data();
  const char* stop = text.data() + text.size();
  while (p < stop) {
    gunichar c = g_utf8_get_char_validated(p, stop - p);
    const char* next = (c == gunichar(-1) || c == gunichar(-2)) ? p + 1 : g_utf8_next_char(p);
    if (c == gunichar(-1) || c == gunichar(-2)) c = 0xFFFD;
    if (!is_white_space(c)) {
      if (!seen) begin = std::size_t(p - text.data());
      seen = true;
      end = std::size_t(next - text.data());
    }
    p = next;
  }
  if (!seen) return {};
  return text.substr(begin, end - begin);
}

std::string location_key(std::string_view text) {
  if (text.ends_with('/')) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

std::vector<char32_t> utf8_characters(std::string_view text, std::size_t limit) {
  std::vector<char32_t> out;
  const char* p = text.data();
  const char* stop = text.data() + text.size();
  while (p < stop && out.size() < limit) {
    gunichar c = g_utf8_get_char_validated(p, stop - p);
    if (c == gunichar(-1) || c == gunichar(-2)) {
      out.push_back(0xFFFD);
      ++p;
      continue;
    }
    out.push_back(c);
    p = g_utf8_next_char(p);
  }
  return out;
}

int palette_char_bonus(std::span<const char32_t> characters, std::size_t index) {
  if (index == 0) return 32;
  const char32_t previous = characters[index - 1];
  const char32_t current = characters[index];
  if (is_separator(previous) && !is_separator(current)) return 24;
  if (g_unichar_islower(previous) && g_unichar_isupper(current)) return 20;
  return 0;
}

std::optional<FuzzyMatch> palette_match_score(std::string_view query, std::string_view candidate) {
  std::vector<char32_t> q;
  for (char32_t c : utf8_characters(query)) {
    if (is_white_space(c)) continue;
    q.push_back(lower(c));
    if (q.size() > kPaletteQueryLimit) return std::nullopt;
  }
  const std::size_t m = q.size();
  if (m == 0) return FuzzyMatch{};
  const std::vector<char32_t> c = utf8_characters(candidate, kPaletteCandidateLimit);
  const std::size_t n = c.size();
  if (n < m) return std::nullopt;
  std::array<char32_t, kPaletteCandidateLimit> f;
  std::array<int, kPaletteCandidateLimit> bonus;
  for (std::size_t k = 0; k < n; ++k) {
    f[k] = lower(c[k]);
    bonus[k] = palette_char_bonus(c, k);
  }

  Tables& t = tables();
  auto score = [&](std::size_t d, std::size_t k) -> std::int32_t& { return t.score[d * n + k]; };
  auto pred = [&](std::size_t d, std::size_t k) -> std::uint16_t& { return t.pred[d * n + k]; };
  std::fill_n(t.score.begin(), m * n, kEmpty);

  for (std::size_t k = 0; k < n; ++k)
    if (f[k] == q[0]) score(0, k) = 16 - std::int32_t(std::min<std::size_t>(k, 12)) + bonus[k];

  for (std::size_t d = 1; d < m; ++d) {
    std::int32_t best = kEmpty;
    std::size_t best_j = 0;
    for (std::size_t k = d; k < n; ++k) {
      if (k >= 2) {
        const std::size_t j = k - 2;
        if (score(d - 1, j) > kEmpty) {
          const std::int32_t value = score(d - 1, j) + std::int32_t(j);
          if (value > best) {
            best = value;
            best_j = j;
          }
        }
      }
      if (f[k] != q[d]) continue;
      const bool has_adjacent = score(d - 1, k - 1) > kEmpty;
      const bool has_gap = best > kEmpty;
      if (!has_adjacent && !has_gap) continue;
      const std::int32_t adjacent = has_adjacent ? score(d - 1, k - 1) + 20 : kEmpty;
      const std::int32_t gap = has_gap ? best - std::int32_t(k) + 1 : kEmpty;
      if (has_adjacent && (!has_gap || adjacent >= gap)) {
        score(d, k) = 16 + bonus[k] + adjacent;
        pred(d, k) = std::uint16_t(k - 1);
      } else {
        score(d, k) = 16 + bonus[k] + gap;
        pred(d, k) = std::uint16_t(best_j);
      }
    }
  }

  std::int32_t top = kEmpty;
  std::size_t column = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (score(m - 1, k) > top) {
      top = score(m - 1, k);
      column = k;
    }
  }
  if (top <= kEmpty) return std::nullopt;
  FuzzyMatch match;
  match.score = top;
  match.positions.resize(m);
  for (std::size_t d = m; d-- > 0;) {
    match.positions[d] = std::uint32_t(column);
    if (d > 0) column = pred(d, column);
  }
  return match;
}

std::optional<ScoredPaletteEntry> score_palette_entry(std::string_view query, std::uint32_t index,
                                                      const PaletteEntry& entry) {
  if (auto on_title = palette_match_score(query, entry.title))
    return ScoredPaletteEntry{index, on_title->score, {entry, std::move(on_title->positions)}};
  if (auto on_detail = palette_match_score(query, entry.detail))
    return ScoredPaletteEntry{index, on_detail->score - 40, {entry, {}}};
  return std::nullopt;
}

void sort_palette_candidates(std::vector<ScoredPaletteEntry>& candidates) {
  struct Keyed {
    long title_length;
    ScoredPaletteEntry* candidate;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(candidates.size());
  for (ScoredPaletteEntry& c : candidates) {
    const std::string& title = c.match.entry.title;
    keyed.push_back({g_utf8_strlen(title.c_str(), gssize(title.size())), &c});
  }
  std::ranges::stable_sort(keyed, [](const Keyed& ka, const Keyed& kb) {
    const ScoredPaletteEntry& a = *ka.candidate;
    const ScoredPaletteEntry& b = *kb.candidate;
    if (a.score != b.score) return a.score > b.score;
    if (ka.title_length != kb.title_length) return ka.title_length < kb.title_length;
    if (a.match.entry.section != b.match.entry.section)
      return a.match.entry.section < b.match.entry.section;
    return a.index < b.index;
  });
  std::vector<ScoredPaletteEntry> sorted;
  sorted.reserve(candidates.size());
  for (const Keyed& k : keyed) sorted.push_back(std::move(*k.candidate));
  candidates = std::move(sorted);
}

std::vector<PaletteMatch> palette_results(std::string_view query,
                                          std::span<const PaletteEntry> entries) {
  std::vector<PaletteMatch> out;
  if (trim_white(query).empty()) {
    std::size_t recent = 0;
    for (const PaletteEntry& entry : entries)
      if (entry.section == PaletteSection::RecentLocation && recent < 5) {
        out.push_back({entry, {}});
        ++recent;
      }
    for (const PaletteEntry& entry : entries)
      if (entry.section == PaletteSection::Command) out.push_back({entry, {}});
    return out;
  }

  std::vector<ScoredPaletteEntry> scored;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (auto result = score_palette_entry(query, std::uint32_t(i), entries[i]))
      scored.push_back(std::move(*result));
  sort_palette_candidates(scored);

  for (ScoredPaletteEntry& candidate : scored) {
    if (out.size() >= kPaletteResultLimit) break;
    const PaletteEntry& entry = candidate.match.entry;
    const bool duplicate = std::ranges::any_of(out, [&](const PaletteMatch& kept) {
      if (kept.entry.target_kind != entry.target_kind) return false;
      if (entry.target_kind == PaletteTarget::Location)
        return location_key(kept.entry.target) == location_key(entry.target);
      return kept.entry.target == entry.target;
    });
    if (!duplicate) out.push_back(std::move(candidate.match));
  }
  return out;
}

}  // namespace tw
