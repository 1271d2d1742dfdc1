// The files written in a folder, as the kernel saw them: inotifywait reports every file renamed
// into the folder, and every file closed after it was opened for writing, which counts as a
// write when the file was changed while open (a lock file or GIO's check of an old file is
// opened for writing and closed unchanged). A test starts it before the change and reads the
// names after; a mark file written last tells that every earlier event has been read.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace tw::testing {

inline std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return "[" + out + "]";
}

class FileWrites {
 public:
  explicit FileWrites(const std::filesystem::path& folder) : folder_(folder) {
    const std::string where = folder.string();
    const char* argv[] = {"inotifywait", "-m", "-e", "modify,close_write,moved_to", "--format", "%e %f", where.c_str(), nullptr};
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
                                  GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
                                  &pid_, nullptr, &out_, &err_, &error)) {
      why_ = error->message;
      g_error_free(error);
      return;
    }
    // It says so on its error output once the watch is in place.
    std::string said;
    while (said.find("Watches established.") == std::string::npos) {
      if (!read_some(err_, said)) {
        why_ = "inotifywait did not start watching: " + said;
        return;
      }
    }
    ready_ = true;
  }
  FileWrites(const FileWrites&) = delete;
  FileWrites& operator=(const FileWrites&) = delete;
  ~FileWrites() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
      g_spawn_close_pid(pid_);
    }
    for (int fd : {out_, err_})
      if (fd >= 0) ::close(fd);
  }

  bool ready() const { return ready_; }
  const std::string& why() const { return why_; }

  // The names written since the start, in order, up to now. Call once.
  std::vector<std::string> names() {
    const std::filesystem::path mark = folder_ / "written-mark";
    std::ofstream(mark) << "mark";
    std::string text;
    std::vector<std::string> found;
    for (;;) {
      std::size_t end;
      while ((end = text.find('\n')) == std::string::npos)
        if (!read_some(out_, text)) {
          found.push_back("(inotifywait stopped before the mark)");
          return found;
        }
      const std::string line = text.substr(0, end);
      text.erase(0, end + 1);
      const std::size_t space = line.find(' ');
      const std::string events = line.substr(0, space);
      const std::string name = space == std::string::npos ? "" : line.substr(space + 1);
      if (events.starts_with("MODIFY")) {
        changed_.insert(name);
        continue;
      }
      if (events.starts_with("CLOSE_WRITE") && changed_.erase(name) == 0) continue;
      if (name == mark.filename().string()) break;
      found.push_back(name);
    }
    std::filesystem::remove(mark);
    return found;
  }

 private:
  // Appends what the descriptor has within ten seconds; false at its end or after the wait.
  static bool read_some(int fd, std::string& into) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 10000) <= 0) return false;
    char buffer[4096];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  std::filesystem::path folder_;
  std::set<std::string> changed_;  // open and changed since their last close
  GPid pid_ = 0;
  int out_ = -1;
  int err_ = -1;
  bool ready_ = false;
  std::string why_;
};

}  // namespace tw::testing
