#include "tw-app/window/command_palette/matcher.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace tw {

namespace {

constexpr std::int32_t kEmpty = -(1 << 29);
// A set cell is at least 4 - 63 * (254 - 16) (every row skipping the most characters), far above
// the empty mark plus anything a row adds to it.
constexpr std::int32_t kReached = kEmpty + 2 * std::int32_t(kPaletteCandidateLimit);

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

// Plain ASCII titles (nearly all of them) skip decoding and GLib's tables. The small tables are
// filled from the general functions, so both roads give the same characters and bonuses.
struct AsciiTables {
  std::array<char32_t, 128> lower{};
  std::array<bool, 128> separator{}, is_lower{}, is_upper{};
};

const AsciiTables& ascii_tables() {
  static const AsciiTables t = [] {
    AsciiTables made;
    for (char32_t c = 0; c < 128; ++c) {
      made.lower[c] = lower(c);
      made.separator[c] = is_separator(c);
      made.is_lower[c] = g_unichar_islower(c);
      made.is_upper[c] = g_unichar_isupper(c);
    }
    return made;
  }();
  return t;
}

struct FoldedQuery {
  std::array<char32_t, kPaletteQueryLimit> chars;
  std::size_t size = 0;
  bool too_long = false;
};

FoldedQuery fold_query(std::string_view query) {
  FoldedQuery q;
  for (char32_t c : utf8_characters(query)) {
    if (is_white_space(c)) continue;
    if (q.size == kPaletteQueryLimit) {
      q.too_long = true;
      break;
    }
    q.chars[q.size++] = lower(c);
  }
  return q;
}

constexpr std::uint64_t kLow = 0x0101010101010101u, kHigh = 0x8080808080808080u;

std::uint64_t load_word(const unsigned char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, 8);
  return word;
}

// Bytes 1 to 127 only, eight at a time (NUL reads as U+FFFD, so it takes the long road).
bool plain_ascii(const unsigned char* bytes, std::size_t size) {
  auto plain = [](std::uint64_t word) { return ((word & kHigh) | ((word - kLow) & ~word & kHigh)) == 0; };
  if (size < 8) {
    for (std::size_t k = 0; k < size; ++k)
      if (bytes[k] - 1u >= 0x7Fu) return false;
    return true;
  }
  std::size_t k = 0;
  for (; k + 8 <= size; k += 8)
    if (!plain(load_word(bytes + k))) return false;
  return k == size || plain(load_word(bytes + size - 8));
}

// One candidate's first characters, lowered, with their bonuses.
struct Candidate {
  std::array<char32_t, kPaletteCandidateLimit> folded;
  std::array<std::int32_t, kPaletteCandidateLimit> bonus;
  // Where each query character first fits: no cell of row d before first[d] can be set.
  std::array<std::uint16_t, kPaletteQueryLimit> first;
  std::size_t size = 0;
  bool plain = false;  // the whole text is ASCII without NUL: its length in characters is its size
};

// Fills the candidate and tells whether the query is a subsequence of its lowered characters,
// which is exactly when the scorer finds a match; the tables are only run for those.
bool prepare_candidate(const FoldedQuery& q, std::string_view text, Candidate& c) {
  const std::size_t m = q.size;
  if (text.size() < m) return false;  // fewer bytes, so fewer characters
  const std::size_t cut = std::min(text.size(), kPaletteCandidateLimit);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  if (plain_ascii(bytes, cut)) {
    const AsciiTables& t = ascii_tables();
    std::size_t at = 0;
    for (std::size_t d = 0; d < m; ++d, ++at) {
      const char32_t wanted = q.chars[d];
      while (at < cut && t.lower[bytes[at]] != wanted) ++at;
      if (at == cut) return false;
      c.first[d] = std::uint16_t(at);
    }
    c.size = cut;
    c.plain = cut == text.size();
    for (std::size_t k = 0; k < cut; ++k) c.folded[k] = t.lower[bytes[k]];
    c.bonus[0] = 32;
    for (std::size_t k = 1; k < cut; ++k) {
      const unsigned char previous = bytes[k - 1], current = bytes[k];
      if (t.separator[previous] && !t.separator[current]) c.bonus[k] = 24;
      else if (t.is_lower[previous] && t.is_upper[current]) c.bonus[k] = 20;
      else c.bonus[k] = 0;
    }
    return true;
  }
  const std::vector<char32_t> characters = utf8_characters(text, kPaletteCandidateLimit);
  const std::size_t n = characters.size();
  std::size_t d = 0;
  for (std::size_t k = 0; k < n; ++k) {
    c.folded[k] = lower(characters[k]);
    if (d < m && c.folded[k] == q.chars[d]) c.first[d++] = std::uint16_t(k);
  }
  if (d < m) return false;
  c.size = n;
  c.plain = false;
  for (std::size_t k = 0; k < n; ++k) c.bonus[k] = palette_char_bonus(characters, k);
  return true;
}

