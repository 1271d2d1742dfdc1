/*
 * Carries cached thumbnails along when files are moved. The moves are walked to pair each file's
 * old and new URI, valid thumbnails under the old name are restamped and filed under the new one,
 * and the pairs that kept at least one are returned. The items must already be at their new place,
 * because the walk looks there and derives the old paths. Results are matched to files by index,
 * so the lists must keep the same order.
 */
#include "tw-core/thumbnail_cache/moved.hpp"

#include <dirent.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tw-core/thumbnail_cache/cache_files.hpp"
#include "tw-core/thumbnail_cache/policy.hpp"

namespace tw {

namespace {

// Gives an empty string when GLib cannot convert the path, for example a relative one; the walk
// skips such files.
std::string to_uri(const std::string& path) {
  char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri == nullptr) return {};
  std::string out(uri);
  g_free(uri);
  return out;
}

}  // namespace

std::vector<MovedThumbnail> walk_moved_items(const std::vector<std::pair<std::string, std::string>>& moves) {
  std::vector<MovedThumbnail> files;
  std::size_t listed = 0;
  for (const auto& move : moves) {
    if (is_network_location(move.second)) continue;
    // Both paths grow by the same child name, so they stay aligned: with /a moved to /b, /b/x.jpg
    // is paired with /a/x.jpg. An explicit stack replaces recursion, so deep trees do not use up
    // the call stack.
    std::vector<std::pair<std::string, std::string>> stack{move};
    while (!stack.empty()) {
      auto [old_path, new_path] = std::move(stack.back());
      stack.pop_back();
      struct stat st {};
      // lstat describes a link itself, which is neither a folder nor a regular file here and so
      // drops out.
      if (lstat(new_path.c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        DIR* dir = opendir(new_path.c_str());
        if (dir == nullptr) continue;
        // Past the limit, listing stops here and every later folder stops at its first entry;
        // what was listed before is still walked.
        while (const dirent* entry = readdir(dir)) {
          const std::string_view name = entry->d_name;
          if (name == "." || name == "..") continue;
          // The count runs across all moves of the call. Entry 5,000 is still taken and the next
          // one stops the listing.
          if (++listed > kMovedEntryLimit) break;
          stack.emplace_back(old_path + "/" + std::string(name), new_path + "/" + std::string(name));
        }
        closedir(dir);
      } else if (S_ISREG(st.st_mode)) {
        std::string old_uri = to_uri(old_path), new_uri = to_uri(new_path);
        if (old_uri.empty() || new_uri.empty()) continue;
        // Times before 1970 would wrap to huge values in the unsigned field, so those files are
        // left out.
        if (st.st_mtim.tv_nsec < 0 || st.st_mtim.tv_nsec >= 1'000'000'000 || st.st_mtim.tv_sec < 0) continue;
        files.push_back({std::move(old_uri), std::move(new_uri), std::uint64_t(st.st_size), std::uint64_t(st.st_mtim.tv_sec)});
      }
    }
  }
  return files;
}

std::vector<int> carry_thumbnails(const std::string& cache, const std::vector<MovedThumbnail>& files) {
  struct Queued {
    std::string old_path;
    Bytes bytes;
    std::string new_path;
    std::size_t file;
  };
  // Holds the finished bytes in memory, because the files they came from are removed before
  // anything is written.
  std::vector<Queued> queue;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const MovedThumbnail& f = files[i];
    // Pairs the old address with the time and size found at the new place. A thumbnail made for
    // other contents or another time does not match and stays behind.
    const ThumbnailSubject old_subject{f.old_uri, f.mtime, f.size};
    for (ThumbnailSizeClass c : kThumbnailSizeClasses) {
      const std::string old_path = cached_thumbnail_path(cache, f.old_uri, c);
      auto bytes = read_small_regular_file(old_path);
      if (!bytes) continue;
      auto text = read_thumbnail_png_text(*bytes);
      if (!text || !thumbnail_text_matches(*text, old_subject)) continue;
      // Keeps the MIME type from the old thumbnail, since nothing here determines it again.
      auto restamped = restamp_thumbnail_png(*bytes, {f.new_uri, f.mtime, f.size}, text->mimetype);
      if (!restamped) continue;
      queue.push_back({old_path, std::move(*restamped), cached_thumbnail_path(cache, f.new_uri, c), i});
    }
  }
  // Every old file goes before any new one is written: in a chain (1 -> 2, 2 -> 3) the
  // thumbnail leaving 2 is removed before the one arriving there is written.
  for (const Queued& q : queue)
    if (q.old_path != q.new_path) unlink(q.old_path.c_str());
  std::vector<int> counts(files.size(), 0);
  // A failed write just leaves the count lower; the other classes and files go on.
  for (const Queued& q : queue)
    if (write_cache_file_atomically(q.new_path, q.bytes)) ++counts[q.file];
  return counts;
}

std::vector<std::pair<std::string, std::string>> keep_carried_over(std::vector<std::pair<std::string, std::string>> entries,
                                                                   const std::vector<bool>& flags, const MovedTrace& trace) {
  std::vector<std::pair<std::string, std::string>> kept;
  for (std::size_t i = 0; i < entries.size() && i < flags.size(); ++i) {
    if (!flags[i]) continue;
    // Runs before the entry is moved from, as its address would be gone afterwards. An empty trace
    // is skipped.
    if (trace) trace(entries[i].second);
    kept.push_back(std::move(entries[i]));
  }
  return kept;
}

std::vector<std::pair<std::string, std::string>> collect_moved_thumbnails(
    const std::string& cache, const std::vector<std::pair<std::string, std::string>>& moves, const MovedTrace& trace) {
  std::vector<MovedThumbnail> files = walk_moved_items(moves);
  const std::vector<int> counts = carry_thumbnails(cache, files);
  std::vector<std::pair<std::string, std::string>> entries;
  std::vector<bool> flags;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // The URIs can be moved out now because carry_thumbnails has finished with them; just the
    // counts are needed from here on.
    entries.emplace_back(std::move(files[i].old_uri), std::move(files[i].new_uri));
    // One carried size class out of four is enough to keep the entry.
    flags.push_back(counts[i] >= 1);
  }
  return keep_carried_over(std::move(entries), flags, trace);
}

}  // namespace tw
