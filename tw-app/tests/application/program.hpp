// Runs the built program (TW_PROGRAM) for end-to-end tests on the test's private bus.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace twtest {

struct RunResult {
  int exit_code = -1;  // -1: killed by a signal or timed out
  bool signalled = false;
  std::string out, err;
};

std::string program();
// A path of that name in the test's temporary folder.
std::string tmp_path(const std::string& name);

// Runs to the end (or kills it after the timeout) while the test's main context keeps running.
RunResult run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
              int timeout_ms = 20000, const std::string& cwd = {});

// A started program that the test can wait for.
class Running {
 public:
  // With a path, its standard error goes to that file. An `env` value "<unset>" removes the variable.
  Running(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
          const std::string& stderr_path = {});
  ~Running();
  // Waits for its end, iterating the main context; the exit code, or -1 on timeout.
  int wait(int timeout_ms = 15000);
  GSubprocess* process() const { return process_; }

 private:
  GSubprocess* process_ = nullptr;
  bool done_ = false;
};

GDBusConnection* bus();
std::optional<std::string> name_owner(const std::string& name);
bool wait_for_owner(const std::string& name, int timeout_ms = 15000);
// Windows the application exports on the bus.
int exported_windows();
bool wait_until(const std::function<bool()>& done, int timeout_ms);

// A node that AT-SPI shows of a started program (started with GTK_A11Y=atspi): the title of its
// window, its role, its name, whether it holds the keyboard, and the names of its named ancestors
// below the window, joined by "/".
struct ShownNode {
  std::string window, role, name;
  bool focused = false;
  std::string within;
};
std::vector<ShownNode> shown_nodes(const Running& program);
// Whether a shown node of the window whose title contains `window` has that name and role (any
// role when it is empty).
bool shows(const std::vector<ShownNode>& nodes, const std::string& window, const std::string& role,
           const std::string& name);

}  // namespace twtest
