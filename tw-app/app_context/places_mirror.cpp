/*
 * Carries the program's pins into a bookmarks text file on a background thread, leaving other
 * people's lines in place. A sent list is queued in the shared channel; the thread takes the
 * newest one, reads the bookmarks and the mirror's record, merges them and replaces the files that
 * need it. The record names the URIs the mirror counts as its own, which is how it tells a line it
 * may remove from one it must keep. A pass that fails is dropped without a report, and the next
 * list starts again from what is on disk.
 */
#include "tw-app/app_context/places_mirror.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <variant>

#include "tw-app/startup_trace/named_thread.hpp"
#include "tw-core/i18n/plural.hpp"
#include "tw-core/private_storage/private_storage.hpp"

namespace tw {

// Shared by the PlacesMirror object and its detached thread, which can outlive the object, so both
// hold a shared pointer. The mutex guards every other member except the condition variable; writes
// counts finished passes, including those that failed or changed nothing.
struct PlacesMirror::Channel {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<std::vector<Pin>> lists;
  bool closed = false;
  int writes = 0;
};

namespace {

// Joins seconds and nanoseconds into one number: 5 s and 20 ns become 5000000020. Size and time
// together let a later comparison notice a change.
FileStamp stamp_of(const struct stat& st) {
  return {true, static_cast<std::uint64_t>(st.st_size),
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Has three outcomes: a stamp for a file that exists, a default stamp for one that does not, and
// nullopt for any other failure, with errno left for the caller to report.
std::optional<FileStamp> stamp_at(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return stamp_of(st);
  if (errno == ENOENT) return FileStamp{};
  return std::nullopt;
}

// Lines split at LF, a CR before it removed; a final LF makes no extra line.
std::vector<std::string_view> split_lines(std::string_view text) {
  // The views point into the given text, which must outlive them. "a\r\n\nb\n" gives "a", "" and
  // "b": blank lines are kept so that a merge can write them back.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view line_uri(std::string_view line) { return trim_white_space(line.substr(0, line.find(' '))); }

std::string_view without_slash(std::string_view uri) {
  if (!uri.empty() && uri.back() == '/') uri.remove_suffix(1);
  return uri;
}

bool same_uri(std::string_view a, std::string_view b) { return without_slash(a) == without_slash(b); }

bool has_white_space(std::string_view text) {
  for (const char* p = text.data(); p < text.data() + text.size();) {
    // The result is null at the last character, so the length then runs to the end of the text.
    // Testing whole characters also finds white space that takes several bytes.
    const char* next = g_utf8_find_next_char(p, text.data() + text.size());
    const std::size_t length = next != nullptr ? std::size_t(next - p) : std::size_t(text.data() + text.size() - p);
    if (trim_white_space(std::string_view(p, length)).empty()) return true;
    p += length;
  }
  return false;
}

// What the mirror wrote last time, read as the program's own private file. A record that cannot
// be read so (a link, an oversized file, text that is not UTF-8) ends the pass: guessing would
// either take the user's lines for the mirror's or lose track of the mirror's own.
constexpr std::uint64_t kRecordLimit = 1048576;

std::expected<std::vector<std::string>, std::string> read_record(const std::filesystem::path& path) {
  std::vector<std::string> uris;
  auto file = open_private_file(path, PrivateOpenOptions{});
  if (!file) {
    // No record yet means the mirror owns nothing, so the merge will not remove any line. Other
    // errors end the pass.
    if (const auto* system = std::get_if<PrivateStorageError::System>(&file.error().value);
        system != nullptr && system->error.kind == IoErrorKind::NotFound)
      return uris;
    return std::unexpected(file.error().message());
  }
  auto text = read_private_file(std::move(*file), path, kRecordLimit);
  if (!text) return std::unexpected(text.error().message());
  if (!g_utf8_validate(text->data(), gssize(text->size()), nullptr)) return std::unexpected(std::string("not UTF-8 text"));
  // Older records held whole lines: their URI is what counts.
  for (std::string_view line : split_lines(*text))
    if (std::string_view uri = line_uri(trim_white_space(line)); !uri.empty()) uris.emplace_back(uri);
  return uris;
}

}  // namespace

// Returns the text with the stamp that write_file_replacing compares later. A missing file gives
// empty text and a default stamp, so the first pin can create the file.
std::expected<std::pair<std::string, FileStamp>, std::string> read_text_or_empty(const std::filesystem::path& path) {
  // The stamp first: a change after it shows up at the re-check before the rename.
  const std::optional<FileStamp> stamp = stamp_at(path);
  if (!stamp) return std::unexpected(std::string(g_strerror(errno)));
  // A pipe or a device at the path would hold the mirror's thread for ever: only a regular file
  // is read, and the open never waits.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return std::pair<std::string, FileStamp>{std::string(), FileStamp{}};
    return std::unexpected(std::string(g_strerror(errno)));
  }
  UniqueFd file(fd);
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return std::unexpected(std::string(g_strerror(errno)));
  // The check is made on the open descriptor, so it holds for the very file that is read, even if
  // the path has since come to name another.
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("not a regular file"));
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(std::string(g_strerror(errno)));
    if (n == 0) break;
    text.append(buffer, std::size_t(n));
  }
  // Bookmarks are UTF-8 text: a file that is not is somebody else's to mend, never rewritten.
  if (!g_utf8_validate(text.data(), gssize(text.size()), nullptr)) return std::unexpected(std::string("not UTF-8 text"));
  return std::pair<std::string, FileStamp>{std::move(text), *stamp};
}

// Drops lines that the mirror owns and that are no longer pinned, then appends pins that have no
// line. With lines A, B, C, owned B, C and unlabelled pins C, D, line A stays as the user's, B
// goes, C stays and D is added. The text becomes A, C, D and the new owned list is C, D.
MergedBookmarks merge_bookmark_lines(std::string_view bookmarks, const std::vector<std::string>& owned,
                                     const std::vector<Pin>& pins) {
  auto pinned = [&](std::string_view uri) {
    return std::ranges::any_of(pins, [&](const Pin& pin) { return same_uri(pin.uri, uri); });
  };
  auto was_owned = [&](std::string_view uri) {
    return std::ranges::any_of(owned, [&](const std::string& mine) { return same_uri(mine, uri); });
  };
  struct Line {
    std::string text;
    std::string uri;
  };
  const std::vector<std::string_view> lines = split_lines(bookmarks);
  std::vector<Line> kept;
  for (std::string_view line : lines) {
    std::string_view uri = line_uri(line);
    // Blank lines and lines without a readable URI are kept as they are, since nothing shows that
    // the mirror wrote them.
    if (uri.empty() || pinned(uri) || !was_owned(uri)) kept.push_back({std::string(line), std::string(uri)});
  }
  bool changed = kept.size() != lines.size();
  MergedBookmarks out;
  for (const std::string& mine : owned)
    if (pinned(mine)) out.owned.push_back(mine);
  for (const Pin& pin : pins) {
    // A pin that the user already listed is not added to the owned list, so unpinning it later
    // leaves the user's line alone. This also keeps two equal pins from making two lines.
    if (std::ranges::any_of(kept, [&](const Line& line) { return !line.uri.empty() && same_uri(line.uri, pin.uri); }))
      continue;
    // A space would end the URI early when the line is read back, and a line break would split it,
    // so the next pass could not recognise its own line.
    if (has_white_space(pin.uri)) continue;
    std::string label = pin.label;
    // A line break in the label would turn its remainder into a bookmark line of its own.
    std::ranges::replace(label, '\n', ' ');
    std::ranges::replace(label, '\r', ' ');
    kept.push_back({label.empty() ? pin.uri : pin.uri + " " + label, pin.uri});
    if (std::ranges::find(out.owned, pin.uri) == out.owned.end()) out.owned.push_back(pin.uri);
    changed = true;
  }
  // Without a dropped or added line the text stays unset and the file is not touched. A rewrite
  // ends each line with a plain LF, but different line endings alone do not cause one.
  if (changed) {
    std::string text;
    for (const Line& line : kept) text.append(line.text).push_back('\n');
    out.text = std::move(text);
  }
  return out;
}

// Writes a temporary file in the target's folder and renames it over the target, so readers see
// either the old content or the new. Being in the same folder keeps both on one file system, which
// rename needs. Without a stamp the check for changes is skipped.
std::expected<void, std::string> write_file_replacing(const std::filesystem::path& path, std::string_view bytes,
                                                      const std::optional<FileStamp>& unchanged_since) {
  std::error_code error;
  // A bookmarks file that is a link (to a dotfiles folder, say) stays one: its target is replaced.
  std::filesystem::path target = std::filesystem::canonical(path, error);
  // This is also the usual path for a file that does not exist yet, since canonical fails for it.
  if (error) target = path;
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  std::filesystem::create_directories(folder, error);
  auto created = temporary_sibling_name(folder, ".tidewell-bookmarks-");
  if (!created) return std::unexpected(created.error().message());
  auto [temporary, fd] = std::move(*created);
  auto fail = [&](std::string message) -> std::expected<void, std::string> {
    fd.reset();
    ::unlink(temporary.c_str());
    return std::unexpected(std::move(message));
  };
  for (std::size_t written = 0; written < bytes.size();) {
    const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    // A write that returns zero counts as a failure too, otherwise the loop could go round without
    // progress.
    if (n <= 0) return fail(g_strerror(errno));
    written += std::size_t(n);
  }
  // The data is flushed before the rename, so that the name does not come to stand for content
  // that is not yet on disk.
  if (::fsync(fd.get()) != 0) return fail(g_strerror(errno));
  // Done as late as possible, just before the rename. A file that was missing when read must still
  // be missing, and a stamp that cannot be taken now differs from the old one and also stops the
  // write.
  if (unchanged_since && stamp_at(target) != unchanged_since) return fail("the file changed while it was merged");
  if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(g_strerror(errno));
  return {};
}

// Runs one pass. The bookmarks go first and the record second: if the bookmarks cannot be
// replaced, the record still describes the old file and a later pass can repeat the work.
std::expected<void, std::string> sync_bookmarks_file(const std::filesystem::path& bookmarks,
                                                     const std::filesystem::path& record,
                                                     const std::vector<Pin>& pins) {
  auto current = read_text_or_empty(bookmarks);
  if (!current) return std::unexpected(current.error());
  const auto owned = read_record(record);
  if (!owned) return std::unexpected(owned.error());
  MergedBookmarks merged = merge_bookmark_lines(current->first, *owned, pins);
  if (merged.text)
    if (auto written = write_file_replacing(bookmarks, *merged.text, current->second); !written) return written;
  if (merged.owned == *owned) return {};
  std::string record_text;
  for (const std::string& uri : merged.owned) record_text.append(uri).push_back('\n');
  if (auto made = ensure_private_folder(record.parent_path()); !made) return std::unexpected(made.error().message());
  if (auto written = write_data_file_atomically(record, ".tidewell-bookmarks-", record_text); !written)
    return std::unexpected(written.error().message());
  return {};
}

std::shared_ptr<PlacesMirror> PlacesMirror::start(std::filesystem::path bookmarks, std::filesystem::path record) {
  auto channel = std::make_shared<Channel>();
  // The thread holds the channel and copies of both paths but not the mirror, so it does not keep
  // the mirror alive.
  auto started = start_detached_thread("tw-places-mirror", [channel, bookmarks, record] {
    while (true) {
      std::vector<Pin> pins;
      {
        std::unique_lock lock(channel->mutex);
        // The lock is held just while a list is taken, so send does not wait for disk work. After
        // closing, a list still in the queue is written before the thread ends, because an empty
        // queue is what makes it return.
        channel->cv.wait(lock, [&] { return channel->closed || !channel->lists.empty(); });
        if (channel->lists.empty()) return;  // closed
        // Only the newest of the queued lists is written.
        pins = std::move(channel->lists.back());
        channel->lists.clear();
      }
      (void)sync_bookmarks_file(bookmarks, record, pins);
      std::lock_guard lock(channel->mutex);
      ++channel->writes;
      channel->cv.notify_all();
    }
  });
  if (!started) return nullptr;
  auto mirror = std::shared_ptr<PlacesMirror>(new PlacesMirror());
  mirror->channel_ = std::move(channel);
  return mirror;
}

// Marks the channel closed and wakes the thread without waiting for it, so the last list may still
// be on its way to disk when the mirror is gone.
PlacesMirror::~PlacesMirror() {
  if (!channel_) return;
  std::lock_guard lock(channel_->mutex);
  channel_->closed = true;
  channel_->cv.notify_all();
}

// Returns at once; the file work happens on the thread. Lists sent during a pass pile up, and the
// next pass takes the last of them.
void PlacesMirror::send(std::vector<Pin> pins) {
  std::lock_guard lock(channel_->mutex);
  channel_->lists.push_back(std::move(pins));
  channel_->cv.notify_all();
}

// Counts passes, not lists: three lists sent while a pass is running raise it by one for that pass
// and one for the newest of the three.
int PlacesMirror::writes() const {
  std::lock_guard lock(channel_->mutex);
  return channel_->writes;
}

}  // namespace tw
