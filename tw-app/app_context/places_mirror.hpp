// The Quick access pins mirrored into the desktop's GTK bookmarks file, so that other
// programs' file dialogs list the same places. The thread tw-places-mirror does the writing;
// the main thread only sends it lists, and a burst of lists collapses into one write.
#pragma once

#include <condition_variable>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tw {

struct Pin {
  std::string uri;
  std::string label;
  friend bool operator==(const Pin&, const Pin&) = default;
};

// Rewrites the bookmarks file with the user's own lines kept and the pins after them; the
// record file tells the lines the mirror wrote before. Both through temporary files.
std::expected<void, std::string> write_desktop_bookmarks(const std::filesystem::path& bookmarks,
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
