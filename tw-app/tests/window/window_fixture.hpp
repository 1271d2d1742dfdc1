// A registered application on the private bus, a context over a private settings folder, and
// a second connection that asks the windows' exported actions as another program would.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/application/state.hpp"
#include "tw-app/search/cache.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/properties/properties_window.hpp"
#include "tw-app/snapshot/render_png.hpp"
#include "tw-app/tests/support/press.hpp"
#include "tw-app/theme/skin.hpp"
#include "tw-app/theme/system.hpp"
#include "tw-app/window/browser_window.hpp"

namespace tw {

struct Described {
  bool enabled = false;
  std::string signature;
  std::string state;  // printed, "" for none
};

class WindowFixture : public ::testing::Test {
 protected:
  static std::string uri_of(const std::filesystem::path& path) {
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string out(uri);
    g_free(uri);
    return out;
  }
  // One application on the bus for the whole program: its object path can be exported once.
  static void SetUpTestSuite() {
    if (app_ != nullptr) return;
    app_ = GTK_APPLICATION(g_object_new(GTK_TYPE_APPLICATION, "application-id", "io.orvalend.Development",
                                        "flags", G_APPLICATION_NON_UNIQUE, nullptr));
    GError* error = nullptr;
    if (!g_application_register(G_APPLICATION(app_), nullptr, &error)) g_error("register: %s", error->message);
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    g_assert(address != nullptr);
    peer_ = g_dbus_connection_new_for_address_sync(
        address, GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    if (peer_ == nullptr) g_error("peer: %s", error->message);
  }
  void SetUp() override {
    gchar* dir = g_dir_make_tmp("tw-actions-XXXXXX", nullptr);
    folder_ = dir;
    g_free(dir);
  }
  void TearDown() override {
    for (GList* l = gtk_application_get_windows(app_); l != nullptr; l = gtk_application_get_windows(app_))
      gtk_window_destroy(GTK_WINDOW(l->data));
    // Properties windows outlive the window that opened them: none is left for the next test.
    int rounds = 0;
    for (bool found = true; found && ++rounds < 100;) {
      found = false;
      GList* toplevels = gtk_window_list_toplevels();
      for (GList* l = toplevels; l != nullptr && !found; l = l->next)
        if ((found = PropertiesWindow::of_widget(GTK_WIDGET(l->data)) != nullptr)) gtk_window_destroy(GTK_WINDOW(l->data));
      g_list_free(toplevels);
    }
    // As the application's shutdown does: the index lets go of its folder even while something
    // still holds the context, so the next test's context can own it.
    if (state_)
      if (const auto& cache = AppContext::of(state_->context()).search_cache) cache->stop();
    state_.reset();
    // The settings store may still be swapping its file in: a name can go while the folder is
    // walked, so try again.
    std::error_code error;
    for (int attempt = 0; attempt < 20; ++attempt) {
      std::filesystem::remove_all(folder_, error);
      if (!error) break;
      g_usleep(10000);
    }
  }
  AppContext& build(const std::function<void(Preferences&)>& prefs = {}) {
    Settings settings = Settings::open_in(settings_folder_.empty() ? folder_ : settings_folder_);
    if (prefs) prefs(settings.data.preferences);
    state_ = AppState::create(app_, Skin::with_providers(gdk_display_get_default()),
                              detect_theme(gdk_display_get_default()), LoadedSettings{std::move(settings)});
    return AppContext::of(state_->context());
  }
  std::string path_of(TwBrowserWindow* window) {
    return "/io/orvalend/Development/window/" +
           std::to_string(gtk_application_window_get_id(GTK_APPLICATION_WINDOW(window)));
  }
  // A call from the other connection, answered by this process's main loop.
  GVariant* call(TwBrowserWindow* window, const char* method, GVariant* args, const char* reply_type) {
    GVariant* reply = nullptr;
    bool done = false;
    struct Wait {
      GVariant** reply;
      bool* done;
    } wait{&reply, &done};
    g_dbus_connection_call(
        peer_, g_dbus_connection_get_unique_name(g_application_get_dbus_connection(G_APPLICATION(app_))),
        path_of(window).c_str(), "org.gtk.Actions", method, args,
        reply_type ? G_VARIANT_TYPE(reply_type) : nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* w = static_cast<Wait*>(data);
          GError* error = nullptr;
          *w->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
          if (error != nullptr) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
          }
          *w->done = true;
        },
        &wait);
    EXPECT_TRUE(wait_until([&] { return done; }, 10000));
    return reply;
  }
  std::map<std::string, Described> describe_all(TwBrowserWindow* window) {
    std::map<std::string, Described> out;
    GVariant* reply = call(window, "DescribeAll", nullptr, "(a{s(bgav)})");
    if (reply == nullptr) return out;
    GVariantIter* iter = nullptr;
    g_variant_get(reply, "(a{s(bgav)})", &iter);
    const char* name = nullptr;
    gboolean enabled = FALSE;
    const char* signature = nullptr;
    GVariantIter* states = nullptr;
    while (g_variant_iter_next(iter, "{&s(b&gav)}", &name, &enabled, &signature, &states)) {
      Described d{enabled != FALSE, signature, ""};
      if (GVariant* state = g_variant_iter_next_value(states)) {
        GVariant* inner = g_variant_get_variant(state);
        gchar* printed = g_variant_print(inner, FALSE);
        d.state = printed;
        g_free(printed);
        g_variant_unref(inner);
        g_variant_unref(state);
      }
      g_variant_iter_free(states);
      out[name] = d;
    }
    g_variant_iter_free(iter);
    g_variant_unref(reply);
    return out;
  }
  // A context over the private settings folder, its first window and that window's parts.
  struct OpenedWindow {
    AppContext& context;
    TwBrowserWindow* window;
    BrowserWindow& browser;
  };
  OpenedWindow open_browser() {
    AppContext& context = build();
    TwBrowserWindow* window = context.new_window(app_, std::nullopt);
    return {context, window, BrowserWindow::of(window)};
  }
  // A context over the private settings folder and its first window.
  TwBrowserWindow* open_window(const std::function<void(Preferences&)>& prefs = {}) {
    TwBrowserWindow* window = build(prefs).new_window(app_, std::nullopt);
    EXPECT_NE(window, nullptr);
    return window;
  }
  // Activate as another program sends it; the handler's own main-loop work settles after.
  void activate(TwBrowserWindow* window, const char* name, GVariant* parameter = nullptr) {
    GVariantBuilder params;
    g_variant_builder_init(&params, G_VARIANT_TYPE("av"));
    if (parameter != nullptr) g_variant_builder_add(&params, "v", parameter);
    GVariant* reply = call(window, "Activate", g_variant_new("(sava{sv})", name, &params, nullptr), nullptr);
    if (reply != nullptr) g_variant_unref(reply);
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  }
  void activate_text(TwBrowserWindow* window, const char* name, const std::string& text) {
    activate(window, name, g_variant_new_string(text.c_str()));
  }
  // The shown dialog window of the program, if any.
  static TwDialog* shown_dialog() {
    TwDialog* found = nullptr;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
      auto* w = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
      if (TW_IS_DIALOG(w) && gtk_widget_get_visible(w)) found = TW_DIALOG(w);
      g_object_unref(w);
    }
    return found;
  }
  // Presses the dialog's button with the label with the pointer; fails when a person could not.
  static void answer(TwDialog* dialog, const char* label) {
    if (dialog == nullptr) {
      ADD_FAILURE() << "no dialog to answer " << label;
      return;
    }
    for (GtkButton* button : Dialog::of(dialog).buttons())
      if (std::string(gtk_button_get_label(button) ? gtk_button_get_label(button) : "") == label) {
        tw::testing::press(GTK_WIDGET(button));
        return;
      }
    ADD_FAILURE() << "no button " << label;
  }

  std::filesystem::path folder_;
  std::filesystem::path settings_folder_;  // the store's folder when not folder_
  static inline GtkApplication* app_ = nullptr;
  static inline GDBusConnection* peer_ = nullptr;
  std::unique_ptr<AppState> state_;
};


}  // namespace tw
