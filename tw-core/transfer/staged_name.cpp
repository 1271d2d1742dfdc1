/*
 * Makes random private names for work in a destination folder, recognises transfer staging names,
 * hides private names in error texts, and writes new files through such a name. The name builders
 * wrap a token from staging_token and create nothing on disk. create_new_file_staged writes the
 * content, sets the final mode where it can, syncs, closes and then moves the file to its target.
 * Once that file exists, a failure goes through discard_incomplete_file, so a leftover is either
 * removed or reported.
 */
#include "tw-core/transfer/staged_name.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/permissions/permission_bits.hpp"
#include "tw-core/transfer/context.hpp"

namespace tw {

namespace {

// Deletes the staging file and hands back the error that led here. The delete takes no
// cancellable, so cleanup still runs after a cancelled write. If the file cannot be removed, the
// result becomes an `other` error, even for a cancellation, so that the user learns of the
// leftover.
FileOpError discard_incomplete_file(const GioNode& staging, FileOpError error) {
  GError* failure = nullptr;
  if (g_file_delete(staging.file(), nullptr, &failure)) return error;
  // NOT_FOUND alone is not enough to call the file gone; confirm_absent has to agree before the
  // plain error is returned.
  if (g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_NOT_FOUND) &&
      confirm_absent(staging, NodeError{NodeError::Kind::NotFound, {}})) {
    g_error_free(failure);
    return error;
  }
  std::string cleanup = failure != nullptr ? failure->message : "";
  g_clear_error(&failure);
  // The URI goes into this text unscrubbed: the user needs the real name to find the leftover.
  const std::string uri = staging.uri();
  const std::string cause = error.message();
  return FileOpError::other(translate_format(
      "{cause}\nThe incomplete file remains at {uri}. Inspect it before removing it. {cleanup}",
      {{"cause", cause}, {"uri", uri}, {"cleanup", cleanup}}));
}

// "<path>: <system text>", scrubbed.
FileOpError staged_io_error(const std::string& path, const MessageScrubber& scrubber, int number) {
  NodeError error = node_error_from_errno(number);
  error.sentence = scrubber.scrub(path + ": " + std::strerror(number));
  return FileOpError::from_node_error(error);
}

}  // namespace

