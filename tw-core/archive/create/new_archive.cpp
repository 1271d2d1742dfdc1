/*
 * Builds a new archive in two phases. Gathering walks the chosen items, follows local links and
 * fills a GatheredItems with the entries to store, what was left out and the total size. Writing
 * then takes the entries in that same order, opens each file only when its turn comes, and streams
 * it through a feed callback into the 7z writer or into the ZIP/TAR writer with its compressor and
 * 256 KiB gathering. Gathering comes first, so a refusal there happens before any output is made.
 * Cancellation and typed errors travel back as ArchiveError, and a failed write to a path removes
 * only the file created here.
 */
#include "tw-core/archive/create/new_archive.hpp"

#include "tw-core/archive/create/file_output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "tw-core/archive/archive_error.hpp"
#include "tw-core/system_error/system_error.hpp"
#include "tw-core/archive/create/seven_zip_writer.hpp"
#include "tw-core/gio_node/dir_walk.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/normalise/normalise.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Bytes that are not UTF-8 are replaced, so the result no longer matches the name on disk. It is
// used for the left-out list, where a name only has to be shown, and not for an entry's name.
std::string valid_name(const std::string& name) {
  gchar* valid = g_utf8_make_valid(name.c_str(), static_cast<gssize>(name.size()));
  std::string out = valid;
  g_free(valid);
  return out;
}

// Both the chosen locations and the children of a folder pass this test before their name becomes
// part of an entry's path; one that fails is left out and the rest goes on.
bool is_valid_name(const std::string& name) {
  return g_utf8_validate(name.c_str(), static_cast<gssize>(name.size()), nullptr) != 0;
}

// Cancelling is split off so that callers see Kind::Cancelled rather than a failed operation.
ArchiveError walk_failure(NodeError error) {
  if (error.kind == NodeError::Kind::Cancelled) return ArchiveError::of(ArchiveError::Kind::Cancelled);
  return ArchiveError::from_operation(std::move(error));
}

// All links resolved, as realpath does; none when the path cannot be resolved.
std::optional<std::string> resolved_path(const std::string& path) {
  // Given a null buffer, realpath allocates the result with malloc, hence free and not g_free.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string out = resolved;
  ::free(resolved);
  return out;
}

// None for anything but a file: location. Remote folders therefore never enter the loop stack, and
// remote items never count among the chosen paths.
std::optional<std::string> resolved_local_path(const GioNode& node) {
  if (!g_file_has_uri_scheme(node.file(), "file")) return std::nullopt;
  const auto path = node.local_path();
  return path ? resolved_path(*path) : std::nullopt;
}

// The chosen item's parent folder, resolved, starts the stack: a link inside the item to that
// folder is a loop.
std::vector<std::string> walk_stack_for(const GioNode& item) {
  // With /home/a/docs chosen, the stack starts as [/home/a]. A link docs/up to /home/a then
  // resolves to a path already on it and is left out, instead of storing all of /home/a under
  // docs/up.
  std::vector<std::string> stack;
  if (const auto parent = item.parent())
    if (auto resolved = resolved_local_path(*parent)) stack.push_back(std::move(*resolved));
  return stack;
}

// Gathering adds entries only through here, so the list never exceeds kMaxCreationEntries and
// total_size stays the sum of the listed sizes. Folders are added with size 0.
std::expected<void, ArchiveError> add_entry(GatheredItems& result, GatheredEntry entry) {
  if (result.entries.size() >= kMaxCreationEntries) return std::unexpected(ArchiveError::of(ArchiveError::Kind::TooManyItems));
  result.total_size += entry.size;
  result.entries.push_back(std::move(entry));
  return {};
}

// g_filename_to_uri gives null for a path it cannot convert, such as a relative one; the plain
// path is then used, so the caller still has something to name. g_free accepts the null.
std::string file_uri_of(const std::string& path) {
  gchar* text = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = text != nullptr ? text : path;
  g_free(text);
  return out;
}

// How a walk goes on below the chosen item.
struct WalkMode {
  bool inside = false;  // the item was found in a chosen folder rather than chosen itself
  // The chosen items' resolved paths: a followed link whose target lies outside all of them is
  // named in the result.
  const std::vector<std::string>* chosen = nullptr;
};

