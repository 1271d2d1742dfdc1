// A picker, and any window, opened while the shared volume monitor is still being made on its
// own thread: nothing on the main thread waits for it. The scripted monitor stays in the making
// until its gate file exists; a main-thread call of g_volume_monitor_get() meanwhile would wait
// there, so it is caught here, named by the step that made it, and the gate opened for it.
#include <dlfcn.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/volume_monitor/volume_monitor.hpp"
#include "tw-app/window/file_drop/place_split.hpp"
#include "tw-app/window/file_drop/program_drop.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/picker/picker_request.hpp"
#include "tw-app/window/root_places.hpp"
#include "tw-app/window/sidebar/menu.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-core/integration/file_chooser_bus.hpp"

namespace tw {
namespace {

// Set while a test watches the main thread; read by the stand-in below on any thread.
struct Watch {
  GThread* main = nullptr;
  std::string gate;
  std::string step;
  std::vector<std::string> waits;
};
Watch* watch = nullptr;

}  // namespace
}  // namespace tw

// Every call of the program goes through here before GIO's own.
extern "C" GVolumeMonitor* g_volume_monitor_get(void) {
  using Get = GVolumeMonitor* (*)(void);
  static const Get real = reinterpret_cast<Get>(dlsym(RTLD_NEXT, "g_volume_monitor_get"));
  if (tw::watch != nullptr && g_thread_self() == tw::watch->main &&
      !g_file_test(tw::watch->gate.c_str(), G_FILE_TEST_EXISTS)) {
    tw::watch->waits.push_back(tw::watch->step);
    g_file_set_contents(tw::watch->gate.c_str(), "", 0, nullptr);
  }
  return real();
}

