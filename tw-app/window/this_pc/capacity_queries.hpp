// The free space of drives, asked of their file systems off the main loop: one query at a time
// per address, shared by everyone who asks meanwhile (the This PC tiles, the sidebar's drive
// rows, the details pane). A file system that is slow to answer holds one worker thread, never
// one more per asking, and its askers hear it whenever it answers. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "tw-core/gio_node/item_node.hpp"

namespace tw {

using CapacityAnswer = std::function<void(std::optional<FilesystemSpace>)>;

// Asks for the address's free and total space; `answer` runs once on the main loop, with
// nothing when the file system cannot tell.
void query_capacity(const std::string& address, CapacityAnswer answer);
// The file system queries started so far (one per address while one is outstanding).
[[nodiscard]] std::uint64_t capacity_queries_started();

}  // namespace tw