// Whether `path` is one of `roots` or lies inside one, component by component.
bool lies_within(const std::string& path, const std::vector<std::string>& roots) {
  return std::ranges::any_of(roots, [&](const std::string& root) {
    // The root folder needs its own case: for "/x" the character after the root is 'x' and not a
    // slash, so the test below would reject it.
    if (root == "/") return true;
    // For the root /a/b, the path /a/b/c matches because a slash follows the prefix, while /a/bc
    // does not. The index is in range: a path that starts with the root and differs from it is
    // longer.
    return path == root || (path.starts_with(root) && path[root.size()] == '/');
  });
}

// Declared ahead because walk_archive_item, outside this unnamed namespace, calls it before its
// definition.
std::expected<void, ArchiveError> walk_item(const GioNode& item, const std::string& path,
                                            std::vector<std::string>& stack, GatheredItems& result,
                                            GCancellable* cancellable, WalkMode mode);

}  // namespace

std::expected<void, ArchiveError> walk_archive_item(const GioNode& item, const std::string& path,
                                                    std::vector<std::string>& stack, GatheredItems& result,
                                                    GCancellable* cancellable) {
  // The default mode carries no chosen paths, and children inherit that, so this route never fills
  // followed_outside.
  return walk_item(item, path, stack, result, cancellable, {});
}

namespace {

// Walks depth first. `path` is the name in the archive, while `item` is where the bytes are, and
// the two part ways once a link is followed. `stack` holds the resolved folders from the chosen
// item's parent down to the current one. An error ends the whole walk, so the stack is not unwound
// then; an item that merely cannot be stored goes to left_out and counts as success.
std::expected<void, ArchiveError> walk_item(const GioNode& item, const std::string& path,
                                            std::vector<std::string>& stack, GatheredItems& result,
                                            GCancellable* cancellable, WalkMode mode) {
  auto state = item.query_state(cancellable);
  if (!state) return std::unexpected(walk_failure(std::move(state.error())));
  // The mask keeps only the permission bits: 04755 becomes 0755, dropping set-user-ID. Without a
  // known mode a folder gets 0755 and anything else 0644; without a known time the entry gets 0.
  ArchiveEntryFacts facts{path, state->modified ? state->modified->seconds : 0,
                          state->has_mode ? state->mode & 0777 : (state->kind == ItemKind::Folder ? 0755u : 0644u)};
  switch (state->kind) {
    case ItemKind::File: {
      // `path` stays empty unless the file is local. open_source_for_reading goes by that: a path
      // is opened directly, otherwise the node is read through GIO.
      GatheredEntry entry{path, {}, facts, state->size, false, item};
      if (g_file_has_uri_scheme(item.file(), "file"))
        if (auto local = item.local_path()) entry.path = *local;
      return add_entry(result, std::move(entry));
    }
    case ItemKind::Folder: {
      const auto resolved = resolved_local_path(item);
      // Only the folders above this one are compared. A folder reached twice by separate routes is
      // stored twice, which ends; one reached from inside itself would not.
      if (resolved && std::ranges::find(stack, *resolved) != stack.end()) {
        result.left_out.push_back({path, LeftOutKind::LinkLoop});
        return {};
      }
      // Added before its children, so a folder precedes its contents in the archive and an empty
      // folder is stored too.
      if (auto added = add_entry(result, {path, {}, facts, 0, true, std::nullopt}); !added)
        return added;
      if (resolved) stack.push_back(*resolved);
      auto children = item.enumerate(cancellable);
      if (!children) return std::unexpected(walk_failure(std::move(children.error())));
      for (const GioNode& child : *children) {
        // Asked for each child, so a folder with very many of them stops soon after a cancel.
        if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(ArchiveError::of(ArchiveError::Kind::Cancelled));
        const std::string name = child.file_name();
        // The name would become part of the path of everything below it, so a folder with such a
        // name is left out whole, without being entered.
        if (!is_valid_name(name)) {
          result.left_out.push_back({path + "/" + valid_name(name), LeftOutKind::UnreadableName});
          continue;
        }
        // From here down items count as found inside, which is what makes a followed link eligible
        // for followed_outside.
        if (auto walked =
                walk_item(child, path + "/" + name, stack, result, cancellable, {true, mode.chosen});
            !walked)
          return walked;
      }
      // Popped only if it was pushed. Left on the stack, it would make a later sibling link to
      // this folder look like a loop.
      if (resolved) stack.pop_back();
      return {};
    }
    case ItemKind::Link: {
      // Links are followed through the local file system only, so a link at a remote location is
      // left out and not an error.
      const auto local = g_file_has_uri_scheme(item.file(), "file") ? item.local_path() : std::nullopt;
      if (!local) {
        result.left_out.push_back({path, LeftOutKind::RemoteLink});
        return {};
      }
      // The archive holds what the link points at, under the link's name.
      const auto target = resolved_path(*local);
      // realpath fails alike for a missing target, for links that lead round in a circle and for a
      // path that may not be searched; each is reported as BrokenLink.
      if (!target) {
        result.left_out.push_back({path, LeftOutKind::BrokenLink});
        return {};
      }
      // A folder it leads to is walked too (a folder above it is a loop, left out there); one
      // found inside a chosen folder that leads outside the chosen items is named.
      const GioNode resolved = GioNode::from_path(*target);
      // Comparing the count afterwards shows whether following the link stored anything. A target
      // left out as a loop or a special item adds no entry, so the link is not named as followed.
      const std::size_t before = result.entries.size();
      // The target has all links resolved, so this call normally meets a file or folder and
      // recurses no further as a link. The mode is passed unchanged: a link chosen by the user
      // does not count as found inside.
      if (auto walked = walk_item(resolved, path, stack, result, cancellable, mode); !walked) return walked;
      // With only /a/docs chosen, a link docs/x to /b/y is named, while docs/z to /a/docs/w is
      // not, since its target lies within a chosen item.
      if (mode.inside && mode.chosen != nullptr && result.entries.size() > before && !lies_within(*target, *mode.chosen))
        result.followed_outside.push_back({path, *target});
      return {};
    }
    default:
      result.left_out.push_back({path, LeftOutKind::Special});
      return {};
  }
}

}  // namespace

