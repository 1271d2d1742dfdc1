// Reading a file's media details in the application: the program's own executable runs in its
// media-details helper mode, and its one-line answer is read back under a 10-second limit.
//
// Threading: main thread only (spawning, reading, the time-out and the slot).
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tw-core/base/gobject.hpp"
#include "tw-core/media/media_details.hpp"

namespace tw {

// The helper currently running for one caller: a newer request of the same caller ends it.
struct MediaHelperCell {
  Ref<GSubprocess> helper;
};
using MediaHelperSlot = std::shared_ptr<MediaHelperCell>;

using MediaDetailsDone = std::function<void(std::optional<MediaDetails>)>;

// Completes on the main context with the record, or none on any failure (no helper path, a
// spawn failure, the time-out, a helper that failed, an oversized or unreadable answer).
void read_media_details_async(const std::string& uri, MediaKind kind, std::optional<std::uint64_t> size,
                              const MediaHelperSlot& slot, MediaDetailsDone done);

// The argument list of a request, the executable's path first.
[[nodiscard]] std::vector<std::string> media_details_arguments(const std::string& program, const std::string& uri,
                                                               MediaKind kind, std::optional<std::uint64_t> size);

}  // namespace tw
