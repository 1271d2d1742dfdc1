// tidewell-admin-delete --item DEVICE:INODE -- PATH
// Run as the administrator through pkexec. Reads "cancel" on standard input and writes one event
// per line on standard output, ending with exactly one final line.
#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tw-core/admin_delete/companion.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace {

void write_line(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  auto request = tw::parse_companion_arguments(arguments);
  if (!request) {
    write_line(tw::format_helper_event(tw::helper_event(
        tw::HelperEvent::Kind::Refused, {},
        tw::translate("The administrator deletion helper was started the wrong way."))));
    return 2;
  }
  GCancellable* cancellable = g_cancellable_new();
  // Detached: it blocks in read until the caller writes or closes its end.
  std::thread([cancellable] {
    std::string pending;
    char buffer[256];
    for (;;) {
      const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return;
      pending.append(buffer, static_cast<std::size_t>(got));
      if (pending.find("cancel\n") != std::string::npos) {
        g_cancellable_cancel(cancellable);
        return;
      }
      if (pending.size() > 64) pending.erase(0, pending.size() - 8);
    }
  }).detach();
  tw::CompanionRun run;
  run.admin_check = tw::companion_admin_check;
  run.cancellable = cancellable;
  bool refused = false;
  run.emit = [&](const tw::HelperEvent& event) {
    refused = refused || event.kind == tw::HelperEvent::Kind::Refused;
    write_line(tw::format_helper_event(event));
  };
  tw::run_companion(run, *request);
  return refused ? 1 : 0;
}
