#include "tw-app/app_context/places_mirror.hpp"

#include <glib.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tw-app/startup_trace/named_thread.hpp"
#include "tw-core/private_storage/private_storage.hpp"

namespace tw {

struct PlacesMirror::Channel {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<std::vector<Pin>> lists;
  bool closed = false;
  int writes = 0;
};

namespace {

std::vector<std::string> read_lines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// What the mirror wrote last time, read as the program's own private file: a link or an
// oversized file is not believed, so none of the user's lines is taken for the mirror's.
constexpr std::uint64_t kRecordLimit = 1048576;

std::vector<std::string> read_record(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  auto file = open_private_file(path, PrivateOpenOptions{});
  if (!file) return lines;
  auto text = read_private_file(std::move(*file), path, kRecordLimit);
  if (!text) return lines;
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::string pin_line(const Pin& pin) { return pin.label.empty() ? pin.uri : pin.uri + " " + pin.label; }

}  // namespace

std::expected<void, std::string> write_desktop_bookmarks(const std::filesystem::path& bookmarks,
                                                         const std::filesystem::path& record,
                                                         const std::vector<Pin>& pins) {
  std::vector<std::string> ours;
  for (const auto& pin : pins) {
    // A pin's text on a line of its own: a line break in it would become a bookmark.
    if (pin.uri.find_first_of("\r\n") != std::string::npos || pin.label.find_first_of("\r\n") != std::string::npos)
      continue;
    ours.push_back(pin_line(pin));
  }
  // The user's lines are those the mirror did not write. A pin whose line the user already has
  // is not added again, and the record lists only lines the mirror added, so unpinning never
  // removes the user's own bookmark.
  auto previous = read_record(record);
  std::vector<std::string> kept;
  for (auto& line : read_lines(bookmarks))
    if (std::find(previous.begin(), previous.end(), line) == previous.end()) kept.push_back(std::move(line));
  std::string text;
  for (const auto& line : kept) text += line + "\n";
  std::string record_text;
  std::vector<std::string> added;
  for (const auto& line : ours) {
    if (std::find(kept.begin(), kept.end(), line) != kept.end() ||
        std::find(added.begin(), added.end(), line) != added.end())
      continue;
    added.push_back(line);
    text += line + "\n";
    record_text += line + "\n";
  }
  // Nothing to change: the files stay untouched (and a missing one is not made empty).
  auto joined = [](const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& line : lines) all += line + "\n";
    return all;
  };
  if (joined(read_lines(bookmarks)) == text && joined(previous) == record_text) return {};
  std::error_code error;
  std::filesystem::create_directories(bookmarks.parent_path(), error);
  // A bookmarks file that is a link (to a dotfiles folder, say) stays one: its target is replaced.
  std::filesystem::path target = bookmarks;
  if (std::filesystem::is_symlink(bookmarks, error))
    if (auto resolved = std::filesystem::canonical(bookmarks, error); !error) target = resolved;
  if (auto written = write_data_file_atomically(target, ".tidewell-bookmarks-", text); !written)
    return std::unexpected(written.error().message());
  if (auto made = ensure_private_folder(record.parent_path()); !made) return std::unexpected(made.error().message());
  if (auto written = write_data_file_atomically(record, ".tidewell-bookmarks-", record_text); !written)
    return std::unexpected(written.error().message());
  return {};
}

std::shared_ptr<PlacesMirror> PlacesMirror::start(std::filesystem::path bookmarks, std::filesystem::path record) {
  auto channel = std::make_shared<Channel>();
  auto started = start_detached_thread("tw-places-mirror", [channel, bookmarks, record] {
    while (true) {
      std::vector<Pin> pins;
      {
        std::unique_lock lock(channel->mutex);
        channel->cv.wait(lock, [&] { return channel->closed || !channel->lists.empty(); });
        if (channel->lists.empty()) return;  // closed
        // Only the newest of the queued lists is written.
        pins = std::move(channel->lists.back());
        channel->lists.clear();
      }
      (void)write_desktop_bookmarks(bookmarks, record, pins);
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

PlacesMirror::~PlacesMirror() {
  if (!channel_) return;
  std::lock_guard lock(channel_->mutex);
  channel_->closed = true;
  channel_->cv.notify_all();
}

void PlacesMirror::send(std::vector<Pin> pins) {
  std::lock_guard lock(channel_->mutex);
  channel_->lists.push_back(std::move(pins));
  channel_->cv.notify_all();
}

int PlacesMirror::writes() const {
  std::lock_guard lock(channel_->mutex);
  return channel_->writes;
}

}  // namespace tw
