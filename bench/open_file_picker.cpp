// A file dialog asked for by another program: the desktop portal's OpenFile call to the
// program's FileChooser back end, up to the picker window's first painted frame, against the
// same program's "new-window" action up to its window's first frame, and against a python3-gi
// back end that maps a bare GTK 4 window for the same call, and against the same back end
// answering with GTK's own GtkFileChooserWidget in a window (what a person gets without the
// program) at the folder the picker starts in: at the chooser's natural size, and at the
// picker's default size, where both windows paint as many pixels. Each side runs warm: its
// first window (the chooser's: a chooser too) is up before the call. Interleaved rounds, one
// process each (stand-in, program ...; in the program the picker and the new window take turns
// going first), medians of TW_BENCH_RUNS (10), GSK_RENDERER=cairo.
#include <gio/gio.h>

#include "bench/bench_env.hpp"
#include "bench/ratio.hpp"
#include "bench/trace_child.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kProgramName = "io.orvalend.Development";
constexpr const char* kStandInName = "org.example.TidewellBench.ChooserStandIn";
constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kChooserPath = "/org/freedesktop/portal/desktop";
constexpr const char* kChooser = "org.freedesktop.impl.portal.FileChooser";

constexpr const char* kStandIn = R"(import sys, gi
gi.require_version('Gtk', '4.0')
from gi.repository import Gtk, Gio, GLib
XML = ('<node><interface name="org.freedesktop.impl.portal.FileChooser"><method name="OpenFile">'
       '<arg type="o" direction="in"/><arg type="s" direction="in"/><arg type="s" direction="in"/>'
       '<arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>'
       '<arg type="u" direction="out"/><arg type="a{sv}" direction="out"/></method></interface></node>')
app = Gtk.Application(application_id='io.orvalend.ChooserStandIn', flags=Gio.ApplicationFlags.NON_UNIQUE)
windows, waiting = [], []
chooser = len(sys.argv) > 2 and sys.argv[2].startswith('chooser')
# The picker's own default size (980 x 640), for a chooser that paints as much as it does.
sized = len(sys.argv) > 2 and sys.argv[2] == 'chooser-sized'
def start_folder():
    # Where the program's picker starts for a caller that names no folder.
    for folder in (GLib.get_user_special_dir(GLib.UserDirectory.DIRECTORY_DOCUMENTS),
                   GLib.get_user_special_dir(GLib.UserDirectory.DIRECTORY_DESKTOP), GLib.get_home_dir()):
        if folder and GLib.file_test(folder, GLib.FileTest.IS_DIR): return folder
    return GLib.get_home_dir()
def show(mark, title):
    window = Gtk.Window(application=app, title=title)
    if sized: window.set_default_size(980, 640)
    if chooser:
        widget = Gtk.FileChooserWidget(action=Gtk.FileChooserAction.OPEN)
        widget.set_current_folder(Gio.File.new_for_path(start_folder()))
        window.set_child(widget)
    window.marked = False
    def painted(clock):
        if window.marked: return
        window.marked = True
        print('tw-startup %s %d' % (mark, GLib.get_monotonic_time()), file=sys.stderr, flush=True)
    window.connect('map', lambda w: w.get_frame_clock().connect('after-paint', painted))
    windows.append(window)
    window.present()
def call(connection, sender, path, interface, method, parameters, invocation):
    waiting.append(invocation)  # answered when the dialog would end: never, the process is ended first
    show('window-painted', parameters.unpack()[3])
def activate(app):
    app.hold()
    show('painted', 'Stand-in')
    connection = app.get_dbus_connection()
    connection.register_object('/org/freedesktop/portal/desktop', Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0],
                               call, None, None)
    Gio.bus_own_name_on_connection(connection, sys.argv[1], Gio.BusNameOwnerFlags.NONE, None, None)
app.connect('activate', activate)
app.run([])
)";

GVariant* call_sync(GDBusConnection* bus, const char* name, const char* path, const char* interface,
                    const char* method, GVariant* parameters) {
  return g_dbus_connection_call_sync(bus, name, path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                     10000, nullptr, nullptr);
}

// True once `name` exports the FileChooser interface at the portal's path.
bool wait_for_chooser(GDBusConnection* bus, const char* name) {
  for (int i = 0; i < 400; ++i) {
    if (GVariant* reply = call_sync(bus, name, kChooserPath, "org.freedesktop.DBus.Introspectable", "Introspect",
                                    nullptr)) {
      const gchar* xml = nullptr;
      g_variant_get(reply, "(&s)", &xml);
      const bool exported = std::string(xml).find(kChooser) != std::string::npos;
      g_variant_unref(reply);
      if (exported) return true;
    }
    g_usleep(25 * 1000);
  }
  return false;
}

struct Pending {
  bool done = false;
};

// OpenFile as the portal sends it; its answer comes when the dialog ends.
void open_file(GDBusConnection* bus, const char* name, const std::string& handle, Pending* pending) {
  g_dbus_connection_call(
      bus, name, kChooserPath, kChooser, "OpenFile",
      g_variant_new("(osss@a{sv})", handle.c_str(), "org.example.App", "", "Open a file",
                    g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
      nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      pending == nullptr ? nullptr
                         : +[](GObject* source, GAsyncResult* result, gpointer data) {
                             GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                             if (reply != nullptr) g_variant_unref(reply);
                             static_cast<Pending*>(data)->done = true;
                           },
      pending);
}

double ms_since(gint64 start, gint64 at) { return static_cast<double>(at - start) / 1000.0; }

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "bench: %s\n", what);
  std::exit(1);
}

