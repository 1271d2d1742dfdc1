// Decoding 7z folder data. So far the in-memory decoding of an encoded header's one folder.
// Hook: the member decoding (the decoder thread and the coder graph) will grow here.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "tw-core/archive/archive_error.hpp"
#include "tw-core/archive/seven_zip/header.hpp"
#include "tw-core/system_error/io_error.hpp"

namespace tw::seven_zip {

// The folder's whole output (`unpack_size` bytes), read from its packed bytes in `source`.
// Only a single LZMA or LZMA2 coder is accepted, as archivers write encoded headers.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, ArchiveError> decode_7z_folder(
    GInputStream* source, const Folder& folder, GCancellable* cancellable);
// Invalid data and an early end are damage; everything else the I/O failure itself.
[[nodiscard]] ArchiveError archive_error_from_io(const IoError& error);
[[nodiscard]] bool crc32_differs(std::span<const std::uint8_t> bytes, std::uint32_t expected);

}  // namespace tw::seven_zip
