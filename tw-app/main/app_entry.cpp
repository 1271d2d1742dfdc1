// The application module's entry, called by the program once it has loaded the module.
#include "tw-app/application/entry.hpp"

extern "C" __attribute__((visibility("default"))) int tidewell_app_main(int argc, char** argv) {
  return tw::process_main(argc, argv);
}
