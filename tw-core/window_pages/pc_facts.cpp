/*
 * Derives the grouping, the fill level and the sort order of drives and network places from facts
 * handed in. Grouping yields a translated title, an id and an order number; the percentage groups
 * and the percentage column both start from pc_used_hundredths, so they agree on when a fill level
 * is unknown. The comparison turns each column into -1, 0 or 1, falls back to the items' index on
 * equal keys, and applies the direction last.
 */
#include "tw-core/window_pages/pc_facts.hpp"

#include <glib.h>

#include <algorithm>
#include <compare>
#include <limits>

#include "tw-core/base/gobject.hpp"
#include "tw-core/entry/sort_key.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

constexpr std::uint64_t kGiB = std::uint64_t(1) << 30;

// Each code point gives one character, so "A – H" becomes "pc-group-a---h". Invalid UTF-8 ends the
// id at that point.
std::string group_slug(std::string_view title) {
  std::string out = "pc-group-";
  for (const char* p = title.data(); p < title.data() + title.size();) {
    const gunichar c = g_utf8_get_char_validated(p, gssize(title.data() + title.size() - p));
    if (c == gunichar(-1) || c == gunichar(-2)) break;
    if (c < 0x80 && g_ascii_isalnum(char(c))) out += g_ascii_tolower(char(c));
    else out += '-';
    p = g_utf8_next_char(p);
  }
  return out;
}

// "0 – 9", "A – H", "I – P", "Q – Z" by the first letter or digit (accents set aside), else "Other".
std::pair<std::string, std::uint64_t> name_group(std::string_view name) {
  // Decomposition splits "É" into "E" and a combining accent, so it lands in "A – H". Invalid
  // UTF-8 yields null, and the name is then used as it is.
  GLibPtr<char> decomposed{g_utf8_normalize(std::string(name).c_str(), -1, G_NORMALIZE_NFD)};
  const std::string text = decomposed ? decomposed.get() : std::string(name);
  for (const char* p = text.c_str(); *p != '\0'; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    if (!g_unichar_isalnum(c)) continue;
    if (c >= '0' && c <= '9') return {"0 \u2013 9", 0};
    const gunichar upper = g_unichar_toupper(c);
    if (upper >= 'A' && upper <= 'H') return {"A \u2013 H", 1};
    if (upper >= 'I' && upper <= 'P') return {"I \u2013 P", 2};
    if (upper >= 'Q' && upper <= 'Z') return {"Q \u2013 Z", 3};
    // The first letter or digit decides alone: a name starting with "Ω" is "Other" whatever
    // follows.
    break;
  }
  return {"Other", 4};
}

}  // namespace

std::optional<std::uint64_t> pc_used_hundredths(std::optional<PcSpace> space) {
  if (!space || space->total == 0) return std::nullopt;
  const unsigned __int128 total = space->total;
  // Free space at or above the total counts as nothing used, which also keeps the unsigned
  // subtraction from wrapping.
  const unsigned __int128 used = space->free >= space->total ? 0 : space->total - space->free;
  // Adding half the divisor rounds to the nearest hundredth of a percent: 1 used of 3 gives 20003
  // / 6 = 3333, or 33.33%. The product needs 128 bits, since used * 20000 passes 64 bits at
  // roughly 0.9 PB.
  return std::uint64_t((used * 20000 + total) / (total * 2));
}

