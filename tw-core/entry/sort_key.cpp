#include "tw-core/entry/sort_key.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace tw {

namespace {

bool is_combining_mark(gunichar c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE20 && c <= 0xFE2F);
}

bool is_ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }

int char_class(gunichar c) {
  if (c < 0x80) {
    if (c >= '0' && c <= '9') return 1;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return 2;
    return 0;
  }
  switch (g_unichar_type(c)) {
    case G_UNICODE_DECIMAL_NUMBER:
    case G_UNICODE_LETTER_NUMBER:
    case G_UNICODE_OTHER_NUMBER:
      return 1;
    default:
      break;
  }
  // GLib has no Alphabetic property; letters and the marks that join them come close.
  if (g_unichar_isalpha(c)) return 2;
  switch (g_unichar_type(c)) {
    case G_UNICODE_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
    case G_UNICODE_NON_SPACING_MARK:
      return 2;
    default:
      return 0;
  }
}

// One code point; malformed bytes count as themselves so the order stays total.
gunichar next_char(std::string_view s, std::size_t& i) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  gunichar c = g_utf8_get_char_validated(s.data() + i, static_cast<gssize>(s.size() - i));
  if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
    ++i;
    return 0xDC00 + b;
  }
  i = static_cast<std::size_t>(g_utf8_next_char(s.data() + i) - s.data());
  return c;
}

// The name order as bytes. Each unit of a key is written so that plain byte comparison
// follows natural_order: ASCII characters by rank (others, digits, letters; code point order
// within each), a character beyond ASCII as its class's marker and its code point (three
// bytes, high first), and a run of ASCII digits as one byte for its length without leading
// zeros (kDigitRun + length below kShortRuns, else kLongRun and four bytes) and those digits.
// Within a class, every ASCII character comes before every other, as their code points do.
constexpr unsigned char kOtherBeyondAscii = 67;
constexpr unsigned char kDigitRun = 68;
constexpr unsigned kShortRuns = 133;
constexpr unsigned char kLongRun = kDigitRun + kShortRuns;
constexpr unsigned char kNumberBeyondAscii = kLongRun + 1;
constexpr unsigned char kLetterBeyondAscii = 255;
constexpr std::array<unsigned char, 128> kRanks = [] {
  std::array<unsigned char, 128> ranks{};
  unsigned char next = 1;
  for (int c = 0; c < 128; ++c)
    if (!(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z')) ranks[std::size_t(c)] = next++;
  next = kNumberBeyondAscii + 1;
  for (int c = 0; c < 128; ++c)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) ranks[std::size_t(c)] = next++;
  return ranks;
}();
static_assert(kRanks['~'] < kOtherBeyondAscii && kRanks['z'] < kLetterBeyondAscii);
// The same ranks with capitals as their small letters: the fold of plain ASCII, written at once.
constexpr std::array<unsigned char, 128> kFoldedRanks = [] {
  std::array<unsigned char, 128> ranks = kRanks;
  for (int c = 'A'; c <= 'Z'; ++c) ranks[std::size_t(c)] = kRanks[std::size_t(c - 'A' + 'a')];
  return ranks;
}();

}  // namespace

namespace {

SortKey fold_decomposed(std::string_view text);

// The folds of U+0080..U+00FF, each made by the whole road. A text of these and ASCII folds
// character by character: each decomposes to at most a base and one mark, so canonical
// reordering never reaches across characters, and marks and case are taken per character.
const std::array<std::string, 128>& latin1_folds() {
  static const std::array<std::string, 128> folds = [] {
    std::array<std::string, 128> out;
    for (unsigned c = 0x80; c < 0x100; ++c) {
      const char bytes[] = {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
      out[c - 0x80] = fold_decomposed(std::string_view(bytes, 2)).text;
    }
    return out;
  }();
  return folds;
}

// ASCII and U+0080..U+00FF only (most names beyond ASCII in Western languages); false, with
// `out` partly written, for any other text.
bool fold_latin1(std::string_view text, std::string& out) {
  const auto& folds = latin1_folds();
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0) return false;  // the whole road ends a text at its first NUL
    if (c < 0x80) {
      out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c));
      continue;
    }
    if ((c != 0xC2 && c != 0xC3) || i + 1 >= text.size()) return false;
    const auto next = static_cast<unsigned char>(text[i + 1]);
    if ((next & 0xC0) != 0x80) return false;
    out.append(folds[((c & 0x1F) << 6 | (next & 0x3F)) - 0x80]);
    ++i;
  }
  return true;
}

}  // namespace