NodeResult<std::string> staging_token() {
  unsigned char bytes[16];
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(node_error_from_errno(errno));
  std::size_t have = 0;
  while (have < sizeof bytes) {
    // A read may return fewer bytes than asked, so the loop goes on from `have` until 16 are in;
    // an end of file counts as EIO.
    const ssize_t n = ::read(fd, bytes + have, sizeof bytes - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // errno is saved before close(), which may overwrite it.
      const int number = n < 0 ? errno : EIO;
      ::close(fd);
      return std::unexpected(node_error_from_errno(number));
    }
    have += static_cast<std::size_t>(n);
  }
  ::close(fd);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  token.reserve(32);
  for (unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

bool is_staging_token(std::string_view text) noexcept {
  return text.size() == 32 && std::ranges::all_of(text, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Nothing is created or looked up on disk: the name relies on 128 random bits not repeating.
NodeResult<std::string> reserve_private_staging_name() {
  auto token = staging_token();
  if (!token)
    return std::unexpected(NodeError::failed(translate_format(
        "Could not reserve a private staging name. Nothing was changed. {error}",
        {{"error", token.error().message()}})));
  return std::string(kTransferStagingPrefix) + *token + std::string(kTransferStagingSuffix);
}

NodeResult<std::string> reserve_replacement_name() {
  auto token = staging_token();
  if (!token)
    return std::unexpected(NodeError::failed(
        translate_format("Could not reserve a temporary replacement name. {error}",
                         {{"error", token.error().message()}})));
  return std::string(kReplacedPrefix) + *token + std::string(kReplacedSuffix);
}

// The prefix ends in a hyphen and the suffix has none, so the two cannot overlap in a short name
// and both removals stay in range.
bool is_transfer_staging_name(std::string_view name) noexcept {
  if (!name.starts_with(kTransferStagingPrefix) || !name.ends_with(kTransferStagingSuffix))
    return false;
  name.remove_prefix(kTransferStagingPrefix.size());
  name.remove_suffix(kTransferStagingSuffix.size());
  return is_staging_token(name);
}

MessageScrubber::MessageScrubber(std::string private_name, std::string public_name,
                                 std::vector<std::string> further)
    : private_name_(std::move(private_name)) {
  // Longest first, so that a name containing a shorter one is replaced whole before the shorter
  // one could break it up.
  std::ranges::stable_sort(further, [](const std::string& a, const std::string& b) {
    return a.size() > b.size();
  });
  // Empty names are left out because scrub() would find them at the same position without end.
  for (std::string& name : further)
    if (!name.empty()) pairs_.emplace_back(std::move(name), public_name);
  if (!private_name_.empty()) pairs_.emplace_back(private_name_, std::move(public_name));
}

MessageScrubber MessageScrubber::with_two_names(std::string private_name, std::string public_name,
                                                std::string second_public_name) {
  MessageScrubber scrubber(std::move(private_name), std::move(public_name));
  scrubber.second_name_ = std::move(second_public_name);
  return scrubber;
}

// Each pair makes one pass over the result of the pair before. The search stays in the old text
// while the new one is built, so an inserted public name is not searched again in that pass: with
// "ab" to "Q", "xabyab" becomes "xQyQ".
std::string MessageScrubber::scrub(std::string_view message) const {
  std::string text(message);
  for (const auto& [from, to] : pairs_) {
    std::string out;
    std::size_t at = 0;
    for (;;) {
      const std::size_t found = text.find(from, at);
      if (found == std::string::npos) break;
      out.append(text, at, found - at);
      out += to;
      at = found + from.size();
    }
    out.append(text, at);
    text = std::move(out);
  }
  return text;
}

NodeError scrub_operation_error(const MessageScrubber& scrubber, NodeError error) {
  if (error.kind != NodeError::Kind::Cancelled) error.sentence = scrubber.scrub(error.sentence);
  return error;
}

FileOpError scrub_item_error(const MessageScrubber& scrubber, FileOpError error) {
  if (error.kind != FileOpError::Kind::Cancelled) error.sentence = scrubber.scrub(error.sentence);
  return error;
}

std::expected<void, FileOpError> create_new_file_staged(const GioNode& folder,
                                                        const GioNode& target,
                                                        std::span<const std::byte> content,
                                                        GCancellable* cancellable) {
  auto token = staging_token();
  if (!token)
    return std::unexpected(FileOpError::other(translate_format(
        "Could not reserve a private staging name. Nothing was changed. {error}",
        {{"error", token.error().message()}})));
  const std::string name = std::string(kNewFilePrefix) + *token;
  const MessageScrubber scrubber(name, target.item_name());
  const GioNode staging = folder.child(name);
  if (staging.is_local_path()) {
    const std::string path = *staging.local_path();
    // O_EXCL refuses an existing file of that name, so a failure here leaves nothing of ours to
    // delete. Mode 0600 keeps half-written content from other users until the final mode is set.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(staged_io_error(path, scrubber, errno));
    // Read, not set and put back: another thread may be making a file this moment.
    const mode_t mask = process_umask();
    // For use while fd is still open and owned here. The error argument is built, errno included,
    // before close() runs.
    auto fail = [&](FileOpError error) {
      ::close(fd);
      return std::unexpected(discard_incomplete_file(staging, std::move(error)));
    };
    while (!content.empty()) {
      if (g_cancellable_is_cancelled(cancellable)) return fail(FileOpError::cancelled());
      // Pieces of at most 64 KiB let a cancellation take effect between them: 150000 bytes go out
      // as 65536, 65536 and 18928 if no write falls short.
      const std::size_t piece = std::min<std::size_t>(content.size(), 65536);
      const ssize_t n = ::write(fd, content.data(), piece);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return fail(staged_io_error(path, scrubber, n < 0 ? errno : EIO));
      content = content.subspan(static_cast<std::size_t>(n));
    }
    // Gives the mode an ordinary new file would have: with a umask of 022, 0666 becomes 0644.
    // Where the mode cannot be changed, the file keeps the one it has.
    while (::fchmod(fd, 0666 & ~mask) != 0) {
      if (errno == EINTR) continue;
      if (errno == EPERM || errno == ENOTSUP || errno == ENOSYS) break;
      return fail(staged_io_error(path, scrubber, errno));
    }
    // Synced before the move, so the final name does not appear for content that is still
    // unwritten.
    while (::fsync(fd) != 0) {
      if (errno == EINTR) continue;
      return fail(staged_io_error(path, scrubber, errno));
    }
    // From here the descriptor belongs to `written`; `fail` would close it a second time and must
    // not be used.
    UniqueFd written(fd);
    if (auto closed = close_written_file(written); !closed)
      return std::unexpected(discard_incomplete_file(
          staging, FileOpError::from_node_error(scrub_operation_error(scrubber, closed.error()))));
  } else {
    GError* error = nullptr;
    Ref<GFileOutputStream> stream =
        adopt(g_file_create(staging.file(), G_FILE_CREATE_PRIVATE, cancellable, &error));
    if (!stream)
      return std::unexpected(
          scrub_item_error(scrubber, FileOpError::from_node_error(io_error_from_glib(error))));
    GOutputStream* out = G_OUTPUT_STREAM(stream.get());
    const bool wrote =
        g_output_stream_write_all(out, content.data(), content.size(), nullptr, cancellable, &error);
    GError* close_error = nullptr;
    // Closed even after a failed write, whose own error is then the one reported.
    const bool closed = g_output_stream_close(out, cancellable, &close_error);
    if (!wrote) {
      g_clear_error(&close_error);
      return std::unexpected(discard_incomplete_file(
          staging, scrub_item_error(scrubber, FileOpError::from_node_error(io_error_from_glib(error)))));
    }
    if (!closed)
      return std::unexpected(discard_incomplete_file(
          staging, scrub_item_error(scrubber, FileOpError::from_node_error(io_error_from_glib(close_error)))));
  }
  auto moved = staging.native_move(target, cancellable);
  if (moved) return {};
  NodeError failure = scrub_operation_error(scrubber, moved.error());
  FileOpError result = FileOpError::from_node_error(failure);
  if (failure.kind == NodeError::Kind::Exists)
    result.sentence = translate("An item with that name already exists. Nothing was overwritten.");
  return std::unexpected(discard_incomplete_file(staging, std::move(result)));
}

}  // namespace tw