namespace tw {
namespace {

namespace fs = std::filesystem;

class PickerStart : public WindowFixture {
 protected:
  void TearDown() override {
    delete std::exchange(watch, nullptr);
    WindowFixture::TearDown();
  }
  static bool settle(const std::function<bool()>& done) { return wait_until(done, 10000); }
  static void spin(int turns) {
    for (int i = 0; i < turns; ++i) g_main_context_iteration(nullptr, FALSE);
  }
};

// Only the first monitor of a process is made behind the gate: the test has a run of its own
// (app-window-picker-start).
TEST_F(PickerStart, NothingWaitsForAVolumeMonitorThatIsNotReady) {
  if (volume_monitor_phase() != VolumeMonitorPhase::NotStarted || g_getenv("TW_DRIVES_WARM_UP") == nullptr)
    GTEST_SKIP() << "runs alone, before any monitor of the process is made";
  const fs::path docs = folder_ / "docs";
  const fs::path usb = folder_ / "usb";
  const fs::path data = folder_ / "data";
  const fs::path card = folder_ / "card";
  fs::create_directories(docs / "sub");
  fs::create_directories(usb / "inside");
  fs::create_directories(data);
  fs::create_directories(card);
  const fs::path ran = folder_ / "ran";
  const fs::path program = usb / "run.sh";
  std::ofstream(program) << "#!/bin/sh\ntouch '" << ran.string() << "'\n";
  fs::permissions(program, fs::perms::owner_all);
  const std::string script = g_getenv("TW_SCRIPTED_DRIVES");
  std::ofstream(script) << "[usb]\nname=Backup Stick\nkind=removable\nroot=" << usb.string()
                        << "\ncan-eject=true\n[data]\nname=Data\nkind=internal\nroot=" << data.string()
                        << "\ncan-unmount=false\n[card]\nname=Camera Card\nkind=removable\nroot=" << card.string()
                        << "\ncan-eject=true\n";
  watch = new Watch{g_thread_self(), (folder_ / "gate").string(), {}, {}};
  g_setenv("TW_SCRIPTED_MONITOR_GATE", watch->gate.c_str(), TRUE);
  shared_volume_monitor();
  AppContext& context = build();

  TwBrowserWindow* window = nullptr;
  Ref<TwBrowserWindow> picker;
  auto browser = [&]() -> BrowserWindow& { return BrowserWindow::of(window); };
  auto loaded_at = [&](BrowserWindow& w, const fs::path& path) {
    return settle([&] { return w.current_location() == uri_of(path) && w.active_pane_loaded(); });
  };
  // An Open request for the documents folder, from a portal that hears no answer.
  auto docs_request = [&]() -> std::optional<FileChooserRequest> {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "current_folder", g_variant_new_bytestring(docs.c_str()));
    auto parsed = parse_chooser_options("OpenFile", "", g_variant_builder_end(&options));
    if (!parsed) return std::nullopt;
    auto portal = std::make_shared<PortalRequest>(*parsed, ":1.1", Ref<GDBusConnection>(),
                                                  PortalReplySender(nullptr, nullptr));
    return FileChooserRequest{*parsed, "", "", std::nullopt, portal};
  };
  const struct Step {
    const char* name;
    std::function<void()> run;
  } steps[] = {
      {"a window opened in a folder",
       [&] {
         window = context.new_window(app_, std::nullopt);
         gtk_window_present(GTK_WINDOW(window));
         ASSERT_EQ(browser().navigate_to(uri_of(docs / "sub")), std::nullopt);
         EXPECT_TRUE(loaded_at(browser(), docs / "sub"));
       }},
      {"a picker opened",
       [&] {
         std::optional<FileChooserRequest> request = docs_request();
         ASSERT_TRUE(request);
         picker = Ref<TwBrowserWindow>::share(context.new_window(app_, std::nullopt));
         begin_picker(BrowserWindow::of(picker.get()), std::move(*request));
         gtk_window_present(GTK_WINDOW(picker.get()));
         EXPECT_TRUE(loaded_at(BrowserWindow::of(picker.get()), docs));
       }},
      {"a picker shown once its start folder is found",
       [&] {
         std::optional<FileChooserRequest> request = docs_request();
         ASSERT_TRUE(request);
         auto start = probe_picker_start(state_->context(), *request);
         Ref<TwBrowserWindow> shown = Ref<TwBrowserWindow>::share(context.new_window(app_, std::nullopt));
         begin_picker(
             BrowserWindow::of(shown.get()), std::move(*request), [](BrowserWindow& w) { w.present_restored(); },
             std::move(start));
         EXPECT_TRUE(settle([&] { return gtk_widget_get_mapped(GTK_WIDGET(shown.get())); })) << "never shown";
         EXPECT_TRUE(loaded_at(BrowserWindow::of(shown.get()), docs));
         gtk_window_destroy(GTK_WINDOW(shown.get()));
       }},
      {"up", [&] {
         go_up(browser());
         EXPECT_TRUE(loaded_at(browser(), docs));
       }},
      {"This PC", [&] {
         ASSERT_EQ(browser().navigate_to("tw:pc"), std::nullopt);
         EXPECT_TRUE(settle([&] { return browser().active_pane_loaded(); }));
       }},
      {"the root places", [&] {
         show_root_places(browser(), GTK_WIDGET(browser().parts().sidebar));
         spin(50);
       }},
      {"the sidebar's menu", [&] { EXPECT_NE(show_sidebar_menu(browser().parts().sidebar, 1, 1e6), nullptr); }},
      {"a drive's menu", [&] { EXPECT_EQ(drive_target(uri_of(data)), std::nullopt) << "no drive is known yet"; }},
      {"the places a paste lands in",
       [&] {
         const std::vector<std::string> items{uri_of(data)};
         EXPECT_TRUE(destination_place_name(browser(), items).places.empty());
       }},
      {"an eject another program asks for",
       [&] {
         g_action_group_activate_action(G_ACTION_GROUP(window), "eject", g_variant_new_string(uri_of(card).c_str()));
       }},
      {"a program on a drive run with files dropped on it",
       [&] {
         run_program_drop(browser(), DropProgram{uri_of(program), "run.sh", DropProgramKind::Executable}, {});
         wait_until([] { return false; }, 500);
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    watch->step = step.name;
    step.run();
    spin(20);
  }
  EXPECT_EQ(watch->waits, std::vector<std::string>{}) << "the main thread waited for the monitor";
  EXPECT_EQ(volume_monitor_phase(), VolumeMonitorPhase::Pending)
      << "the monitor was made before its gate was opened: something waited for it";

  // Once the monitor is ready, the windows show what it knows, and what was asked of its
  // drives meanwhile is done then: the eject, and the question before a program from a
  // removable drive runs.
  g_file_set_contents(watch->gate.c_str(), "", 0, nullptr);
  ASSERT_TRUE(settle([] { return volume_monitor_phase() == VolumeMonitorPhase::Ready; }));
  EXPECT_TRUE(settle([&] {
    for (const SidebarEntry& entry : Sidebar::entries(browser().parts().sidebar))
      if (entry.section == SidebarSection::ThisPc && entry.name == "Data") return true;
    return false;
  }));
  EXPECT_NE(drive_target(uri_of(data)), std::nullopt);
  const std::vector<std::string> items{uri_of(data)};
  EXPECT_EQ(destination_place_name(browser(), items).places.size(), 1u);
  EXPECT_TRUE(settle([&] {
    gchar* log = nullptr;
    g_file_get_contents(g_getenv("TW_SCRIPTED_DRIVES_LOG"), &log, nullptr, nullptr);
    const bool ejected = log != nullptr && std::string(log).find("eject card") != std::string::npos;
    g_free(log);
    return ejected;
  }));
  wait_until([] { return false; }, 500);
  EXPECT_FALSE(fs::exists(ran)) << "a program from a removable drive ran without the question";
}

}  // namespace
}  // namespace tw
