// Thumbnails that follow moved or renamed items: after a move, each moved file's valid cached
// thumbnails are restamped for the new address and filed under its name. Blocking: call on a
// worker. Every failure only means that a thumbnail is not carried.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tw {

struct MovedThumbnail {
  std::string old_uri;
  std::string new_uri;
  std::uint64_t size = 0;
  std::uint64_t mtime = 0;
};

inline constexpr std::size_t kMovedEntryLimit = 5000;

// The files under the moves (old path, new path), walked without following links, at most
// 5,000 listed folder entries per call; moves onto network locations are skipped.
[[nodiscard]] std::vector<MovedThumbnail> walk_moved_items(const std::vector<std::pair<std::string, std::string>>& moves);
// For each file, how many of its thumbnails were written under the new name (0 to 4).
[[nodiscard]] std::vector<int> carry_thumbnails(const std::string& cache, const std::vector<MovedThumbnail>& files);
// Told the new address of each entry that is kept (the program's trace).
using MovedTrace = std::function<void(const std::string& new_uri)>;
// The entries whose flag is set, in order, each told to `trace`; the shorter list ends the walk.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> keep_carried_over(
    std::vector<std::pair<std::string, std::string>> entries, const std::vector<bool>& flags,
    const MovedTrace& trace = {});
// The (old address, new address) of every file that kept a thumbnail, in walk order.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> collect_moved_thumbnails(
    const std::string& cache, const std::vector<std::pair<std::string, std::string>>& moves,
    const MovedTrace& trace = {});

}  // namespace tw