SortKey fold_for_sort(std::string_view text) {
  SortKey key;
  // Plain ASCII needs no normalisation: only letters change.
  bool ascii = true;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) {
    key.text.assign(text);
    for (char& c : key.text)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
  }
  if (fold_latin1(text, key.text)) return key;
  return fold_decomposed(text);
}

namespace {

SortKey fold_decomposed(std::string_view text) {
  SortKey key;
  char* nfd = g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), G_NORMALIZE_DEFAULT);
  if (nfd == nullptr) {
    char* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    nfd = g_utf8_normalize(valid, -1, G_NORMALIZE_DEFAULT);
    g_free(valid);
    if (nfd == nullptr) return key;
  }
  key.text.reserve(text.size());
  for (const char* p = nfd; *p != '\0'; p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    if (is_combining_mark(c)) continue;
    // Per character and without context: a capital sigma is always the plain small sigma.
    char buf[8];
    key.text.append(buf, static_cast<std::size_t>(g_unichar_to_utf8(g_unichar_tolower(c), buf)));
  }
  g_free(nfd);
  return key;
}

}  // namespace

std::strong_ordering natural_order(std::string_view a, std::string_view b) noexcept {
  // Names of one folder share long beginnings. The equal bytes are stepped over at once, back
  // to a plain character that is no digit: the walk below would have stepped through them in
  // step on both sides, and a digit run or a multi-byte character is read again whole.
  std::size_t same = static_cast<std::size_t>(
      std::ranges::mismatch(a, b).in1 - a.begin());
  while (same > 0) {
    const auto c = static_cast<unsigned char>(a[same - 1]);
    if (c < 0x80 && !is_ascii_digit(c)) break;
    --same;
  }
  std::size_t i = same;
  std::size_t j = same;
  while (true) {
    if (i >= a.size()) return j >= b.size() ? std::strong_ordering::equal : std::strong_ordering::less;
    if (j >= b.size()) return std::strong_ordering::greater;
    unsigned char ca = static_cast<unsigned char>(a[i]);
    unsigned char cb = static_cast<unsigned char>(b[j]);
    if (is_ascii_digit(ca) && is_ascii_digit(cb)) {
      std::size_t ea = i;
      while (ea < a.size() && is_ascii_digit(static_cast<unsigned char>(a[ea]))) ++ea;
      std::size_t eb = j;
      while (eb < b.size() && is_ascii_digit(static_cast<unsigned char>(b[eb]))) ++eb;
      std::size_t sa = i;
      while (sa < ea && a[sa] == '0') ++sa;
      std::size_t sb = j;
      while (sb < eb && b[sb] == '0') ++sb;
      std::size_t la = ea - sa;
      std::size_t lb = eb - sb;
      if (la != lb) return la < lb ? std::strong_ordering::less : std::strong_ordering::greater;
      int c = a.substr(sa, la).compare(b.substr(sb, lb));
      if (c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
      i = ea;
      j = eb;
      continue;
    }
    gunichar ua = next_char(a, i);
    gunichar ub = next_char(b, j);
    if (ua == ub) continue;
    int ka = char_class(ua);
    int kb = char_class(ub);
    if (ka != kb) return ka < kb ? std::strong_ordering::less : std::strong_ordering::greater;
    return ua < ub ? std::strong_ordering::less : std::strong_ordering::greater;
  }
}

std::strong_ordering compare_names(const SortKey& a_key, std::string_view a_name,
                                   const SortKey& b_key, std::string_view b_name) noexcept {
  auto order = natural_order(a_key.text, b_key.text);
  if (order != 0) return order;
  return a_name.compare(b_name) <=> 0;
}

namespace {

// `ranks` is kRanks for a folded key, kFoldedRanks for plain ASCII not yet folded.
void append_order(std::string& out, std::string_view key, const std::array<unsigned char, 128>& ranks) {
  for (std::size_t i = 0; i < key.size();) {
    const auto c = static_cast<unsigned char>(key[i]);
    if (c >= 0x80) {
      const gunichar u = next_char(key, i);
      static constexpr unsigned char kMarkers[] = {kOtherBeyondAscii, kNumberBeyondAscii, kLetterBeyondAscii};
      const char unit[] = {char(kMarkers[char_class(u)]), char((u >> 16) & 0xFF), char((u >> 8) & 0xFF),
                           char(u & 0xFF)};
      out.append(unit, sizeof unit);
      continue;
    }
    if (!is_ascii_digit(c)) {
      out.push_back(char(ranks[c]));
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < key.size() && is_ascii_digit(static_cast<unsigned char>(key[end]))) ++end;
    while (i < end && key[i] == '0') ++i;
    const auto length = std::uint32_t(end - i);
    if (length < kShortRuns) {
      out.push_back(char(kDigitRun + length));
    } else {
      const char run[] = {char(kLongRun), char((length >> 24) & 0xFF), char((length >> 16) & 0xFF),
                          char((length >> 8) & 0xFF), char(length & 0xFF)};
      out.append(run, sizeof run);
    }
    out.append(key.substr(i, end - i));
    i = end;
  }
}

bool is_plain_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

void append_name_order(std::string& out, std::string_view key) { append_order(out, key, kRanks); }

namespace {

// Written into one buffer a thread and copied out at their own size: an item keeps its key
// for as long as it lives, and most fit in the string itself.
std::string order_bytes(std::string_view text, const std::array<unsigned char, 128>& ranks) {
  thread_local std::string scratch;
  scratch.clear();
  append_order(scratch, text, ranks);
  return std::string(scratch);
}

}  // namespace

std::string name_order_of_name(std::string_view name) {
  if (!is_plain_ascii(name)) return name_order_of(fold_for_sort(name).text);
  return order_bytes(name, kFoldedRanks);
}

std::string name_order_of(std::string_view key) { return order_bytes(key, kRanks); }

std::string name_order_text(std::string_view name) {
  const std::string order = name_order_of_name(name);
  std::string text;
  text.reserve(order.size() + name.size() + 8);
  // A prefix code that keeps the order of bytes and never writes 0; 1 sorts before every code,
  // so a key that is a prefix of another still sorts first, and equal keys fall to the names.
  auto append = [&](std::string_view bytes) {
    for (const char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      if (b < 0xFD) {
        text.push_back(static_cast<char>(b + 2));
      } else {
        text.push_back(static_cast<char>(0xFF));
        text.push_back(static_cast<char>(b - 0xFC));
      }
    }
  };
  append(order);
  text.push_back('\x01');
  append(name);
  return text;
}

std::optional<std::string> byte_order_of(std::string_view key) {
  if (!is_plain_ascii(key)) return std::nullopt;
  return name_order_of(key);
}

void sort_by_names(std::span<std::uint32_t> order, std::span<const std::string_view> keys,
                   std::span<const std::string_view> names) {
  // Sorted on bytes that keep the same order, all of them in one buffer.
  std::string bytes;
  std::size_t total = 0;
  for (const std::string_view key : keys) total += key.size() + 4;
  bytes.reserve(total);
  std::vector<std::size_t> starts;
  starts.reserve(keys.size() + 1);
  for (const std::string_view key : keys) {
    starts.push_back(bytes.size());
    append_name_order(bytes, key);
  }
  starts.push_back(bytes.size());
  auto bytes_of = [&](std::uint32_t i) {
    return std::string_view(bytes.data() + starts[i], starts[i + 1] - starts[i]);
  };
  std::ranges::stable_sort(order, [&](std::uint32_t a, std::uint32_t b) {
    const int c = bytes_of(a).compare(bytes_of(b));
    return c != 0 ? c < 0 : names[a] < names[b];
  });
}

void sort_by_names(std::span<std::uint32_t> order, std::span<const SortKey> keys,
                   std::span<const std::string_view> names) {
  std::vector<std::string_view> texts;
  texts.reserve(keys.size());
  for (const SortKey& key : keys) texts.emplace_back(key.text);
  sort_by_names(order, std::span<const std::string_view>(texts), names);
}

std::string lowercase_text(std::string_view text) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    // g_ascii_tolower's mapping, inline: file texts pass through here a byte at a time.
    std::string out(text);
    for (char& c : out) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
    return out;
  }
  char* down = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
  std::string out(down);
  g_free(down);
  return out;
}

std::shared_ptr<const SortKey> shared_fold_for_sort(std::string_view text) {
  struct Shared {
    std::mutex lock;
    std::unordered_map<std::string, std::weak_ptr<const SortKey>> keys;
    std::size_t prune_at = 64;
  };
  static Shared* shared = new Shared;  // never freed: items may outlive static destruction
  std::lock_guard hold(shared->lock);
  auto [at, added] = shared->keys.try_emplace(std::string(text));
  if (!added)
    if (auto key = at->second.lock()) return key;
  auto key = std::make_shared<const SortKey>(fold_for_sort(text));
  at->second = key;
  // Texts no item holds any more are dropped, keeping the table near the live count.
  if (shared->keys.size() >= shared->prune_at) {
    std::erase_if(shared->keys, [](const auto& entry) { return entry.second.expired(); });
    shared->prune_at = std::max<std::size_t>(64, shared->keys.size() * 2);
  }
  return key;
}

}  // namespace tw
