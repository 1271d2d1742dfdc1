// "Show in folder" from another program: ShowItems sent to the FileManager1 service of a
// program started with --filemanager-service, up to its window's first painted frame, against
// a python3-gi stand-in that owns the same name and maps a bare GTK 4 window, and against the
// same stand-in answering with GTK's own GtkFileChooserWidget in a window at the item (what a
// person gets without the program), started as the program is. Interleaved
// rounds, one process each, medians of TW_BENCH_RUNS (10). Such a start serves only while Show
// in folder is on, so the bench's home has it on, as the Default apps page's switch leaves it.
#include <gio/gio.h>

#include "bench/bench_env.hpp"
#include "bench/ratio.hpp"
#include "bench/trace_child.hpp"
#include "tw-core/integration/reveal.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Serves as both the bus name and the interface name of the call. The Python script below spells
// the name out again, so the two must change together.
constexpr const char* kName = "org.freedesktop.FileManager1";

// Run with python3 -c, so the word after the script is sys.argv[1] and picks a bare window or the
// chooser; app.run([]) keeps it from GTK. The object is registered before the name is requested,
// so a caller that sees the name finds the method ready. hold() keeps the process alive without a
// window. The call is answered before the window is built, so the reply says nothing about
// painting: the trace line does, and the marked flag limits it to the first of the after-paint
// signals, which come with every frame.
constexpr const char* kStandIn = R"(import sys, gi
gi.require_version('Gtk', '4.0')
from gi.repository import Gtk, Gio, GLib
XML = ('<node><interface name="org.freedesktop.FileManager1"><method name="ShowItems">'
       '<arg type="as" direction="in"/><arg type="s" direction="in"/></method></interface></node>')
app = Gtk.Application(application_id='io.orvalend.ShowItemsStandIn', flags=Gio.ApplicationFlags.NON_UNIQUE)
windows = []
def painted(clock, window):
    if window.marked: return
    window.marked = True
    print('tw-startup painted %d' % GLib.get_monotonic_time(), file=sys.stderr, flush=True)
def mapped(window):
    window.get_frame_clock().connect('after-paint', painted, window)
def call(connection, sender, path, interface, method, parameters, invocation):
    invocation.return_value(None)
    window = Gtk.Window(application=app)
    if len(sys.argv) > 1 and sys.argv[1] == 'chooser':
        widget = Gtk.FileChooserWidget(action=Gtk.FileChooserAction.OPEN)
        widget.set_file(Gio.File.new_for_uri(parameters.unpack()[0][0]))
        window.set_child(widget)
    window.marked = False
    window.connect('map', mapped)
    windows.append(window)
    window.present()
def activate(app):
    app.hold()
    connection = app.get_dbus_connection()
    connection.register_object('/org/freedesktop/FileManager1', Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0],
                               call, None, None)
    Gio.bus_own_name_on_connection(connection, 'org.freedesktop.FileManager1', Gio.BusNameOwnerFlags.NONE, None, None)
app.connect('activate', activate)
app.run([])
)";

// Asks the bus itself rather than the service, so nothing is started by the question. A failed
// call leaves the initial FALSE and reads as not owned.
bool name_owned(GDBusConnection* bus) {
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", kName),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  gboolean owned = FALSE;
  if (reply != nullptr) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  return owned;
}

// Polls for either state, the name taken or the name free: 400 tries 25 ms apart, so it gives up
// after about 10 seconds.
bool wait_for_name(GDBusConnection* bus, bool owned) {
  for (int i = 0; i < 400; ++i) {
    if (name_owned(bus) == owned) return true;
    g_usleep(25 * 1000);
  }
  return false;
}

