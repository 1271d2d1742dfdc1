// A registered application with its context, the real settings store on a private
// settings.json and browser windows, for the window-side settings tests (run under Xvfb).
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/browser_window_calls.hpp"
#include "tw-app/settings_store/settings_reports.hpp"
#include "tw-app/theme/skin.hpp"

namespace tw::testing {

inline bool spin_until(const std::function<bool()>& done, int seconds = 20) {
  gint64 end = g_get_monotonic_time() + seconds * G_USEC_PER_SEC;
  while (!done()) {
    if (g_get_monotonic_time() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(500);
  }
  return true;
}

inline void spin_a_little(int turns = 40) {
  for (int i = 0; i < turns; ++i) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
}

class WindowFixture : public ::testing::Test {
 protected:
  // One registered application for the whole run: its bus path can be exported only once.
  static GtkApplication* application() {
    static GtkApplication* app = [] {
      gtk_init();
      GtkApplication* made =
          gtk_application_new("io.orvalend.SettingsWindowTest", G_APPLICATION_NON_UNIQUE);
      GError* error = nullptr;
      if (!g_application_register(G_APPLICATION(made), nullptr, &error))
        g_error("could not register the test application: %s", error->message);
      return made;
    }();
    return app;
  }

  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir_ = std::filesystem::path(g_get_user_config_dir()) / ("windows-" + name);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    prepare_settings(dir_);

    app_ = share(application());
    Settings settings = Settings::open_in(dir_);
    adjust_settings(settings);
    install_browser_window_calls();
    context_ = AppContext::create(app_.get(), Skin::with_providers(gdk_display_get_default()),
                                  LoadedSettings{std::move(settings)});
    store_ = AppContext::of(context_.get()).settings();
    places_changed_ = connect(context_.get(), "places-changed",
                              [this](TwAppContext*) { ++places_changed_count_; });
  }

  void TearDown() override {
    spin_until([&] { return idle(); }, 5);
    for (GList* l = gtk_application_get_windows(app_.get()); l != nullptr;
         l = gtk_application_get_windows(app_.get()))
      gtk_window_destroy(GTK_WINDOW(l->data));
    places_changed_.disconnect();
    store_.reset();
    context_.reset();
    app_.reset();
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
  }

  // Lets a test give the folder a settings.json before the store reads it.
  virtual void prepare_settings(const std::filesystem::path&) {}
  // Lets a test change what the store starts with.
  virtual void adjust_settings(Settings&) {}

  TwBrowserWindow* new_window() { return BrowserWindow::create(app_.get(), context_.get()); }
  bool idle() const { return store_ && !store_->worker_busy() && store_->pending_count() == 0; }
  // Waits until every queued change has completed.
  void settle() { ASSERT_TRUE(spin_until([&] { return idle(); })); }

  std::filesystem::path dir_;
  Ref<GtkApplication> app_;
  Ref<TwAppContext> context_;
  std::shared_ptr<SettingsStore> store_;
  Connection places_changed_;
  int places_changed_count_ = 0;
};

}  // namespace tw::testing
