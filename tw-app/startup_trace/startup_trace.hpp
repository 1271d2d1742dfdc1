// Start-up timing lines on standard error ("tw-startup <step> <monotonic us>"), switched on
// by TW_STARTUP_TRACE=1, and the per-thread list of widgets whose first paint is traced.
#pragma once

#include <glib-object.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// Cached once per process; true only for TW_STARTUP_TRACE exactly "1".
bool startup_trace_enabled();

// Writes one trace line for the step when the trace is on.
void startup_mark(std::string_view step);
// The "main" line, once per process: a start whose hand-over failed goes on without a second one.
void startup_mark_main();
// Whether this copy of the trace wrote the "main" line. The program and the application module
// each carry their own copy: the program hands the answer on, and the module takes it with
// note_startup_main_marked, so that a hand-over that failed after its line is not followed by
// another.
bool startup_main_marked();
void note_startup_main_marked();

// The trace line for a step at a clock value (without the line end).
std::string startup_trace_line(std::string_view step, gint64 monotonic_us);

using PendingPaintSteps = std::array<std::string, 3>;

// Remembers a widget (held weakly) whose next paint writes these three steps.
void add_pending_paint(gpointer widget, PendingPaintSteps steps);

// Takes the first entry of this live widget out of the list; entries whose widget is gone
// are dropped on the way.
std::optional<PendingPaintSteps> take_pending_paint(gpointer widget);

}  // namespace tw