// Some problems refuse the whole request: no items, a location that cannot be normalised, two
// items of one name, too many entries. Others only leave an item out: an unusable name, a broken
// or looping link, a special file.
std::expected<GatheredItems, ArchiveError> gather_archive_items(const std::vector<std::string>& locations,
                                                                GCancellable* cancellable) {
  using Kind = ArchiveError::Kind;
  if (locations.empty()) return std::unexpected(ArchiveError::of(Kind::NothingToCompress));
  GatheredItems result;
  std::set<std::string> names;
  // Where the chosen items lie, all links resolved; a location that cannot be read here is
  // refused below.
  std::vector<std::string> chosen;
  // A pass of its own, because a link in the first item may lead into the last one, and that must
  // already count as inside the chosen items.
  for (const std::string& location : locations)
    if (auto normal = normalise_location(location))
      if (auto resolved = resolved_local_path(GioNode::from_uri(*normal))) chosen.push_back(std::move(*resolved));
  for (const std::string& location : locations) {
    auto normal = normalise_location(location);
    if (!normal) return std::unexpected(ArchiveError::text(normal.error()));
    const GioNode item = GioNode::from_uri(*normal);
    GLibPtr<char> base{g_file_get_basename(item.file())};
    const std::string name = base ? base.get() : "";
    // The root folder's base name is "/", which cannot name an entry; it is left out with an empty
    // path.
    if (name.empty() || name == "/" || !is_valid_name(name)) {
      result.left_out.push_back({name == "/" ? std::string() : valid_name(name), LeftOutKind::UnreadableName});
      continue;
    }
    // Top items are stored by base name alone, so /a/x.txt and /b/x.txt would both become x.txt.
    // The same location chosen twice is refused here as well.
    if (!names.insert(name).second) return std::unexpected(ArchiveError::of(Kind::DuplicateSourceNames));
    std::vector<std::string> stack = walk_stack_for(item);
    if (auto walked = walk_item(item, name, stack, result, cancellable, {false, &chosen}); !walked)
      return std::unexpected(std::move(walked.error()));
  }
  // Reached when all chosen items were left out, for example a single broken link. The error then
  // takes the place of the left-out list.
  if (result.entries.empty()) return std::unexpected(ArchiveError::of(Kind::NothingToCompress));
  // The walk lists things in the order folders are enumerated; sorting makes the result
  // independent of that.
  std::ranges::sort(result.left_out, {}, &LeftOutItem::path);
  std::ranges::sort(result.followed_outside, {}, &FollowedLink::path);
  return result;
}

