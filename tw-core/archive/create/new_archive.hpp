// Writing chosen items into a new ZIP, TAR or 7z archive file: the items are gathered first
// (folders with everything inside them, local links as what they point at; loops, special
// files, broken links and names that are not text left out with their reason), then written. The file is made new (never
// replacing) and removed again if writing fails.
#pragma once

#include <gio/gio.h>

#include <expected>
#include <filesystem>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tw-core/archive/archive_error.hpp"
#include "tw-core/archive/archive_writer.hpp"
#include "tw-core/archive/create/compressed_sink.hpp"
#include "tw-core/archive/left_out.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/gio_node/node_streams.hpp"
#include "tw-core/private_storage/private_storage.hpp"

namespace tw {

// A new archive holds at most this many files and folders.
inline constexpr std::size_t kMaxCreationEntries = 1'000'000;

// Where the writing stands as an entry is about to be written: its member path, its place in
// the list (from 1) and the bytes of the files before it.
struct CreationStep {
  std::string name;
  std::uint64_t number = 0;
  std::uint64_t count = 0;
  std::uint64_t bytes_done = 0;
  std::uint64_t total_bytes = 0;
  bool folder = false;
  std::uint64_t size = 0;  // the file's listed length
  std::uint64_t files_done = 0;  // files only: folders are not counted
  std::uint64_t files_total = 0;
  std::uint64_t item_bytes_done = 0;  // of this file so far, at most `size`
};
using EntryHook = std::function<void(const CreationStep& step)>;
// Heard before each entry is written and after every chunk of a file's data.
struct CreationHooks {
  EntryHook before_entry;
  EntryHook chunk_written;
};

// One member to write, found before anything is written.
struct GatheredEntry {
  std::string name;  // a folder's without its trailing "/"
  std::filesystem::path path;  // a local file's; empty for what is read through GIO
  ArchiveEntryFacts facts;
  std::uint64_t size = 0;
  bool folder = false;
  std::optional<GioNode> node;  // a file's, for a followed link its target
};
struct GatheredItems {
  std::vector<GatheredEntry> entries;  // in walk order, each folder before what it holds
  std::vector<LeftOutItem> left_out;
  // Links inside chosen folders that were stored as what they lead to, outside the chosen
  // items; sorted by path.
  std::vector<FollowedLink> followed_outside;
  std::uint64_t total_size = 0;
};
// Adds `item` under the member path `path`, and for a folder everything below it in listing
// order: a local link is walked as what it points at (a file or a folder with its content),
// under the link's name; a folder already on `stack` (resolved paths of the folders above) is a
// loop and left out, as are special files, broken or remote links and names that are not text.
// At most kMaxCreationEntries entries.
[[nodiscard]] std::expected<void, ArchiveError> walk_archive_item(const GioNode& item, const std::string& path,
                                                                  std::vector<std::string>& stack,
                                                                  GatheredItems& result, GCancellable* cancellable);
// The chosen locations, each under its own name (two of one name are refused); nothing to
// write fails even when items were left out. The left-out items sorted by path, and the links
// inside chosen folders that led outside the chosen items named.
[[nodiscard]] std::expected<GatheredItems, ArchiveError> gather_archive_items(const std::vector<std::string>& locations,
                                                                              GCancellable* cancellable);
// Local items under the member names given, walked as gather_archive_items walks them.
[[nodiscard]] std::expected<GatheredItems, ArchiveError> gather_local_items(
    const std::vector<std::pair<std::string, std::filesystem::path>>& sources, GCancellable* cancellable);
// The bytes of a gathered file, read once.
class EntrySource {
 public:
  EntrySource(EntrySource&&) noexcept;
  ~EntrySource();
  // Good while the source lives.
  [[nodiscard]] MemberFeed feed();
  // After a failed member: the source's own read failure, when a read failed.
  [[nodiscard]] std::optional<ArchiveError> read_failure() const;

 private:
  EntrySource() = default;
  UniqueFd fd_;
  std::optional<NodeReader> reader_;
  std::optional<NodeError> read_failure_;
  friend std::expected<EntrySource, ArchiveError> open_source_for_reading(const GatheredEntry&, GCancellable*);
};
// A local file opened without following a link that took its place since it was gathered
// (anything but a regular file there is SourceChanged), anything else through GIO.
[[nodiscard]] std::expected<EntrySource, ArchiveError> open_source_for_reading(const GatheredEntry& entry,
                                                                               GCancellable* cancellable);

class SevenZipWriter;
// Writes one gathered entry into a 7z archive, reading a file's bytes from its path.
[[nodiscard]] std::expected<void, ArchiveError> add_gathered_7z_entry(SevenZipWriter& writer, const GatheredEntry& entry,
                                                                      GCancellable* cancellable,
                                                                      const ChunkWritten& chunk_read = {});
// Writes one gathered entry, reading a file's bytes from its path.
[[nodiscard]] std::expected<void, ArchiveError> write_gathered_entry(ArchiveWriter& writer, const GatheredEntry& entry,
                                                                     const ChunkWritten& chunk_written = {});

// Writes every gathered entry in order into the open file `fd` and finishes the archive; the
// caller syncs and closes the file. The first failure or a cancel ends it, the archive unfinished.
[[nodiscard]] std::expected<void, ArchiveError> create_archive(const CreationHooks& hooks,
                                                               const GatheredItems& gathering, int fd,
                                                               ArchiveFormat format, StreamCompression compression,
                                                               int level, GCancellable* cancellable);

// The same into a GIO stream, written with `cancellable`; a 7z needs one that can seek
// (NotWritableHere7z before anything is written). The caller closes the stream.
[[nodiscard]] std::expected<void, ArchiveError> create_archive(const CreationHooks& hooks,
                                                               const GatheredItems& gathering, GOutputStream* stream,
                                                               ArchiveFormat format, StreamCompression compression,
                                                               int level, GCancellable* cancellable);

// "Compressing {name} ({number}/{count})".
[[nodiscard]] std::string compressing_text(const CreationStep& step);

// `sources`: each item's name in the archive and its local path. The left-out items sorted by
// name, or the failure as a sentence for the user. A file that took the archive's name while it
// was written is left alone.
[[nodiscard]] std::expected<std::vector<LeftOutItem>, std::string> write_new_archive(
    const std::vector<std::pair<std::string, std::filesystem::path>>& sources, const std::string& target_path,
    ArchiveFormat format, StreamCompression compression, int level, GCancellable* cancellable,
    const EntryHook& before_entry = {});

// Writes gathered items into a new file at `target_path`, made new (never replacing). After a
// failure the file is removed when it is still the one written; what could not be removed is a
// CreationLeftovers error that says where it stays.
[[nodiscard]] std::expected<std::vector<LeftOutItem>, ArchiveError> write_gathered_archive(
    GatheredItems gathering, const std::string& target_path, ArchiveFormat format, StreamCompression compression,
    int level, GCancellable* cancellable, const EntryHook& before_entry = {}, const EntryHook& during_entry = {});
// Writes gathered items into a stream the caller made, and closes it once the archive is
// complete. After a failure the stream is left unclosed: removing what it wrote into is the
// caller's business.
[[nodiscard]] std::expected<std::vector<LeftOutItem>, ArchiveError> write_gathered_archive(
    GatheredItems gathering, GOutputStream* stream, ArchiveFormat format, StreamCompression compression, int level,
    GCancellable* cancellable, const EntryHook& before_entry = {}, const EntryHook& during_entry = {});

}  // namespace tw
