/*
 * Wraps the private-file and system calls used to read and save settings, so that a failure comes
 * out as a SettingsError. The steps are made to chain: write_temporary gives the path that
 * replace_keeping_aside then renames onto the target, and sync_folder can flush the folder after
 * that. Both write_temporary and reserve_sibling take their fresh names from
 * temporary_sibling_name. The functions share no state in memory; what passes between them is
 * paths and the files on disk.
 */
#include "tw-core/settings/model/file_glue.hpp"

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tw::settings_file {

namespace fs = std::filesystem;

namespace {

SettingsError wrap(PrivateStorageError e) { return SettingsError::file(std::move(e)); }

// The mode is set on the open descriptor before the first byte goes in, so the contents are not
// written under wider permissions. Success means fsync has returned, so a later rename puts
// flushed data in place. The descriptor stays the caller's to close.
std::expected<void, SettingsError> write_all(int fd, std::string_view bytes, const fs::path& path) {
    while (::fchmod(fd, 0600) != 0) {
        if (errno != EINTR) return std::unexpected(system_error(path, errno));
    }
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    // A write may take fewer bytes than asked: if 4 of 10 go out, p moves on by 4 and left drops
    // to 6. Empty contents skip the loop but are still flushed.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(system_error(path, errno));
        }
        // Zero bytes written would leave left unchanged and repeat the loop without end, so it
        // counts as an error.
        if (n == 0) return std::unexpected(wrap(private_storage_error(path, IoError::of_kind(IoErrorKind::WriteZero))));
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return std::unexpected(system_error(path, errno));
    }
    return {};
}

}  // namespace

SettingsError system_error(const fs::path& path, int error_number) {
    return wrap(private_storage_error(path, IoError::from_errno(error_number)));
}

std::expected<void, SettingsError> ensure_folder(const fs::path& folder) {
    auto r = ensure_private_folder(folder);
    if (!r) return std::unexpected(wrap(std::move(r.error())));
    return {};
}

std::expected<std::string, SettingsError> read_file(const fs::path& path, std::size_t limit) {
    auto fd = open_private_file(path, PrivateOpenOptions{});
    if (!fd) return std::unexpected(wrap(std::move(fd.error())));
    auto text = read_private_file(std::move(*fd), path, limit);
    if (!text) return std::unexpected(wrap(std::move(text.error())));
    return std::move(*text);
}

std::expected<void, SettingsError> check_present_file(const fs::path& path) {
    // The file is opened only for the checks made on the way; its contents are not read.
    auto fd = open_private_file(path, PrivateOpenOptions{});
    if (fd) return {};
    if (is_not_found(fd.error())) return {};
    return std::unexpected(wrap(std::move(fd.error())));
}

std::expected<fs::path, SettingsError> write_temporary(const fs::path& folder, std::string_view prefix,
                                                       std::string_view contents) {
    auto temp = temporary_sibling_name(folder, prefix);
    if (!temp) return std::unexpected(wrap(std::move(temp.error())));
    auto& [path, fd] = *temp;
    if (auto r = write_all(fd.get(), contents, path); !r) {
        // The caller gets no path on failure, so the partly written file has to be removed here.
        fd.reset();
        ::unlink(path.c_str());
        return std::unexpected(r.error());
    }
    return path;
}

std::expected<fs::path, SettingsError> reserve_sibling(const fs::path& folder, std::string_view prefix) {
    auto temp = temporary_sibling_name(folder, prefix);
    if (!temp) return std::unexpected(wrap(std::move(temp.error())));
    // Only the path leaves this function; the empty file stays on disk to hold the name. A caller
    // that does not use the name must unlink it.
    return std::move(temp->first);
}

std::expected<int, SettingsError> open_lock_file(const fs::path& path) {
    auto fd = open_private_file(path, PrivateOpenOptions{.create = true, .write = true});
    if (!fd) return std::unexpected(wrap(std::move(fd.error())));
    // Ownership passes to the caller, which has to close the descriptor.
    return fd->release();
}

// Flushes the directory entries, so that a rename made in the folder lasts through a power loss.
// This is best effort: a failed open or fsync is not reported.
void sync_folder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    while (::fsync(fd) != 0 && errno == EINTR) {
    }
    ::close(fd);
}

bool is_not_found(const PrivateStorageError& error) {
    auto* system = std::get_if<PrivateStorageError::System>(&error.value);
    return system && system->error.kind == IoErrorKind::NotFound;
}

std::string error_text(const PrivateStorageError& error) { return error.message(); }

// Renames the target aside (when asked), then the temporary file onto the target.
std::expected<std::optional<fs::path>, SettingsError> replace_keeping_aside(const fs::path& temporary,
                                                                            const fs::path& target, bool keep_aside) {
    std::optional<fs::path> kept;
    if (keep_aside) {
        auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
        // A clock set before 1970 would put a minus sign into the name.
        if (seconds < 0) seconds = 0;
        std::string name = target.filename().string() + ".unreadable-" + std::to_string(seconds) + "-";
        // The aside file stays in the target's own folder, as rename cannot cross file systems. A
        // bare file name has an empty parent path, which stands for the current folder.
        auto reserved = reserve_sibling(target.parent_path().empty() ? fs::path(".") : target.parent_path(), name);
        if (!reserved) return std::unexpected(reserved.error());
        // The rename replaces the empty reserved file in one step. On failure errno is saved
        // first, because unlink may change it. ENOENT only means there is no old file to keep, so
        // the work goes on with kept empty.
        if (::rename(target.c_str(), reserved->c_str()) != 0) {
            int err = errno;
            ::unlink(reserved->c_str());
            if (err != ENOENT) return std::unexpected(system_error(target, err));
        } else {
            kept = *reserved;
        }
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        int err = errno;
        // Tries to put the old file back, then reports the error of the rename that failed, not of
        // this one. The temporary file is left for the caller.
        if (kept) ::rename(kept->c_str(), target.c_str());
        return std::unexpected(system_error(target, err));
    }
    return kept;
}


}  // namespace tw::settings_file
