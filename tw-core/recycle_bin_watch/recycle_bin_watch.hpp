// The Recycle Bin is GVfs's trash back end, which keeps its own picture of the trash folders.
// Two small threads serve that picture: a watch held for the rest of the process once the bin
// is first listed, and a one-off listing after items left the bin, so the back end forgets
// entries whose files are gone.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <optional>

namespace tw {

inline constexpr const char* kRecycleBinUri = "trash:///";

// Starts the watch thread once per process and waits until it has tried to make its monitor.
void ensure_recycle_bin_watch();
// Lists the bin once on its own thread so the back end drops entries whose files are gone;
// waits for it at most 3 seconds.
void forget_removed_bin_items();
// The number of the bin's top-level items, the watch started first; none with `error` set
// (G_IO_ERROR_CANCELLED when cancelled).
[[nodiscard]] std::optional<std::uint64_t> count_bin_children(const char* attributes,
                                                              GCancellable* cancellable,
                                                              GError** error);

}  // namespace tw