// Takes the names in the archive from the caller and does not check them for duplicates or
// emptiness, nor sort left_out; write_new_archive checks the first two, and write_gathered_archive
// sorts.
std::expected<GatheredItems, ArchiveError> gather_local_items(
    const std::vector<std::pair<std::string, std::filesystem::path>>& sources, GCancellable* cancellable) {
  GatheredItems gathering;
  for (const auto& [item_name, path] : sources) {
    const GioNode item = GioNode::from_path(path.string());
    std::vector<std::string> stack = walk_stack_for(item);
    if (auto walked = walk_archive_item(item, item_name, stack, gathering, cancellable); !walked)
      return std::unexpected(std::move(walked.error()));
  }
  return gathering;
}

EntrySource::EntrySource(EntrySource&&) noexcept = default;
EntrySource::~EntrySource() = default;

// The callback follows read(2): a byte count, 0 at the end, or -1 with errno set. It captures
// `this`, so the source must neither move nor be destroyed while a writer still uses the feed.
MemberFeed EntrySource::feed() {
  return [this](std::span<std::uint8_t> buffer) -> long long {
    if (reader_) {
      auto n = reader_->read(std::as_writable_bytes(buffer));
      if (!n) {
        // The writer sees no more than EIO, so the real reason is kept for read_failure().
        read_failure_ = std::move(n.error());
        errno = EIO;
        return -1;
      }
      return static_cast<long long>(*n);
    }
    ssize_t n = 0;
    // A signal that arrives before any byte was read is not a failure; the read is simply
    // repeated.
    while ((n = ::read(fd_.get(), buffer.data(), buffer.size())) < 0 && errno == EINTR) {
    }
    return n;
  };
}

// Only failures of the GIO reader are kept. For a plain descriptor this is empty, and the error
// the writer made from the failed read stands.
std::optional<ArchiveError> EntrySource::read_failure() const {
  if (!read_failure_) return std::nullopt;
  if (read_failure_->kind == NodeError::Kind::Cancelled) return ArchiveError::of(ArchiveError::Kind::Cancelled);
  return ArchiveError::from_operation(*read_failure_);
}

// Time has passed since the item was listed, so its type is checked again here: what was gathered
// as a file must still be a regular file. Just one of the descriptor and the reader is set in the
// source returned.
std::expected<EntrySource, ArchiveError> open_source_for_reading(const GatheredEntry& entry,
                                                                 GCancellable* cancellable) {
  using Kind = ArchiveError::Kind;
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(ArchiveError::of(Kind::Cancelled));
  EntrySource source;
  if (!entry.path.empty()) {
    // A link that took the file's place is not followed; non-blocking, so that a pipe put there
    // cannot hang the open.
    source.fd_ = UniqueFd(::open(entry.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!source.fd_) return std::unexpected(archive_error_from_io_failure(IoError::last_os_error()));
    struct stat st{};
    if (::fstat(source.fd_.get(), &st) != 0)
      return std::unexpected(archive_error_from_io_failure(IoError::last_os_error()));
    // The open descriptor is examined rather than the path, so the answer concerns the very file
    // that will be read. A folder opens read-only without error and is caught here, as is a pipe.
    if (!S_ISREG(st.st_mode)) return std::unexpected(ArchiveError::of(Kind::SourceChanged));
    return source;
  }
  // Folder entries have neither path nor node; callers deal with them before coming here.
  if (!entry.node) return std::unexpected(archive_error_from_io_failure(IoError::from_errno(ENOENT)));
  // What stands under the name now, without following a link that took the file's place.
  GError* error = nullptr;
  Ref<GFileInfo> info = adopt(g_file_query_info(entry.node->file(), G_FILE_ATTRIBUTE_STANDARD_TYPE,
                                                G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, cancellable, &error));
  if (!info) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      g_error_free(error);
      return std::unexpected(ArchiveError::of(Kind::Cancelled));
    }
    return std::unexpected(ArchiveError::from_operation(io_error_from_glib(error)));
  }
  if (g_file_info_get_file_type(info.get()) != G_FILE_TYPE_REGULAR)
    return std::unexpected(ArchiveError::of(Kind::SourceChanged));
  auto opened = entry.node->open_read(nullptr);
  if (!opened) return std::unexpected(ArchiveError::from_operation(std::move(opened.error())));
  source.reader_.emplace(std::move(*opened));
  return source;
}