// One ShowItems to the painted window, in ms; none when the service never came or never painted.
std::optional<double> show_items_ms(const std::vector<std::string>& argv, const std::vector<std::string>& quit,
                                    GDBusConnection* bus, const std::string& item) {
  bench::Child child = bench::spawn(argv);
  // The clock starts only after this wait, so launching the process and claiming the name are left
  // out of the figure.
  if (!wait_for_name(bus, true)) {
    bench::stop(child, {});
    return std::nullopt;
  }
  const char* items[] = {item.c_str(), nullptr};
  // The monotonic clock is shared by the processes of one machine, so this reading can be set
  // against the time stamped in the child's trace line.
  const gint64 start = g_get_monotonic_time();
  // In the format, ^as takes the null-terminated array of URIs and s the empty startup ID. The
  // reply is released unread and an error is not reported: only a painted step makes a result.
  GVariant* reply = g_dbus_connection_call_sync(bus, kName, "/org/freedesktop/FileManager1", kName, "ShowItems",
                                                g_variant_new("(^ass)", items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                10000, nullptr, nullptr);
  if (reply != nullptr) g_variant_unref(reply);
  std::optional<gint64> painted;
  // Either step name ends the wait, since a first window and a later one are reported differently.
  // When the trace runs out first, painted stays empty and the function returns none.
  while (auto next = bench::next_step(child))
    if (next->step == "painted" || next->step == "window-painted") {
      painted = next->at;
      break;
    }
  bench::stop(child, quit);
  // Without this wait the next round could find the old owner still on the bus and send its call
  // to a process that is going away.
  wait_for_name(bus, false);
  if (!painted) return std::nullopt;
  // Both readings are in microseconds: a start at 5,000,000 and a paint at 5,250,000 give 250.0
  // ms.
  return static_cast<double>(*painted - start) / 1000.0;
}

// Tries the import in a process of its own: require_version raises when the GTK 4 typelib is
// missing, Python exits non-zero, and the bench can skip before it changes anything.
bool stand_in_runs() {
  return std::system("python3 -c \"import gi; gi.require_version('Gtk', '4.0'); from gi.repository import Gtk\" "
                     ">/dev/null 2>&1") == 0;
}

}  // namespace

int main() {
  const char* build = std::getenv("TW_BUILD_ROOT");
  const std::string root = build != nullptr ? build : ".";
  const std::string program = root + "/tw-app/tidewell";
  if (!stand_in_runs()) {
    std::printf("skipped: python3-gi cannot load GTK 4 (gir1.2-gtk-4.0 is not installed)\n");
    return 0;
  }
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) {
    std::fprintf(stderr, "bench: no session bus\n");
    return 1;
  }
  char* made = g_dir_make_tmp("tw-bench-show-items-XXXXXX", nullptr);
  const fs::path folder = made;
  g_free(made);
  std::ofstream(folder / "shown.txt") << "shown\n";
  gchar* uri = g_filename_to_uri((folder / "shown.txt").c_str(), nullptr, nullptr);
  const std::string item = uri;
  g_free(uri);

  const tw::RevealRegistration show_in_folder =
      tw::RevealRegistration::for_session(fs::path(g_get_user_config_dir()) / "orvalend", false);
  if (!tw::install_reveal(show_in_folder)) {
    std::fprintf(stderr, "bench: Show in folder could not be turned on in the bench's home\n");
    return 1;
  }
  // Undoes the registration by deleting its files and its record. Both ways out after a successful
  // install call it, and a file already gone is no error.
  const auto show_in_folder_off = [&] {
    std::error_code ignored;
    for (const tw::ManagedFile& file : show_in_folder.files) fs::remove(file.path, ignored);
    fs::remove(show_in_folder.record, ignored);
  };

  const int rounds = int(bench::env_number("TW_BENCH_RUNS", 10));
  std::vector<double> stand_in, chooser, ours;
  for (int r = 0; r < rounds; ++r) {
    // The three runs must follow one another, never overlap, because all of them claim the same
    // bus name. Only the program is given a command to quit with.
    const auto bare = show_items_ms({"python3", "-c", kStandIn, "bare"}, {}, bus, item);
    const auto chosen = show_items_ms({"python3", "-c", kStandIn, "chooser"}, {}, bus, item);
    const auto shown = show_items_ms({program, "--filemanager-service"}, {program, "--quit"}, bus, item);
    // One missing figure ends the bench, so the three vectors stay equally long and the same index
    // means the same round, which the paired ratios need.
    if (!bare || !chosen || !shown) {
      std::fprintf(stderr, "bench: %s never painted a window for ShowItems\n",
                   !bare ? "the stand-in" : !chosen ? "the chooser stand-in" : "tidewell");
      show_in_folder_off();
      return 1;
    }
    stand_in.push_back(*bare);
    chooser.push_back(*chosen);
    ours.push_back(*shown);
  }
  std::printf("show-items/stand-in-bare-window  median %8.1f ms\n", bench::median(stand_in));
  std::printf("show-items/gtk-file-chooser      median %8.1f ms\n", bench::median(chooser));
  std::printf("show-items/window-painted        median %8.1f ms\n", bench::median(ours));
  bench::paired_ratio_row("ShowItems to a painted window / python3-gi bare window", ours, stand_in, "<=1.5");
  bench::paired_ratio_row("ShowItems to a painted window / GtkFileChooserWidget window", ours, chooser, "<=1.0");
  show_in_folder_off();
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  g_object_unref(bus);
  return 0;
}
