// The Quick access pins mirrored into the desktop's GTK bookmarks file, so that other
// programs' file dialogs list the same places. The thread tw-places-mirror does the writing;
// the main thread only sends it lists, and a burst of lists collapses into one write.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <string>
#include <vector>

namespace tw {

struct Pin {
  std::string uri;
  std::string label;
  friend bool operator==(const Pin&, const Pin&) = default;
};

// Size and change time of a file as it was read; `exists` false for a missing file.
struct FileStamp {
  bool exists = false;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The file's text and its stamp; a missing file is empty, a file that is not UTF-8 text an error.
std::expected<std::pair<std::string, FileStamp>, std::string> read_text_or_empty(const std::filesystem::path& path);

struct MergedBookmarks {
  std::vector<std::string> owned;   // the URIs whose lines the mirror now owns
  std::optional<std::string> text;  // the new bookmarks text, when anything changed
};
// Keeps every line the mirror did not write (without the CR of a CR LF end), drops its own lines
// for folders no longer pinned, and appends a line for each pin that has none.
MergedBookmarks merge_bookmark_lines(std::string_view bookmarks, const std::vector<std::string>& owned,
                                     const std::vector<Pin>& pins);

// Replaces the file (a link's target, when it is a link) through a temporary sibling. With
// `unchanged_since`, the file must still have that stamp just before the rename, so that a
// bookmark another program wrote meanwhile is not lost: the next pass merges it.
std::expected<void, std::string> write_file_replacing(const std::filesystem::path& path, std::string_view bytes,
                                                      const std::optional<FileStamp>& unchanged_since = std::nullopt);

// One complete pass: the bookmarks file merged with the pins, then the record of owned URIs.
std::expected<void, std::string> sync_bookmarks_file(const std::filesystem::path& bookmarks,
                                                     const std::filesystem::path& record,
                                                     const std::vector<Pin>& pins);

class PlacesMirror {
 public:
  // Starts the thread; nothing when it cannot start.
  static std::shared_ptr<PlacesMirror> start(std::filesystem::path bookmarks, std::filesystem::path record);
  ~PlacesMirror();
  void send(std::vector<Pin> pins);
  // How many writes the thread made (for tests).
  int writes() const;

  struct Channel;

 private:
  std::shared_ptr<Channel> channel_;
};

}  // namespace tw
