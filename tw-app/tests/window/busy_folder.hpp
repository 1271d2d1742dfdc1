// A folder that another program keeps writing to (a log growing line by line): each write is a
// change its watch hears, and a watch lists a folder again only once its changes pause. While
// the writer runs, nothing a pane shows of the folder comes from its watch.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace tw::testing {

class BusyFolder {
 public:
  // Makes the log file at once, so that it is listed with the folder from the start.
  explicit BusyFolder(const std::filesystem::path& folder, const char* name = "busy.log")
      : log_(folder / name) {
    std::ofstream(log_) << "start\n";
    writer_ = std::thread([this] {
      // Well inside the watch's pause, even on a loaded machine.
      while (!stop_) {
        std::ofstream(log_, std::ios::app) << "line\n";
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
      }
    });
  }
  BusyFolder(const BusyFolder&) = delete;
  BusyFolder& operator=(const BusyFolder&) = delete;
  ~BusyFolder() { stop(); }
  void stop() {
    stop_ = true;
    if (writer_.joinable()) writer_.join();
  }

 private:
  std::filesystem::path log_;
  std::atomic<bool> stop_{false};
  std::thread writer_;
};

}  // namespace tw::testing
