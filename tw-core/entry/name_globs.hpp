// A quick answer for the file names that no glob of the shared MIME database can match: most
// names without an extension. GIO's guess walks its literal, suffix and full glob lists for
// each one; the database's globs that could match a name without a dot are few, so testing
// those alone tells such a name apart at once.
#pragma once

#include <memory>
#include <string_view>

namespace tw {

struct GlobIndex;

// The database's globs as they stood when taken, for many names in a row (a folder's
// listing): each name is then answered without a lock or a look at the clock.
class NameGlobs {
 public:
  NameGlobs();
  ~NameGlobs();
  NameGlobs(const NameGlobs&) = default;
  NameGlobs& operator=(const NameGlobs&) = default;
  // As `no_glob_matches` below, against this copy of the globs.
  [[nodiscard]] bool no_glob_matches(std::string_view name) const;
  // True when no glob reads more of the name than its last extension, so that every name
  // with that extension has its type; false for "todo.txt" or "a.tar.gz", and when unsure.
  [[nodiscard]] bool extension_decides(std::string_view name) const;

 private:
  std::shared_ptr<const GlobIndex> index_;
};

// True only when no glob of the database can match the name (by any case folding GIO does); a
// name this cannot tell (not UTF-8, an unreadable database) is answered false.
[[nodiscard]] bool no_glob_matches(std::string_view name);

}  // namespace tw
