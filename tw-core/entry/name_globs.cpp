#include "tw-core/entry/name_globs.hpp"

#include <fnmatch.h>
#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tw {

// The database's globs that can match a name with no dot, in three kinds.
struct GlobIndex {
  bool usable = true;
  std::unordered_set<std::string> literals;  // lower-cased
  std::vector<std::string> suffixes;         // "*" then plain text: the text, lower-cased
  struct Pattern {
    std::string written;
    std::string folded;  // lower-cased
    std::string prefix;  // lower-cased text before the first wildcard: a match starts with it
  };
  std::vector<Pattern> patterns;  // everything else
  std::vector<std::pair<std::string, std::optional<struct timespec>>> files;
  // What a name must share with some glob before the lists are worth reading, by lower-cased
  // byte: a literal's first byte and length (bit 63 for every longer one), a suffix's last
  // byte, a pattern's first byte. Most names share none and are answered from these alone.
  std::array<std::uint64_t, 256> literal_lengths{};
  std::array<bool, 256> suffix_ends{};
  std::array<bool, 256> prefix_starts{};
  bool any_suffix = false;    // "*": every name
  bool any_pattern = false;   // a pattern that starts with a wildcard
  // The globs with a dot that read more of a name than its last extension: whole names
  // ("todo.txt"), longer endings ("*.tar.gz") and patterns ("sconscript.*"). By last byte.
  std::unordered_set<std::string> dotted_literals;  // lower-cased
  std::vector<std::string> dotted_suffixes;         // lower-cased, with their dot
  struct DottedPattern {
    std::string written;
    std::string folded;
    std::string prefix;  // lower-cased text before the first wildcard
    std::string needle;  // its longest run of plain text, lower-cased: a match holds it
    std::array<bool, 256> ends{};
  };
  std::vector<DottedPattern> dotted_patterns;
  std::array<bool, 256> dotted_ends{};
};

namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = g_ascii_tolower(c);
  return out;
}

unsigned char byte_of(char c) { return static_cast<unsigned char>(c); }

std::uint64_t length_bit(std::size_t size) { return std::uint64_t{1} << std::min<std::size_t>(size, 63); }

// A glob with a dot outside brackets needs a dot in the name.
bool needs_dot(std::string_view glob) {
  int depth = 0;
  for (char c : glob) {
    if (c == '\\') return false;  // escapes: no guess what they mean here
    if (c == '[') ++depth;
    else if (c == ']' && depth > 0) --depth;
    else if (c == '.' && depth == 0) return true;
  }
  return false;
}

// Marks every byte a glob's last character can match, in both ASCII cases.
void mark_last_bytes(std::array<bool, 256>& ends, std::string_view glob) {
  const char last = glob.back();
  std::size_t open = glob.rfind('[');
  if (last == '*' || last == '?' || last == '\\' ||
      (last == ']' && (open == std::string_view::npos || open + 2 >= glob.size() ||
                       glob[open + 1] == '!' || glob[open + 1] == '^'))) {
    ends.fill(true);
    return;
  }
  std::string_view set = last == ']' ? glob.substr(open + 1, glob.size() - open - 2) : glob.substr(glob.size() - 1);
  for (std::size_t i = 0; i < set.size(); ++i) {
    unsigned char from = byte_of(set[i]), to = from;
    if (i + 2 < set.size() && set[i + 1] == '-') {
      to = byte_of(set[i + 2]);
      i += 2;
    }
    for (unsigned b = from; b <= to; ++b) {
      ends[b] = true;
      ends[byte_of(g_ascii_tolower(static_cast<char>(b)))] = true;
      ends[byte_of(g_ascii_toupper(static_cast<char>(b)))] = true;
    }
  }
}

