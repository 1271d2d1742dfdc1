// tidewell-install-update VERSION
// tidewell-install-update --install-file VERSION SIZE SHA256 FILE
// tidewell-install-update --enable-passwordless | --disable-passwordless
// Run as the administrator through pkexec. Reads "cancel" on standard input and writes one
// report per line on standard output.
#include <string>
#include <vector>

#include "tw-core/admin_delete/elevation.hpp"
#include "tw-core/update/install_helper.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  auto request = tw::parse_install_helper_arguments(arguments);
  if (!request) {
    tw::HelperFailure failure;
    failure.details = "tidewell-install-update was started the wrong way";
    tw::write_output_line(tw::helper_report_line(tw::HelperFailed{failure}));
    return 2;
  }
  GCancellable* cancellable = g_cancellable_new();
  tw::cancel_on_input_line(cancellable);
  tw::SystemPackageRunner runner;
  tw::HelperPlaces places;
  places.caller = tw::helper_caller();
  return tw::run_install_helper(*request, places, runner, cancellable, [](const tw::HelperReport& report) {
    tw::write_output_line(tw::helper_report_line(report));
  });
}
