// What the index's folder lister hands over for each listed child.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tw-core/entry/entry.hpp"

namespace tw {

struct IndexEntry {
  std::optional<std::uint64_t> size;
  std::optional<std::uint64_t> modified;
  std::string uri;
  std::string name;
  std::string type_label;
  bool is_dir = false;
  bool is_hidden = false;
  bool is_symlink = false;
  bool is_virtual = false;
  EntryKind kind = EntryKind::Unknown;
  friend bool operator==(const IndexEntry&, const IndexEntry&) = default;

  // The modification time only when present and not negative.
  [[nodiscard]] static IndexEntry from_entry(const Entry& entry);
};

// The stored text of a kind: "directory", "file", "symlink", "special", "mountable",
// "shortcut", "unknown".
[[nodiscard]] std::string_view entry_kind_text(EntryKind kind);
[[nodiscard]] EntryKind entry_kind_from_stored(std::string_view text);

}  // namespace tw
