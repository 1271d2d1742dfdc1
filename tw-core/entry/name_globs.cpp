#include "tw-core/entry/name_globs.hpp"

#include <fnmatch.h>
#include <glib.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tw {

namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = g_ascii_tolower(c);
  return out;
}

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
};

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

void add_glob(GlobIndex& index, std::string glob) {
  if (glob.empty() || needs_dot(glob)) return;
  const bool special = glob.find_first_of("*?[\\") != std::string::npos;
  if (!special) {
    index.literals.insert(ascii_lower(glob));
  } else if (glob[0] == '*' && glob.find_first_of("*?[\\", 1) == std::string::npos) {
    index.suffixes.push_back(ascii_lower(std::string_view(glob).substr(1)));
  } else {
    std::string folded = ascii_lower(glob);
    std::string prefix = folded.substr(0, folded.find_first_of("*?[\\"));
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

}  // namespace

bool no_glob_matches(std::string_view name) {
  if (name.empty()) return false;
  // One pass over the name: it is called for every name without an extension in a listing.
  // A dot, a slash or a NUL leaves the name to GIO, and GIO folds only ASCII letters.
  thread_local std::string lower;
  lower.resize(name.size());
  bool ascii = true;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '.' || c == '/' || c == '\0') return false;
    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  // A name that is not UTF-8 is left to GIO.
  if (!ascii && !g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) return false;
  const std::shared_ptr<const GlobIndex> index = current_index();
  if (!index->usable) return false;
  if (index->literals.contains(lower)) return false;
  for (const std::string& suffix : index->suffixes)
    if (lower.ends_with(suffix)) return false;
  // GIO matches a glob as written or lower-cased against the name as given or lower-cased.
  // fnmatch is slow in a multibyte locale: only a name that starts as the pattern does needs it.
  for (const auto& [pattern, folded, prefix] : index->patterns) {
    if (!lower.starts_with(prefix)) continue;
    const std::string original(name);
    for (const std::string* p : {&pattern, &folded})
      for (const std::string* n : {&original, static_cast<const std::string*>(&lower)})
        if (fnmatch(p->c_str(), n->c_str(), 0) == 0) return false;
  }
  return true;
}

}  // namespace tw
