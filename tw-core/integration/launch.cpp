#include "tw-core/integration/launch.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include <algorithm>
#include <thread>

namespace tw {
namespace {

void child_setup(gpointer) { setpgid(0, 0); }

}  // namespace

std::expected<void, std::string> spawn_detached(const std::vector<std::string>& argv) {
  if (argv.empty() || argv.front().empty() || argv.front().front() != '/')
    return std::unexpected(std::string("the program must be an absolute path"));
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  GPid pid = 0;
  GError* error = nullptr;
  // No G_SPAWN_SEARCH_PATH: the caller found the program; no shell ever parses the arguments.
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                              G_SPAWN_STDERR_TO_DEV_NULL | G_SPAWN_STDIN_FROM_DEV_NULL);
  if (!g_spawn_async(nullptr, args.data(), nullptr, flags, child_setup, nullptr, &pid, &error)) {
    std::string text = error->message;
    g_error_free(error);
    return std::unexpected(std::move(text));
  }
  try {
    std::thread([pid] {
      pthread_setname_np(pthread_self(), "tidewell-child");
      int status = 0;
      waitpid(pid, &status, 0);
      g_spawn_close_pid(pid);
    }).detach();
  } catch (...) {
    // Without a reaper the child stays a zombie until we exit; the start itself worked.
  }
  return {};
}

std::vector<std::string_view> system_info_app_ids(std::string_view current_desktops) {
  bool kde = false;
  for (std::size_t start = 0; start <= current_desktops.size();) {
    const std::size_t end = std::min(current_desktops.find(':', start), current_desktops.size());
    const std::string_view part = current_desktops.substr(start, end - start);
    kde = kde || (part.size() == 3 && g_ascii_strncasecmp(part.data(), "kde", 3) == 0);
    start = end + 1;
  }
  if (kde) return {"org.kde.kinfocenter.desktop", "gnome-about-panel.desktop", "gnome-system-panel.desktop"};
  return {"gnome-about-panel.desktop", "gnome-system-panel.desktop", "org.kde.kinfocenter.desktop"};
}

}  // namespace tw
