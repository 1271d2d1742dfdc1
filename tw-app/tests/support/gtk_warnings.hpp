// The warnings GTK logs while an object of this type lives, for faults GTK only reports in its log.
#pragma once

#include <string>

#include "tw-core/tests/support/log_capture.hpp"

namespace tw::test {

class GtkWarnings : public LogCapture {
 public:
  // GTK's warnings, or the messages of another domain at other levels (the program's own
  // refusals of action parameters are debug lines of "tidewell").
  explicit GtkWarnings(std::string domain = "Gtk", GLogLevelFlags levels = G_LOG_LEVEL_WARNING)
      : LogCapture(std::move(domain), levels) {}
};

}  // namespace tw::test
