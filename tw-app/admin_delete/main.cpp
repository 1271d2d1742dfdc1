// tidewell-admin-delete --item DEVICE:INODE -- PATH
// Run as the administrator through pkexec. Reads "cancel" on standard input and writes one event
// per line on standard output, ending with exactly one final line.
#include <gio/gio.h>

#include <string>
#include <vector>

#include "tw-core/admin_delete/companion.hpp"
#include "tw-core/admin_delete/elevation.hpp"
#include "tw-core/i18n/catalogue.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  auto request = tw::parse_companion_arguments(arguments);
  if (!request) {
    tw::write_output_line(tw::format_helper_event(tw::helper_event(
        tw::HelperEvent::Kind::Refused, {},
        tw::translate("The administrator deletion helper was started the wrong way."))));
    return 2;
  }
  GCancellable* cancellable = g_cancellable_new();
  tw::cancel_on_input_line(cancellable);
  tw::CompanionRun run;
  run.admin_check = tw::companion_admin_check;
  run.cancellable = cancellable;
  bool refused = false;
  run.emit = [&](const tw::HelperEvent& event) {
    refused = refused || event.kind == tw::HelperEvent::Kind::Refused;
    tw::write_output_line(tw::format_helper_event(event));
  };
  tw::run_companion(run, *request);
  return refused ? 1 : 0;
}