// The dynamic-programming scorer over a prepared candidate (the query fits in it, m >= 1).
std::int32_t best_score(const FoldedQuery& query, const Candidate& c,
                        std::vector<std::uint32_t>* positions) {
  const std::size_t m = query.size;
  const std::size_t n = c.size;
  const char32_t* q = query.chars.data();
  const char32_t* f = c.folded.data();
  const std::int32_t* bonus = c.bonus.data();
  Tables& t = tables();
  std::int32_t* score = t.score.data();
  std::uint16_t* pred = t.pred.data();
  std::fill_n(score, m * n, kEmpty);

  for (std::size_t k = c.first[0]; k < n; ++k)
    if (f[k] == q[0]) score[k] = 16 - std::int32_t(std::min<std::size_t>(k, 12)) + bonus[k];

  for (std::size_t d = 1; d < m; ++d) {
    const std::int32_t* above = score + (d - 1) * n;
    std::int32_t* row = score + d * n;
    std::uint16_t* row_pred = pred + d * n;
    const char32_t wanted = q[d];
    std::int32_t best = kEmpty;
    std::size_t best_j = 0;
    // Cells of the row above before its first set one are empty: nothing to fold or reach.
    for (std::size_t k = std::max<std::size_t>(d, c.first[d - 1] + 1u); k < n; ++k) {
      // Empty cells are folded too: what they give stays below kReached, under every set
      // cell's value, so the running best and its column are those of the set cells alone.
      if (k >= 2) {
        const std::int32_t value = above[k - 2] + std::int32_t(k - 2);
        if (value > best) {
          best = value;
          best_j = k - 2;
        }
      }
      if (f[k] != wanted) continue;
      const std::int32_t adjacent = above[k - 1] + 20;
      const std::int32_t gap = best - std::int32_t(k) + 1;
      const bool by_adjacent = adjacent >= gap;
      const std::int32_t reach = by_adjacent ? adjacent : gap;
      if (reach <= kReached) continue;
      row[k] = 16 + bonus[k] + reach;
      row_pred[k] = std::uint16_t(by_adjacent ? k - 1 : best_j);
    }
  }

  const std::int32_t* last = score + (m - 1) * n;
  std::int32_t top = kEmpty;
  std::size_t column = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (last[k] > top) {
      top = last[k];
      column = k;
    }
  }
  if (positions != nullptr) {
    positions->resize(m);
    for (std::size_t d = m; d-- > 0;) {
      (*positions)[d] = std::uint32_t(column);
      if (d > 0) column = pred[d * n + column];
    }
  }
  return top;
}

std::optional<std::int32_t> match_folded(const FoldedQuery& q, std::string_view candidate,
                                         Candidate& scratch,
                                         std::vector<std::uint32_t>* positions = nullptr) {
  if (q.too_long) return std::nullopt;
  if (q.size == 0) {
    scratch.plain = false;
    return 0;
  }
  if (!prepare_candidate(q, candidate, scratch)) return std::nullopt;
  return best_score(q, scratch, positions);
}

// The score of a match through the entry's detail: the same match, 40 points lower.
std::optional<std::int32_t> detail_score(const FoldedQuery& q, const PaletteEntry& entry, Candidate& scratch) {
  const auto score = match_folded(q, entry.detail, scratch);
  if (!score) return std::nullopt;
  return *score - 40;
}

