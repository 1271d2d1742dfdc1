// Writing chosen local items into a new ZIP or TAR archive file: folders with everything inside
// them, links, special files and names that are not text left out with their reason, never
// followed. The file is made new (never replacing) and removed again if writing fails.
#pragma once

#include <gio/gio.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tw-core/archive/archive_writer.hpp"
#include "tw-core/archive/create/compressed_sink.hpp"
#include "tw-core/archive/left_out.hpp"

namespace tw {

// Told the name of each entry before it is written.
using EntryHook = std::function<void(const std::string& name)>;

// `sources`: each item's name in the archive and its local path. The left-out items sorted by
// name, or the failure as a sentence for the user. A file that took the archive's name while it
// was written is left alone.
[[nodiscard]] std::expected<std::vector<LeftOutItem>, std::string> write_new_archive(
    const std::vector<std::pair<std::string, std::filesystem::path>>& sources, const std::string& target_path,
    ArchiveFormat format, StreamCompression compression, int level, GCancellable* cancellable,
    const EntryHook& before_entry = {});

}  // namespace tw