// `source` is a local that outlives the add_7z_file call, as its feed requires.
std::expected<void, ArchiveError> add_gathered_7z_entry(SevenZipWriter& writer, const GatheredEntry& entry,
                                                        GCancellable* cancellable, const ChunkWritten& chunk_read) {
  if (entry.folder) return add_7z_folder(writer, entry.name, entry.facts.modified, entry.facts.mode);
  auto source = open_source_for_reading(entry, cancellable);
  if (!source) return std::unexpected(std::move(source.error()));
  auto added = add_7z_file(writer, entry.name, entry.facts.modified, entry.facts.mode, source->feed(), entry.size,
                           cancellable, chunk_read);
  // The source is asked first, since its own reason says more than the EIO the writer was given.
  if (!added)
    if (auto failure = source->read_failure()) return std::unexpected(std::move(*failure));
  return added;
}

// The error is chosen from the most specific down: why the source could not be read, then the
// writer's typed failure, then its message as text.
std::expected<void, ArchiveError> write_gathered_entry(ArchiveWriter& writer, const GatheredEntry& entry,
                                                       const ChunkWritten& chunk_written) {
  std::expected<void, std::string> written;
  if (entry.folder) {
    written = writer.add_folder(entry.facts);
  } else {
    // No cancellable is needed for the opening: write_archive_into checks it before each entry and
    // gives it to the writer.
    auto source = open_source_for_reading(entry, nullptr);
    if (!source) return std::unexpected(std::move(source.error()));
    written = writer.add_file(entry.facts, source->feed(), entry.size, chunk_written);
    if (!written)
      if (auto failure = source->read_failure()) return std::unexpected(std::move(*failure));
  }
  if (written) return {};
  if (const auto& why = writer.failure()) return std::unexpected(*why);
  return std::unexpected(ArchiveError::text(std::move(written.error())));
}

