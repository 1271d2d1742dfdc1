// An item an operation made, as it stood when the operation wrote it. Undo compares it with
// what is there now: anything that no longer matches is the user's work.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>

namespace tw {

struct MadeItem {
  std::string uri;
  // Only local files have these; elsewhere the times and the size speak alone.
  std::optional<std::uint64_t> device;
  std::optional<std::uint64_t> inode;
  std::int64_t modified_ns = 0;
  std::uint64_t size = 0;
  bool folder = false;
  std::int64_t taken_ns = 0;  // the wall clock when the item was read
  friend bool operator==(const MadeItem&, const MadeItem&) = default;
};

// A time attribute of `info` in nanoseconds since 1970, from its seconds and nanoseconds.
[[nodiscard]] std::int64_t file_time_ns(GFileInfo* info, const char* seconds, const char* nsec);

// The item at `uri` now, links not followed; none when it cannot be read. Blocking.
[[nodiscard]] std::optional<MadeItem> read_made_item(const std::string& uri,
                                                     GCancellable* cancellable = nullptr);

}  // namespace tw
