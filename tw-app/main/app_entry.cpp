// The application module's entry, called by the program once it has loaded the module.
#include "tw-app/application/entry.hpp"
#include "tw-app/startup_trace/startup_trace.hpp"

// `main_marked`: the program wrote the start's "main" trace line already (before a hand-over
// that did not go through).
extern "C" __attribute__((visibility("default"))) int tidewell_app_main(int argc, char** argv, int main_marked) {
  if (main_marked != 0) tw::note_startup_main_marked();
  return tw::process_main(argc, argv);
}