namespace {

// Only 7z has a level 0 (no compression); the other encoders start at 1.
int writable_level(ArchiveFormat format, int level) {
  // Level 0 stays 0 for 7z but becomes 1 for ZIP and TAR; 12 becomes 9 for all of them.
  return std::clamp(level, format == ArchiveFormat::SevenZip ? 0 : 1, 9);
}

// GIO writes with the job's cancellable; the first failure is kept for the error, since errno
// says nothing about it.
struct StreamWrites {
  GOutputStream* stream;
  GCancellable* cancellable;
  // A pointer to the caller's variable, because this object is moved into GatheringOutput and the
  // caller reads the failure after the writing.
  std::optional<ArchiveError>* failure;
  bool operator()(std::span<const std::uint8_t> bytes) const {
    // GatheringOutput::flush hands over its buffer even when nothing is in it.
    if (bytes.empty()) return true;
    GError* error = nullptr;
    if (g_output_stream_write_all(stream, bytes.data(), bytes.size(), nullptr, cancellable, &error)) return true;
    // A later failure is often just a consequence of the first, so it is freed and the first one
    // kept.
    if (!*failure) *failure = archive_error_from_gio(error);
    else g_error_free(error);
    return false;
  }
};

// The writing loop over one output: `seven_zip` for a 7z (which seeks in it), `output` with its
// gathering for the rest; `write_failure` says why the output refused bytes.
template <typename Output>
std::expected<void, ArchiveError> write_archive_into(const CreationHooks& hooks, const GatheredItems& gathering,
                                                     std::unique_ptr<SevenZipOutput> seven_zip, Output& file,
                                                     const std::function<ArchiveError()>& write_failure,
                                                     ArchiveFormat format, StreamCompression compression, int level,
                                                     GCancellable* cancellable) {
  using Kind = ArchiveError::Kind;
  // Counts and sizes come from the gathered list and stay fixed, even if a file changes before it
  // is read.
  CreationStep step{{}, 0, gathering.entries.size(), 0, gathering.total_size};
  step.files_total = static_cast<std::uint64_t>(std::ranges::count(gathering.entries, false, &GatheredEntry::folder));
  // Told after every chunk of the current file: the bytes read of it, at most its listed size.
  const ChunkWritten chunk_written = [&](std::uint64_t consumed) {
    // A file listed at 100 bytes that has grown to 130 is reported as 100 at most, so progress
    // cannot run past the total.
    step.item_bytes_done = std::min(step.size, consumed);
    if (hooks.chunk_written) hooks.chunk_written(step);
  };
  // Each entry in turn, announced first; the first failure ends the walk.
  auto each_entry = [&](const auto& write_one) -> std::expected<void, ArchiveError> {
    for (const GatheredEntry& entry : gathering.entries) {
      step.name = entry.name;
      ++step.number;
      step.folder = entry.folder;
      step.size = entry.size;
      step.item_bytes_done = 0;
      // The hook runs before the cancel check, so a cancel made within it takes effect before the
      // entry is opened.
      if (hooks.before_entry) hooks.before_entry(step);
      if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(ArchiveError::of(Kind::Cancelled));
      if (auto one = write_one(entry); !one) return one;
      // The listed size is added once the entry is complete. With files of 10, 20 and 30 bytes,
      // bytes_done is 30 during the third while item_bytes_done climbs to 30, together the total
      // of 60.
      step.bytes_done += entry.size;
      if (!entry.folder) ++step.files_done;
    }
    return {};
  };
  if (format == ArchiveFormat::SevenZip) {
    // The 7z writer takes over its own output, so `file` and its gathering play no part on this
    // branch.
    auto writer = open_7z_writer(std::move(seven_zip), true, level);
    if (!writer) return std::unexpected(writer.error());
    auto written = each_entry([&](const GatheredEntry& entry) {
      return add_gathered_7z_entry(*writer, entry, cancellable, chunk_written);
    });
    if (!written) return written;
    return finish_7z(*writer);
  }
  // A TAR named for compression goes through its compressor; ZIP compresses each member.
  CompressedSink output(compression, level, [&file](std::span<const std::uint8_t> bytes) { return file.write(bytes); });
  ArchiveWriter writer(format, output.as_sink(), level);
  writer.set_cancellable(cancellable);
  auto result = each_entry([&](const GatheredEntry& entry) { return write_gathered_entry(writer, entry, chunk_written); });
  if (!result) return result;
  // The ends are written from the inside out: the archive's closing records go into the
  // compressor, the compressor's remainder into the gathering, and the last gathered piece to the
  // output. In another order the tail of the archive would be lost.
  if (auto finished = writer.finish(); !finished) {
    if (writer.failure()) return std::unexpected(*writer.failure());
    return std::unexpected(ArchiveError::text(std::move(finished.error())));
  }
  // The && stops at the first step that fails, so write_failure() is asked right after it; for a
  // descriptor it reads errno, which later calls could overwrite.
  if (!(output.finish() && file.flush())) return std::unexpected(write_failure());
  return {};
}

}  // namespace

// Writes to a descriptor the caller has opened. An errno of 0 is turned into EIO, so a failure is
// never described as a success.
std::expected<void, ArchiveError> create_archive(const CreationHooks& hooks, const GatheredItems& gathering, int fd,
                                                 ArchiveFormat format, StreamCompression compression, int level,
                                                 GCancellable* cancellable) {
  FileOutput file(fd);
  return write_archive_into(
      hooks, gathering, seven_zip_fd_output(fd), file,
      [] { return archive_error_from_io_failure(IoError::from_errno(errno != 0 ? errno : EIO)); }, format,
      compression, level, cancellable);
}

