// What the transfer engine knows of one item: one query without following links.
#pragma once

#include <cstdint>
#include <optional>

namespace tw {

struct ItemIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const ItemIdentity&, const ItemIdentity&) = default;
};

struct ItemTime {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;  // below 1,000,000,000
  friend bool operator==(const ItemTime&, const ItemTime&) = default;
  friend auto operator<=>(const ItemTime&, const ItemTime&) = default;
};

// Unknown: not looked at yet (a hint for deletions).
enum class ItemKind : std::uint8_t { Folder = 0, File = 1, Link = 2, Other = 3, Unknown = 4 };

struct ItemState {
  std::optional<ItemIdentity> identity;
  bool has_mode = false;
  std::uint32_t mode = 0;  // permission bits, & 07777
  std::optional<ItemTime> modified;
  std::uint64_t size = 0;
  ItemKind kind = ItemKind::Other;
  friend bool operator==(const ItemState&, const ItemState&) = default;
};

}  // namespace tw