// The ranking order: higher score, fewer title characters, lower section, lower index. The index
// makes it total, so any sort or selection by it gives the stable sort's order.
struct RankKey {
  std::int32_t score;
  long title_length;
  PaletteSection section;
  std::uint32_t index;
  bool operator<(const RankKey& other) const {
    if (score != other.score) return score > other.score;
    if (title_length != other.title_length) return title_length < other.title_length;
    if (section != other.section) return section < other.section;
    return index < other.index;
  }
};

long title_length(const std::string& title) { return g_utf8_strlen(title.c_str(), gssize(title.size())); }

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

std::string_view location_key(std::string_view text) {
  if (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

bool same_target(const PaletteEntry& a, const PaletteEntry& b) {
  if (a.target_kind != b.target_kind) return false;
  if (a.target_kind == PaletteTarget::Location) return location_key(a.target) == location_key(b.target);
  return a.target == b.target;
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
  const FoldedQuery q = fold_query(query);
  Candidate scratch;
  FuzzyMatch match;
  const auto score = match_folded(q, candidate, scratch, &match.positions);
  if (!score) return std::nullopt;
  match.score = *score;
  return match;
}

std::optional<ScoredPaletteEntry> score_palette_entry(std::string_view query, std::uint32_t index,
                                                      const PaletteEntry& entry) {
  if (auto on_title = palette_match_score(query, entry.title))
    return ScoredPaletteEntry{index, on_title->score, {entry, std::move(on_title->positions)}};
  Candidate scratch;
  if (auto on_detail = detail_score(fold_query(query), entry, scratch))
    return ScoredPaletteEntry{index, *on_detail, {entry, {}}};
  return std::nullopt;
}

void sort_palette_candidates(std::vector<ScoredPaletteEntry>& candidates) {
  struct Keyed {
    RankKey key;
    ScoredPaletteEntry* candidate;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(candidates.size());
  for (ScoredPaletteEntry& c : candidates)
    keyed.push_back({{c.score, title_length(c.match.entry.title), c.match.entry.section, c.index}, &c});
  std::ranges::stable_sort(keyed, [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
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

  // Scores and keys only: the entries' texts are copied for the rows shown, not for every match.
  struct Ranked {
    RankKey key;
    bool on_title;
  };
  const FoldedQuery q = fold_query(query);
  Candidate scratch;
  std::vector<Ranked> ranked;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const PaletteEntry& entry = entries[i];
    bool on_title = true;
    auto score = match_folded(q, entry.title, scratch);
    const bool plain = score && scratch.plain;
    if (!score) {
      on_title = false;
      score = detail_score(q, entry, scratch);
      if (!score) continue;
    }
    const long length = plain ? long(entry.title.size()) : title_length(entry.title);
    ranked.push_back({{*score, length, entry.section, std::uint32_t(i)}, on_title});
  }

  // Only the first rows are ever shown: order a head of the list, and a longer one only when
  // duplicates used it up before the cap was reached.
  const auto by_rank = [](const Ranked& a, const Ranked& b) { return a.key < b.key; };
  std::vector<std::uint32_t> kept;
  std::size_t walked = 0;
  std::size_t head = std::min(ranked.size(), kPaletteResultLimit * 2);
  std::ranges::partial_sort(ranked.begin(), ranked.begin() + std::ptrdiff_t(head), ranked.end(), by_rank);
  while (kept.size() < kPaletteResultLimit && walked < ranked.size()) {
    if (walked == head) {
      head = std::min(ranked.size(), head * 4);
      std::ranges::partial_sort(ranked.begin() + std::ptrdiff_t(walked), ranked.begin() + std::ptrdiff_t(head),
                                ranked.end(), by_rank);
    }
    const std::uint32_t index = std::uint32_t(walked++);
    const PaletteEntry& entry = entries[ranked[index].key.index];
    const bool duplicate = std::ranges::any_of(
        kept, [&](std::uint32_t k) { return same_target(entries[ranked[k].key.index], entry); });
    if (!duplicate) kept.push_back(index);
  }

  out.reserve(kept.size());
  for (std::uint32_t k : kept) {
    const PaletteEntry& entry = entries[ranked[k].key.index];
    PaletteMatch match{entry, {}};
    if (ranked[k].on_title) match_folded(q, entry.title, scratch, &match.positions);
    out.push_back(std::move(match));
  }
  return out;
}

}  // namespace tw