std::expected<void, ArchiveError> create_archive(const CreationHooks& hooks, const GatheredItems& gathering,
                                                 GOutputStream* stream, ArchiveFormat format,
                                                 StreamCompression compression, int level, GCancellable* cancellable) {
  // Declared before the output and the lambda, which both refer to it, so that it outlives them.
  std::optional<ArchiveError> failure;
  GatheringOutput<StreamWrites> file(StreamWrites{stream, cancellable, &failure});
  const auto write_failure = [&failure] {
    return failure ? *failure : archive_error_from_io_failure(IoError::from_errno(EIO));
  };
  auto result = write_archive_into(hooks, gathering, seven_zip_stream_output(stream, cancellable), file,
                                   write_failure, format, compression, level, cancellable);
  // The writers see only a refused write; the stream's own failure says what it was.
  if (!result && failure) return std::unexpected(*failure);
  return result;
}

// A folder docs that is second of 12 entries gives "Compressing docs/ (2/12)" in the untranslated
// text.
std::string compressing_text(const CreationStep& step) {
  // Named by its path in the archive, where a folder's ends in "/".
  return fill_placeholders(translate("Compressing {name} ({number}/{count})"),
                           {{"name", step.folder ? step.name + "/" : step.name}, {"number", std::to_string(step.number)},
                            {"count", std::to_string(step.count)}});
}

// Works in the same phases as the rest but hands errors back as finished message text, so the
// caller cannot tell a cancel from another failure by kind.
std::expected<std::vector<LeftOutItem>, std::string> write_new_archive(
    const std::vector<std::pair<std::string, fs::path>>& sources, const std::string& target_path,
    ArchiveFormat format, StreamCompression compression, int level, GCancellable* cancellable,
    const EntryHook& before_entry) {
  if (sources.empty()) return std::unexpected(ArchiveError::of(ArchiveError::Kind::NothingToCompress).message());
  // Two top items of one name would make members that no extraction takes.
  std::set<std::string> names;
  for (const auto& [item_name, path] : sources)
    if (!names.insert(item_name).second)
      return std::unexpected(ArchiveError::of(ArchiveError::Kind::DuplicateSourceNames).message());
  // Everything is found before the file is made: a refusal leaves nothing behind.
  auto gathered = gather_local_items(sources, cancellable);
  if (!gathered) return std::unexpected(gathered.error().message());
  GatheredItems& gathering = *gathered;
  // Differs from the check at the top: sources were given, but all of them were left out.
  if (gathering.entries.empty())
    return std::unexpected(ArchiveError::of(ArchiveError::Kind::NothingToCompress).message());
  auto written = write_gathered_archive(std::move(gathering), target_path, format, compression, level, cancellable,
                                        before_entry);
  if (!written) return std::unexpected(written.error().message());
  return std::move(*written);
}

// Closes the stream only on success. After a failure it may still be open, and whatever was
// written so far is left to the caller.
std::expected<std::vector<LeftOutItem>, ArchiveError> write_gathered_archive(
    GatheredItems gathering, GOutputStream* stream, ArchiveFormat format, StreamCompression compression, int level,
    GCancellable* cancellable, const EntryHook& before_entry, const EntryHook& during_entry) {
  if (gathering.entries.empty()) return std::unexpected(ArchiveError::of(ArchiveError::Kind::NothingToCompress));
  if (auto written = create_archive({before_entry, during_entry}, gathering, stream, format, compression,
                                    writable_level(format, level), cancellable);
      !written)
    return std::unexpected(std::move(written.error()));
  GError* error = nullptr;
  // Closing flushes what the stream still holds, so its failure means the archive may be
  // incomplete and counts as a failure of the whole job.
  if (!g_output_stream_close(stream, cancellable, &error)) return std::unexpected(archive_error_from_gio(error));
  std::ranges::sort(gathering.left_out, {}, &LeftOutItem::path);
  return std::move(gathering.left_out);
}

