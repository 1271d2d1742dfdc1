#pragma once
// The private-file steps of reading and saving settings.json, on top of tw-core/private_storage.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tw-core/settings/model/settings.hpp"

namespace tw::settings_file {

std::expected<void, SettingsError> ensure_folder(const std::filesystem::path& folder);
// The whole file as UTF-8 text, within `limit` bytes; the file must be private.
std::expected<std::string, SettingsError> read_file(const std::filesystem::path& path, std::size_t limit);
// Succeeds when the file is missing or passes the private-file checks.
std::expected<void, SettingsError> check_present_file(const std::filesystem::path& path);
// A fresh private temporary file in `folder`, written and flushed; gives its path.
std::expected<std::filesystem::path, SettingsError> write_temporary(const std::filesystem::path& folder,
                                                                    std::string_view prefix,
                                                                    std::string_view contents);
// Creates (and closes) an empty private file named prefix + 32 hex digits; gives its path.
std::expected<std::filesystem::path, SettingsError> reserve_sibling(const std::filesystem::path& folder,
                                                                    std::string_view prefix);
// The lock file, opened for writing and created when missing; gives the descriptor.
std::expected<int, SettingsError> open_lock_file(const std::filesystem::path& path);
void sync_folder(const std::filesystem::path& folder);
// Renames the target aside under a fresh "<name>.unreadable-<seconds>-<32 hex>" (when asked and
// when there is one), then the temporary file onto the target; gives the aside path. Nothing is
// lost: when the last rename fails, the old copy goes back to the target's name.
std::expected<std::optional<std::filesystem::path>, SettingsError> replace_keeping_aside(
    const std::filesystem::path& temporary, const std::filesystem::path& target, bool keep_aside);
SettingsError system_error(const std::filesystem::path& path, int error_number);

bool is_not_found(const PrivateStorageError& error);
std::string error_text(const PrivateStorageError& error);

}  // namespace tw::settings_file
