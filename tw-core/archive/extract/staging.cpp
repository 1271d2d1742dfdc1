#include "tw-core/archive/extract/staging.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "tw-core/gio_node/dir_walk.hpp"
#include "tw-core/gio_node/host_trash.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/permissions/permission_bits.hpp"
#include "tw-core/private_storage/private_storage.hpp"
#include "tw-core/system_error/system_error.hpp"
#include "tw-core/transfer/staged_name.hpp"

namespace tw {
namespace {

using Failure = std::unexpected<ArchiveError>;

ArchiveError errno_error(int number) { return archive_error_from_io_failure(IoError::from_errno(number)); }

std::optional<ItemIdentity> identity_of(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return ItemIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// The visible name in place of the private one, in a failure's text.
ArchiveError rewrite(const MessageScrubber& scrubber, ArchiveError error) {
  if (error.kind == ArchiveError::Kind::Operation && error.operation)
    error.operation = scrub_operation_error(scrubber, std::move(*error.operation));
  return error;
}

// Reopens the staging folder without following a link, checks that it is still the folder
// that was made, and gives it its final mode.
std::expected<void, ArchiveError> check_not_replaced_and_set_mode(int parent, const std::string& staging,
                                                                  const std::string& shown_path,
                                                                  const ItemIdentity& identity, std::uint32_t mode) {
  UniqueFd again(::openat(parent, staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  const auto now = again ? identity_of(again.get()) : std::nullopt;
  if (!now || *now != identity)
    return Failure(ArchiveError::from_operation(NodeError::failed(
        translate_format("{path} was replaced while it was being extracted.", {{"path", shown_path}}))));
  if (auto moded = set_mode_fd(again.get(), mode); !moded)
    return Failure(archive_error_from_io_failure(moded.error()));
  return {};
}

}  // namespace

std::expected<std::string, ArchiveError> reserve_staging_name() {
  std::array<unsigned char, 16> random{};
  UniqueFd source(::open("/dev/urandom", O_RDONLY | O_CLOEXEC));
  const ssize_t got = source ? ::read(source.get(), random.data(), random.size()) : -1;
  if (got != static_cast<ssize_t>(random.size())) {
    const IoError error = got < 0 ? IoError::last_os_error() : IoError::from_errno(EIO);
    return Failure(ArchiveError::from_operation(NodeError::failed(translate_format(
        "Could not reserve a private staging name. {error}", {{"error", io_error_user_text(error).message()}}))));
  }
  std::string name = ".tidewell-extract-";
  static constexpr char kDigits[] = "0123456789abcdef";
  for (const unsigned char byte : random) {
    name += kDigits[byte >> 4];
    name += kDigits[byte & 0x0F];
  }
  return name + ".part";
}

std::expected<ExtractReport, ArchiveError> extract_into_new_folder(const std::string& archive,
                                                                   const std::string& parent,
                                                                   const std::string& name, GCancellable* cancellable,
                                                                   const ExtractLimits& limits) {
  UniqueFd folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return Failure(errno_error(errno));
  auto staging = reserve_staging_name();
  if (!staging) return Failure(staging.error());
  const MessageScrubber scrubber(*staging, name);
  if (::mkdirat(folder.get(), staging->c_str(), 0700) != 0) return Failure(rewrite(scrubber, errno_error(errno)));
  UniqueFd root(::openat(folder.get(), staging->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  const auto identity = root ? identity_of(root.get()) : std::nullopt;
  const std::string staging_path = parent + "/" + *staging;
  auto discard = [&](ArchiveError failure) -> Failure {
    TreeDeletion deletion;
    deletion.expected = identity;
    // Only our own staging folder goes: a folder swapped in for it is left alone.
    if (identity) (void)delete_entry_at(deletion, folder.get(), *staging, staging_path);
    return Failure(rewrite(scrubber, std::move(failure)));
  };
  if (!root || !identity) return discard(errno_error(errno));
  if (auto privat = set_mode_fd(root.get(), 0700); !privat)
    return discard(archive_error_from_io_failure(privat.error()));
  auto report = extract_into_fd(archive, root.get(), cancellable, limits);
  if (!report) return discard(std::move(report.error()));
  root.reset();
  if (g_cancellable_is_cancelled(cancellable)) return discard(ArchiveError::of(ArchiveError::Kind::Cancelled));
  if (auto checked = check_not_replaced_and_set_mode(folder.get(), *staging, parent + "/" + name, *identity,
                                                     0777 & ~process_umask());
      !checked)
    return discard(std::move(checked.error()));
  if (const int error = rename_no_replace(folder.get(), *staging, folder.get(), name); error != 0)
    return discard(errno_error(error));
  return report;
}

}  // namespace tw