PcGroup pc_group_of(const DriveTile& item, std::optional<PcSpace> space, PcGrouping grouping, std::string_view file_system) {
  constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max();
  const auto titled = [](std::string title, std::uint64_t order) { return PcGroup{title, group_slug(title), order}; };
  switch (grouping) {
    case PcGrouping::Kind:
    case PcGrouping::None:
      if (item.network) return {translate("Network locations"), "network", 1};
      return {translate("Devices and drives"), "drives", 0};
    case PcGrouping::Name: {
      auto [title, order] = name_group(item.name);
      return titled(translate(title), order);
    }
    case PcGrouping::TotalSize: {
      if (!space || space->total == 0) return titled(translate("Unspecified"), kLast);
      // Upper bounds are inclusive and in units of 2^30 bytes: exactly 16 * kGiB is in the first
      // range, one byte more in the second.
      static constexpr std::pair<std::uint64_t, const char*> kRanges[] = {
          {16 * kGiB, "0 GB - 16 GB"}, {80 * kGiB, "16 GB - 80 GB"}, {250 * kGiB, "80 GB - 250 GB"},
          {500 * kGiB, "250 GB - 500 GB"}, {1024 * kGiB, "500 GB - 1 TB"}};
      for (std::size_t i = 0; i < std::size(kRanges); ++i)
        if (space->total <= kRanges[i].first) return titled(translate(kRanges[i].second), i);
      return titled(translate(">1 TB"), std::size(kRanges));
    }
    case PcGrouping::FileSystem:
      if (file_system.empty()) return titled(translate("Unspecified"), kLast);
      return titled(std::string(file_system), 0);
    case PcGrouping::FreeSpace:
    case PcGrouping::PercentFull: {
      const std::optional<std::uint64_t> used = pc_used_hundredths(space);
      if (!used) return titled(translate("Unspecified"), kLast);
      const bool full = grouping == PcGrouping::PercentFull;
      // Used space is rounded up so that free space rounds down. 90.00% used is 10% free, in "10%
      // - 19% free"; 90.01% counts as 91, leaving 9% and the lowest group.
      const std::uint64_t up = (*used + 99) / 100;
      const std::uint64_t percent = full ? *used / 100 : (up >= 100 ? 0 : 100 - up);
      // 100% would make an eleventh group, so it joins the last one, whose upper end is 100
      // instead of 99.
      const std::uint64_t decile = std::min<std::uint64_t>(percent / 10, 9);
      const std::uint64_t low = 10 * decile, high = percent < 90 ? 10 * decile + 9 : 100;
      const std::string title = translate_format(full ? "{low}% - {high}% full" : "{low}% - {high}% free",
                                                 {{"low", std::to_string(low)}, {"high", std::to_string(high)}});
      return titled(title, decile);
    }
  }
  return {translate("Devices and drives"), "drives", 0};
}

std::strong_ordering pc_text_order(std::string_view a, std::string_view b) {
  // Decomposing both sides makes "é" compare the same whether it is stored as one code point or
  // two.
  const auto nfd = [](std::string_view text) {
    GLibPtr<char> normal{g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), G_NORMALIZE_NFD)};
    // Invalid UTF-8 is compared as it stands.
    return normal ? std::string(normal.get()) : std::string(text);
  };
  return natural_order(nfd(a), nfd(b));
}

int compare_pc_items(const PcItemFacts& a, const PcItemFacts& b, PcColumn column, bool descending) {
  const auto sign = [](auto ordering) { return ordering < 0 ? -1 : ordering > 0 ? 1 : 0; };
  const int tie = sign(a.index <=> b.index);
  const auto text = [&](const std::string& x, const std::string& y) {
    const int c = sign(pc_text_order(x, y));
    return c != 0 ? c : tie;
  };
  const auto known = [&](std::optional<std::uint64_t> x, std::optional<std::uint64_t> y) {
    if (!x && !y) return tie;
    if (!x || !y) return x ? 1 : -1;  // unknown first
    const int c = sign(*x <=> *y);
    return c != 0 ? c : tie;
  };
  // A total of 0 is a known value in this column, while the percentage column treats it as
  // unknown.
  const auto total = [](const PcItemFacts& i) { return i.space ? std::optional(i.space->total) : std::nullopt; };
  const auto free = [](const PcItemFacts& i) { return i.space ? std::optional(i.space->free) : std::nullopt; };
  // The Name column keeps this value, so it follows the items' index and compares no names here.
  int result = tie;
  switch (column) {
    case PcColumn::Name: break;
    case PcColumn::Type: result = text(a.type_label, b.type_label); break;
    case PcColumn::FileSystem: result = text(a.file_system, b.file_system); break;
    case PcColumn::NetworkLocation: result = text(a.network_location, b.network_location); break;
    case PcColumn::TotalSize: result = known(total(a), total(b)); break;
    case PcColumn::FreeSpace: result = known(free(a), free(b)); break;
    case PcColumn::PercentFull: result = known(pc_used_hundredths(a.space), pc_used_hundredths(b.space)); break;
  }
  // Negation turns the whole order round: descending puts unknown values last and items with equal
  // keys in falling index order.
  return descending ? -result : result;
}

}  // namespace tw