// The child's first window painted and a short settling wait, as the window benchmark does.
void wait_warm(bench::Child& child, GDBusConnection* bus, const char* name) {
  if (!bench::wait_for_step(child, "painted")) fail("a first window never painted");
  if (!wait_for_chooser(bus, name)) fail("no FileChooser back end was exported");
  g_usleep(500 * 1000);
}

struct ProgramRound {
  double picker_ms = 0;
  double window_ms = 0;
};

ProgramRound program_round(const std::string& program, GDBusConnection* bus, int round) {
  bench::Child child = bench::spawn({program});
  wait_warm(child, bus, kProgramName);
  ProgramRound figures;
  const auto picker = [&] {
    const std::string handle = std::string(kChooserPath) + "/request/1_1/bench" + std::to_string(round);
    Pending pending;
    const gint64 start = g_get_monotonic_time();
    open_file(bus, kProgramName, handle, &pending);
    auto painted = bench::wait_for_step(child, "window-painted");
    if (!painted) fail("the picker never painted");
    figures.picker_ms = ms_since(start, *painted);
    GVariant* closed = call_sync(bus, kProgramName, handle.c_str(), "org.freedesktop.impl.portal.Request", "Close",
                                 nullptr);
    if (closed != nullptr) g_variant_unref(closed);
    const gint64 end = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (!pending.done && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
    if (!pending.done) fail("OpenFile was not answered after its request was closed");
  };
  const auto window = [&] {
    const gint64 start = g_get_monotonic_time();
    GVariant* reply = call_sync(bus, kProgramName, "/io/orvalend/Development", "org.gtk.Actions", "Activate",
                                g_variant_new("(sava{sv})", "new-window", nullptr, nullptr));
    if (reply != nullptr) g_variant_unref(reply);
    auto painted = bench::wait_for_step(child, "window-painted");
    if (!painted) fail("the new window never painted");
    figures.window_ms = ms_since(start, *painted);
  };
  if (round % 2 == 0) {
    picker();
    window();
  } else {
    window();
    picker();
  }
  bench::stop(child, {program, "--quit"});
  return figures;
}

// The python3-gi back end's call to a painted window: "bare", or a GtkFileChooserWidget in it
// ("chooser" at its natural size, "chooser-sized" at the picker's default size).
double stand_in_round(GDBusConnection* bus, const char* kind) {
  bench::Child child = bench::spawn({"python3", "-c", kStandIn, kStandInName, kind});
  wait_warm(child, bus, kStandInName);
  const gint64 start = g_get_monotonic_time();
  open_file(bus, kStandInName, std::string(kChooserPath) + "/request/1_1/standin", nullptr);
  auto painted = bench::wait_for_step(child, "window-painted");
  if (!painted) fail("the stand-in never painted its window");
  const double ms = ms_since(start, *painted);
  bench::stop(child, {});
  return ms;
}

bool stand_in_runs() {
  return std::system("python3 -c \"import gi; gi.require_version('Gtk', '4.0'); from gi.repository import Gtk\" "
                     ">/dev/null 2>&1") == 0;
}

}  // namespace

int main() {
  g_setenv("GSK_RENDERER", "cairo", TRUE);
  const char* build = std::getenv("TW_BUILD_ROOT");
  const std::string program = std::string(build != nullptr ? build : ".") + "/tw-app/tidewell";
  if (!stand_in_runs()) {
    std::printf("skipped: python3-gi cannot load GTK 4 (gir1.2-gtk-4.0 is not installed)\n");
    return 77;
  }
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) fail("no session bus");
  // The program answers only the desktop portal, so this process takes the portal's name.
  guint32 owned = 0;
  if (GVariant* reply = call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "RequestName", g_variant_new("(su)", kPortalName, 4U /* do not queue */))) {
    g_variant_get(reply, "(u)", &owned);
    g_variant_unref(reply);
  }
  if (owned != 1) {
    std::printf("skipped: another process owns %s on this bus\n", kPortalName);
    return 77;
  }

  const int rounds = int(bench::env_number("TW_BENCH_RUNS", 10));
  std::vector<double> stand_in, chooser, sized_chooser, picker, window;
  for (int r = 0; r < rounds; ++r) {
    stand_in.push_back(stand_in_round(bus, "bare"));
    chooser.push_back(stand_in_round(bus, "chooser"));
    sized_chooser.push_back(stand_in_round(bus, "chooser-sized"));
    const ProgramRound figures = program_round(program, bus, r);
    picker.push_back(figures.picker_ms);
    window.push_back(figures.window_ms);
  }
  std::printf("open-file/stand-in-bare-window   median %8.1f ms\n", bench::median_of(stand_in));
  std::printf("open-file/gtk-file-chooser       median %8.1f ms\n", bench::median_of(chooser));
  std::printf("open-file/gtk-file-chooser-sized median %8.1f ms\n", bench::median_of(sized_chooser));
  std::printf("open-file/new-window-painted     median %8.1f ms\n", bench::median_of(window));
  std::printf("open-file/picker-painted         median %8.1f ms\n", bench::median_of(picker));
  bench::paired_ratio_row("OpenFile to a painted picker / app.new-window", picker, window, "<=1.3");
  bench::paired_ratio_row("OpenFile to a painted picker / python3-gi bare window", picker, stand_in, "<=2");
  bench::paired_ratio_row("OpenFile to a painted picker / GtkFileChooserWidget window", picker, chooser, "<=1.0");
  bench::paired_ratio_row("OpenFile to a painted picker / GtkFileChooserWidget window at the picker's size", picker,
                          sized_chooser, "<=1.0");
  g_object_unref(bus);
  return 0;
}