void add_dotted_glob(GlobIndex& index, std::string glob) {
  const bool special = glob.find_first_of("*?[\\") != std::string::npos;
  const std::size_t last_dot = glob.rfind('.');
  if (!special) {
    index.dotted_literals.insert(ascii_lower(glob));
  } else if (glob[0] == '*' && glob.find_first_of("*?[\\", 1) == std::string::npos) {
    // "*.txt" reads the extension alone; "*.tar.gz" or "*-notes.txt" read more.
    if (last_dot == 1) return;
    index.dotted_suffixes.push_back(ascii_lower(std::string_view(glob).substr(1)));
  } else {
    GlobIndex::DottedPattern pattern{glob, ascii_lower(glob), {}, {}, {}};
    pattern.prefix = pattern.folded.substr(0, pattern.folded.find_first_of("*?[\\"));
    // Runs of plain text outside brackets.
    std::string run;
    bool in_brackets = false;
    for (char c : pattern.folded + '*') {
      if (in_brackets) {
        in_brackets = c != ']';
      } else if (c == '*' || c == '?' || c == '[' || c == '\\') {
        if (run.size() > pattern.needle.size()) pattern.needle = run;
        run.clear();
        in_brackets = c == '[';
      } else {
        run += c;
      }
    }
    mark_last_bytes(pattern.ends, glob);
    index.dotted_patterns.push_back(std::move(pattern));
  }
  mark_last_bytes(index.dotted_ends, glob);
}

void add_glob(GlobIndex& index, std::string glob) {
  if (glob.empty()) return;
  if (needs_dot(glob)) {
    add_dotted_glob(index, std::move(glob));
    return;
  }
  const bool special = glob.find_first_of("*?[\\") != std::string::npos;
  if (!special) {
    std::string literal = ascii_lower(glob);
    index.literal_lengths[byte_of(literal.front())] |= length_bit(literal.size());
    index.literals.insert(std::move(literal));
  } else if (glob[0] == '*' && glob.find_first_of("*?[\\", 1) == std::string::npos) {
    std::string suffix = ascii_lower(std::string_view(glob).substr(1));
    if (suffix.empty()) index.any_suffix = true;
    else index.suffix_ends[byte_of(suffix.back())] = true;
    index.suffixes.push_back(std::move(suffix));
  } else {
    std::string folded = ascii_lower(glob);
    std::string prefix = folded.substr(0, folded.find_first_of("*?[\\"));
    if (prefix.empty()) index.any_pattern = true;
    else index.prefix_starts[byte_of(prefix.front())] = true;
    index.patterns.push_back({std::move(glob), std::move(folded), std::move(prefix)});
  }
}

// Lines "weight:type:glob[:flags]" (globs2) or "type:glob" (globs).
void read_globs(GlobIndex& index, const std::string& path, bool weighted) {
  std::ifstream in(path);
  if (!in) {
    index.usable = false;
    return;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::size_t at = line.find(':');
    if (weighted && at != std::string::npos) at = line.find(':', at + 1);
    if (at == std::string::npos) continue;
    std::string glob = line.substr(at + 1);
    if (weighted) glob = glob.substr(0, glob.find(':'));
    add_glob(index, std::move(glob));
  }
}

std::vector<std::string> mime_dirs() {
  std::vector<std::string> dirs{std::string(g_get_user_data_dir()) + "/mime"};
  for (const char* const* d = g_get_system_data_dirs(); *d != nullptr; ++d) dirs.push_back(std::string(*d) + "/mime");
  return dirs;
}

// A file's time, or none for a file that is not there.
std::optional<struct timespec> stat_time(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return st.st_mtim;
}

bool same_time(const std::optional<struct timespec>& a, const std::optional<struct timespec>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->tv_sec == b->tv_sec && a->tv_nsec == b->tv_nsec);
}

constexpr const char* kDatabaseFiles[] = {"/globs2", "/globs", "/mime.cache"};

// Every file GIO could read globs from, with its time: globs2, else globs, and the cache. A
// folder whose cache has no glob list beside it is one this index cannot read.
std::shared_ptr<const GlobIndex> build_index() {
  auto index = std::make_shared<GlobIndex>();
  for (const std::string& dir : mime_dirs()) {
    std::optional<struct timespec> times[3];
    for (int i = 0; i < 3; ++i) {
      times[i] = stat_time(dir + kDatabaseFiles[i]);
      index->files.emplace_back(dir + kDatabaseFiles[i], times[i]);
    }
    if (times[0]) read_globs(*index, dir + kDatabaseFiles[0], true);
    else if (times[1]) read_globs(*index, dir + kDatabaseFiles[1], false);
    else if (times[2]) index->usable = false;
  }
  return index;
}

bool unchanged(const GlobIndex& index) {
  for (const auto& [path, time] : index.files)
    if (!same_time(stat_time(path), time)) return false;
  return true;
}