std::expected<std::vector<LeftOutItem>, ArchiveError> write_gathered_archive(
    GatheredItems gathering, const std::string& target_path, ArchiveFormat format, StreamCompression compression,
    int level, GCancellable* cancellable, const EntryHook& before_entry, const EntryHook& during_entry) {
  using Kind = ArchiveError::Kind;
  const auto os_failure = [](int number) { return archive_error_from_io_failure(IoError::from_errno(number)); };
  if (gathering.entries.empty()) return std::unexpected(ArchiveError::of(Kind::NothingToCompress));
  level = writable_level(format, level);
  // Made as any new file of the user's is: 0666 less the umask.
  const int fd = ::open(target_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  // With O_EXCL, anything under the name, even a dangling link, gives EEXIST. Nothing was created
  // in that case, so there is nothing to clean up.
  if (fd < 0) return std::unexpected(errno == EEXIST ? ArchiveError::of(Kind::OutputExists) : os_failure(errno));
  struct stat st{};
  // Taken from the descriptor, so it identifies the file made here whatever happens to the name.
  // The checks after the writing compare against it.
  const std::optional<ItemIdentity> written = ::fstat(fd, &st) == 0 ? std::optional(identity_of(st)) : std::nullopt;
  std::vector<LeftOutItem>& left_out = gathering.left_out;
  std::expected<void, ArchiveError> result =
      create_archive({before_entry, during_entry}, gathering, fd, format, compression, level, cancellable);
  // Not synced: the new file replaces nothing and its sources stay, so a crash loses no data; the
  // wait for the disk was the job's largest cost outside the compressor. A failed close fails.
  if (::close(fd) != 0 && result) result = std::unexpected(os_failure(errno));
  const auto not_told_apart = [] {
    return NodeError::failed(translate("The new archive could not be told apart from another item, so it was left in place."));
  };
  const std::string target_uri = file_uri_of(target_path);
  // Whatever is under the name now is checked to be the file written, before it is kept or removed.
  struct stat now_st{};
  // lstat, because a link put under the name must count as another item, even when it leads to the
  // file written.
  const bool now_known = ::lstat(target_path.c_str(), &now_st) == 0;
  // Saved at once, as later calls may change errno before it is reported.
  const int now_error = errno;
  if (result) {
    // A name that cannot be looked at now is that failure; only one that is gone was moved.
    if (written && !now_known && now_error != ENOENT)
      return std::unexpected(ArchiveError::from_operation(io_error_user_text(IoError::from_errno(now_error))));
    // A complete archive still counts as a failure if it is no longer under its name, since the
    // caller would otherwise be pointed at something else.
    if (written && (!now_known || identity_of(now_st) != *written))
      return std::unexpected(ArchiveError::from_operation(
          NodeError::failed(translate("The new archive was moved or replaced while it was written. Nothing was removed."))));
    std::ranges::sort(left_out, {}, &LeftOutItem::path);
    return left_out;
  }
  // From here on the writing has failed. The cause is returned alone when the new file is not
  // under the name any more, and wrapped as CreationLeftovers with the location when it may still
  // be there.
  ArchiveError cause = std::move(result.error());
  // Without the identity, nothing shows that the item under the name is the one made here, so it
  // is not removed.
  if (!written) return std::unexpected(ArchiveError::left_behind(Kind::CreationLeftovers, std::move(cause), target_uri, not_told_apart()));
  if (!now_known) {
    if (now_error == ENOENT) return std::unexpected(std::move(cause));
    return std::unexpected(ArchiveError::left_behind(Kind::CreationLeftovers, std::move(cause), target_uri,
                                                     io_error_user_text(IoError::from_errno(now_error))));
  }
  // Another item under the name is somebody else's.
  if (identity_of(now_st) != *written) return std::unexpected(std::move(cause));
  // ENOENT means the file went away after the lstat, which is the wanted outcome, so only other
  // errors are reported as leftovers.
  if (::unlink(target_path.c_str()) != 0 && errno != ENOENT)
    return std::unexpected(ArchiveError::left_behind(Kind::CreationLeftovers, std::move(cause), target_uri,
                                                     io_error_user_text(IoError::last_os_error())));
  return std::unexpected(std::move(cause));
}

}  // namespace tw
