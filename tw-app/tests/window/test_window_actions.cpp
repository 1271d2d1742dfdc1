// The window's actions as other programs see them: org.gtk.Actions on the session bus at the
// window's object path, asked from a connection of its own.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/application/state.hpp"
#include "tw-app/snapshot/render_png.hpp"
#include "tw-app/theme/skin.hpp"
#include "tw-app/theme/system.hpp"
#include "tw-app/window/actions/window_action.hpp"
#include "tw-app/window/browser_window.hpp"

namespace tw {
namespace {

struct Described {
  bool enabled = false;
  std::string signature;
  std::string state;  // printed, "" for none
};

class WindowActions : public ::testing::Test {
 protected:
  // One application on the bus for the whole suite: its object path can be exported once.
  static void SetUpTestSuite() {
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
  static void TearDownTestSuite() {
    g_clear_object(&peer_);
    g_clear_object(&app_);
  }
  void SetUp() override {
    gchar* dir = g_dir_make_tmp("tw-actions-XXXXXX", nullptr);
    folder_ = dir;
    g_free(dir);
  }
  void TearDown() override {
    for (GList* l = gtk_application_get_windows(app_); l != nullptr; l = gtk_application_get_windows(app_))
      gtk_window_destroy(GTK_WINDOW(l->data));
    state_.reset();
    std::filesystem::remove_all(folder_);
  }
  AppContext& build(const std::function<void(Preferences&)>& prefs = {}) {
    Settings settings = Settings::open_in(folder_);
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
  std::filesystem::path folder_;
  static inline GtkApplication* app_ = nullptr;
  static inline GDBusConnection* peer_ = nullptr;
  std::unique_ptr<AppState> state_;
};

TEST_F(WindowActions, TheBusListsEveryActionWithItsSignatureStateAndEnabledState) {
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  ASSERT_NE(window, nullptr);
  const auto actions = describe_all(window);
  EXPECT_EQ(actions.size(), kWindowActionCount);
  for (const auto& row : window_action_rows()) EXPECT_TRUE(actions.contains(row.id)) << row.id;

  struct Case {
    const char* id;
    const char* signature;
    const char* state;
    bool enabled;
  };
  const Case cases[] = {
      {"new-tab", "", "", true},
      {"select-tab", "t", "", true},
      {"show-tab-number", "u", "", true},
      {"go-history", "i", "", true},
      {"crumb-subfolders", "(ss)", "", true},
      {"move-tab-into-window", "(tu)", "", true},
      {"browse-snapshot", "(sss)", "", true},
      {"open-tab", "s", "", true},
      {"view", "s", "'details'", true},
      {"sort", "s", "'name'", true},
      {"theme", "s", "'system'", true},
      {"sidebar-icon-size", "s", "'0'", true},
      {"hidden", "", "false", true},
      {"sidebar", "", "true", true},
      {"folders-first", "", "true", true},
      {"split-view", "", "false", true},
      {"text-larger", "", "", true},
      {"text-reset", "", "", true},
      {"analyse-disk-usage", "s", "", true},
      {"analyze-disk-usage", "", "", true},
      {"open", "", "", false},
      {"share", "", "", false},
      {"open-file-location", "", "", false},
      {"open-file-location-in-tab", "", "", false},
      {"open-file-location-in-window", "", "", false},
      {"set-as-background", "", "", false},
      {"reopen-closed-tab", "", "", false},
      {"restore-closed-tab", "u", "", true},
      {"type-applications", "s", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(actions.contains(c.id));
    const Described& d = actions.at(c.id);
    EXPECT_EQ(d.signature, c.signature);
    EXPECT_EQ(d.state, c.state);
    EXPECT_EQ(d.enabled, c.enabled);
  }
}

TEST_F(WindowActions, InitialStatesFollowThePreferences) {
  AppContext& context = build([](Preferences& prefs) {
    prefs.view = DefaultView::Grid;
    prefs.show_details_pane = true;
    prefs.preview_pane = true;
    prefs.sidebar_icon_size = 32;
    prefs.hide_sidebar = true;
    prefs.show_hidden = true;
    prefs.folder_tree.shown = true;
  });
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  const auto actions = describe_all(window);
  const std::pair<const char*, const char*> expected[] = {
      {"view", "'large'"},      {"details-pane", "false"}, {"preview-pane", "true"},
      {"sidebar-icon-size", "'32'"}, {"sidebar", "false"}, {"hidden", "true"},
      {"folder-tree", "true"},
  };
  for (const auto& [id, state] : expected) EXPECT_EQ(actions.at(id).state, state) << id;
}

TEST_F(WindowActions, ChangeStateSetsTheStateAndRunsNoHandler) {
  AppContext& context = build();
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  GVariant* reply = call(window, "SetState",
                         g_variant_new("(sva{sv})", "hidden", g_variant_new_boolean(TRUE), nullptr), nullptr);
  if (reply != nullptr) g_variant_unref(reply);
  ASSERT_TRUE(wait_until([&] {
    GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(window), "hidden");
    const bool on = state != nullptr && g_variant_get_boolean(state);
    if (state != nullptr) g_variant_unref(state);
    return on;
  }));
  EXPECT_TRUE(BrowserWindow::of(window).toasts().empty());
}

TEST_F(WindowActions, ActivatingOutsideABrowserWindowDoesNothing) {
  build();
  GtkWidget* label = g_object_ref_sink(gtk_label_new("alone"));
  activate_window_action(WindowAction::NewTab, label);
  g_object_unref(label);
  EXPECT_EQ(window_action_from_name("new-tab"), WindowAction::NewTab);
  EXPECT_EQ(window_action_from_name("no-such-action"), std::nullopt);
  EXPECT_STREQ(window_action_name(WindowAction::TypeApplications), "type-applications");
}

TEST(WindowActionParameters, StringsAlsoComeAsPathsAndSignatures) {
  auto check = [](GVariant* value, std::optional<std::string> expected) {
    g_variant_ref_sink(value);
    EXPECT_EQ(string_parameter(value), expected);
    g_variant_unref(value);
  };
  check(g_variant_new_string("a"), "a");
  check(g_variant_new_object_path("/a"), "/a");
  check(g_variant_new_signature("s"), "s");
  check(g_variant_new_uint32(3), std::nullopt);
  EXPECT_EQ(string_parameter(nullptr), std::nullopt);
}

}  // namespace
}  // namespace tw