// The index, looked at again as often as GIO looks at its database (every five seconds).
std::shared_ptr<const GlobIndex> current_index() {
  static std::mutex mutex;
  static std::shared_ptr<const GlobIndex> index;
  static gint64 checked = 0;
  const gint64 now = g_get_monotonic_time();
  std::lock_guard lock(mutex);
  if (!index || now - checked >= 5 * G_USEC_PER_SEC) {
    if (!index || !unchanged(*index)) index = build_index();
    checked = now;
  }
  return index;
}

// Bytes that end the quick road: a dot, a slash or a NUL leave the name to GIO; a byte
// outside ASCII asks for the UTF-8 check.
constexpr std::uint8_t kLeaveToGio = 1;
constexpr std::uint8_t kBeyondAscii = 2;
constexpr std::array<std::uint8_t, 256> kByteKinds = [] {
  std::array<std::uint8_t, 256> kinds{};
  kinds['.'] = kinds['/'] = kinds[0] = kLeaveToGio;
  for (int b = 0x80; b < 0x100; ++b) kinds[b] = kBeyondAscii;
  return kinds;
}();

constexpr unsigned char folded_byte(char c) {
  return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

}  // namespace

NameGlobs::NameGlobs() : index_(current_index()) {}

NameGlobs::~NameGlobs() = default;

bool NameGlobs::no_glob_matches(std::string_view name) const {
  if (name.empty() || !index_->usable) return false;
  std::uint8_t seen = 0;
  for (const char c : name) seen |= kByteKinds[static_cast<unsigned char>(c)];
  if ((seen & kLeaveToGio) != 0) return false;
  // A name that is not UTF-8 is left to GIO.
  if ((seen & kBeyondAscii) != 0 && !g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr))
    return false;
  const GlobIndex& index = *index_;
  const unsigned char first = folded_byte(name.front());
  bool maybe = (index.literal_lengths[first] & length_bit(name.size())) != 0 ||
               index.suffix_ends[folded_byte(name.back())] || index.any_suffix || index.any_pattern;
  // A pattern's fixed start is compared as the name is read, folded, without a copy.
  if (!maybe && index.prefix_starts[first])
    for (const GlobIndex::Pattern& pattern : index.patterns)
      if (pattern.prefix.size() <= name.size() &&
          std::equal(pattern.prefix.begin(), pattern.prefix.end(), name.begin(),
                     [](char p, char n) { return static_cast<unsigned char>(p) == folded_byte(n); })) {
        maybe = true;
        break;
      }
  if (!maybe) return true;
  // GIO folds only ASCII letters.
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(folded_byte(c));
  if (index.literals.contains(lower)) return false;
  for (const std::string& suffix : index.suffixes)
    if (lower.ends_with(suffix)) return false;
  // GIO matches a glob as written or lower-cased against the name as given or lower-cased.
  // fnmatch is slow in a multibyte locale: only a name that starts as the pattern does needs it.
  for (const auto& [pattern, folded, prefix] : index.patterns) {
    if (!lower.starts_with(prefix)) continue;
    const std::string original(name);
    for (const std::string* p : {&pattern, &folded})
      for (const std::string* n : {&original, static_cast<const std::string*>(&lower)})
        if (fnmatch(p->c_str(), n->c_str(), 0) == 0) return false;
  }
  return true;
}

bool NameGlobs::extension_decides(std::string_view name) const {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || !index_->usable) return false;
  const GlobIndex& index = *index_;
  if (!index.dotted_ends[byte_of(name.back())]) return true;
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(folded_byte(c));
  if (index.dotted_literals.contains(lower)) return false;
  const std::size_t extension = name.size() - dot;
  for (const std::string& suffix : index.dotted_suffixes)
    if (suffix.size() > extension && lower.ends_with(suffix)) return false;
  const std::string original(name);
  for (const auto& [pattern, folded, prefix, needle, ends] : index.dotted_patterns) {
    if (!ends[byte_of(name.back())] || !lower.starts_with(prefix) ||
        lower.find(needle) == std::string::npos)
      continue;
    for (const std::string* p : {&pattern, &folded})
      for (const std::string* n : {&original, static_cast<const std::string*>(&lower)})
        if (fnmatch(p->c_str(), n->c_str(), 0) == 0) return false;
  }
  return true;
}

bool no_glob_matches(std::string_view name) { return NameGlobs().no_glob_matches(name); }

}  // namespace tw
