// Real folders under the test's private TMPDIR.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace tw::test {

namespace fs = std::filesystem;

inline std::string uri_of(const fs::path& path) {
  char* u = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out(u);
  g_free(u);
  return out;
}

// The first number a shell command prints (du, find | wc -l and the like).
inline std::uint64_t number_from_command(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr) << command;
  if (pipe == nullptr) return 0;
  unsigned long long value = 0;
  EXPECT_EQ(fscanf(pipe, "%llu", &value), 1) << command;
  pclose(pipe);
  return value;
}

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "entry-XXXXXX").string();
    path_ = g_mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  [[nodiscard]] const fs::path& path() const { return path_; }
  [[nodiscard]] std::string uri() const { return uri_of(path_); }
  fs::path write(const std::string& name, const std::string& text = "") const {
    fs::path p = path_ / name;
    std::ofstream(p) << text;
    return p;
  }
  fs::path mkdir(const std::string& name) const {
    fs::path p = path_ / name;
    fs::create_directories(p);
    return p;
  }

 private:
  fs::path path_;
};

// Runs the default main context until `done` holds or the time runs out (a hang guard only).
template <typename F>
bool spin_until(F done, int seconds = 20) {
  const gint64 end = g_get_monotonic_time() + seconds * G_USEC_PER_SEC;
  while (!done()) {
    if (g_get_monotonic_time() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

// Dates a folder back a minute: a folder changed within the clock tick its watch is asked
// for is listed once more (the watch cannot tell whether the change came first), which a
// test counting listings would take for one of its own.
inline void date_back(const fs::path& folder) {
  const std::int64_t past = g_get_real_time() / G_USEC_PER_SEC - 60;
  const timespec times[2] = {{past, 0}, {past, 0}};
  utimensat(AT_FDCWD, folder.c_str(), times, 0);
}

inline void spin_for(int ms) {
  const gint64 end = g_get_monotonic_time() + ms * 1000;
  while (g_get_monotonic_time() < end) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
}

}  // namespace tw::test
