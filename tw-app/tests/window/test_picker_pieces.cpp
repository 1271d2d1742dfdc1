// The picker's "File type" rows and its attachment to the caller's window.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/picker/picker_pieces.hpp"

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/wayland/gdkwayland.h>
#endif

namespace tw {
namespace {

// The label of the drop-down's button (the pop-up's rows sit under its popover).
GtkLabel* button_label(GtkWidget* widget, const std::string& text) {
  if (GTK_IS_POPOVER(widget)) return nullptr;
  if (GTK_IS_LABEL(widget) && gtk_label_get_text(GTK_LABEL(widget)) == text) return GTK_LABEL(widget);
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GtkLabel* found = button_label(c, text)) return found;
  return nullptr;
}

TEST(PickerPieces, FileTypeButtonShortensLongNamesAndShowsThemWhole) {
  const std::string longer = "Portable Network Graphics images (*.png)";
  const char* names[] = {longer.c_str(), "Text", nullptr};
  GtkWidget* window = gtk_window_new();
  GtkWidget* drop = gtk_drop_down_new(G_LIST_MODEL(gtk_string_list_new(names)), nullptr);
  gtk_drop_down_set_factory(GTK_DROP_DOWN(drop), file_type_row_factory(true));
  gtk_drop_down_set_list_factory(GTK_DROP_DOWN(drop), file_type_row_factory(false));
  gtk_window_set_child(GTK_WINDOW(window), drop);
  gtk_window_present(GTK_WINDOW(window));
  GtkLabel* shown = nullptr;
  ASSERT_TRUE(testing::wait_for([&] {
    shown = button_label(drop, longer);
    return shown != nullptr;
  }, 3000));
  EXPECT_EQ(gtk_label_get_ellipsize(shown), PANGO_ELLIPSIZE_END);
  EXPECT_EQ(gtk_label_get_max_width_chars(shown), 24);
  EXPECT_STREQ(gtk_widget_get_tooltip_text(GTK_WIDGET(shown)), longer.c_str());
  gtk_window_destroy(GTK_WINDOW(window));
}

// A picker the compositor cannot attach stays a free-standing window as it was: silently on
// X11, with a warning on a Wayland compositor without xdg-foreign.
TEST(PickerPieces, APickerTheCompositorCannotAttachStaysFreeStanding) {
  bool wayland = false;
#ifdef GDK_WINDOWING_WAYLAND
  GdkDisplay* display = gdk_display_get_default();
  wayland = GDK_IS_WAYLAND_DISPLAY(display);
  if (wayland && gdk_wayland_display_query_registry(display, "zxdg_importer_v2"))
    GTEST_SKIP() << "the compositor offers xdg-foreign";
#endif
  std::vector<std::string> warnings;
  const guint handler = g_log_set_handler(
      "tidewell", G_LOG_LEVEL_WARNING,
      +[](const gchar*, GLogLevelFlags, const gchar* message, gpointer data) {
        static_cast<std::vector<std::string>*>(data)->push_back(message);
      },
      &warnings);
  GtkWidget* window = gtk_window_new();
  auto attached = std::make_shared<bool>(false);
  attach_picker_on_realize(GTK_WINDOW(window), "wayland-handle", true, attached);
  gtk_widget_realize(window);
  gtk_widget_unrealize(window);
  gtk_widget_realize(window);  // the handler ran once and is gone
  g_log_remove_handler("tidewell", handler);
  EXPECT_FALSE(*attached);
  EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(window)));
  const std::vector<std::string> expected =
      wayland ? std::vector<std::string>{"The compositor cannot attach the dialog to its caller's window (no xdg-foreign)"}
              : std::vector<std::string>{};
  EXPECT_EQ(warnings, expected);
  gtk_window_destroy(GTK_WINDOW(window));
}

// How sway holds the window of the title: true when floating, false when tiled, none while it
// has no such window. sway floats every window that has a parent, and tiles the others.
std::optional<bool> sway_floats(const std::string& title) {
  gchar* out = nullptr;
  int status = -1;
  const char* argv[] = {"swaymsg", "--raw", "--type", "get_tree", nullptr};
  if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr,
                    &status, nullptr))
    return std::nullopt;
  const nlohmann::json tree = nlohmann::json::parse(out != nullptr ? out : "", nullptr, false);
  g_free(out);
  std::optional<bool> found;
  const std::function<void(const nlohmann::json&, bool)> walk = [&](const nlohmann::json& node, bool floating) {
    if (!node.is_object()) return;
    if (node.value("name", "") == title && node.value("type", "") != "workspace") found = floating;
    for (const char* list : {"nodes", "floating_nodes"})
      if (node.contains(list) && node[list].is_array())
        for (const nlohmann::json& child : node[list]) walk(child, floating || std::string(list) == "floating_nodes");
  };
  walk(tree, false);
  return found;
}

// On Wayland the picker is attached to the window its caller exported (xdg-foreign), and is
// made modal or not as asked. Its own test entry runs it under sway, which offers xdg-foreign:
// there a display without it fails the case, and sway itself shows the picker as the caller's
// child (floating over it) while the caller stays tiled.
TEST(PickerPieces, APickerAttachesToTheWindowItsWaylandCallerExported) {
  const bool under_sway = g_strcmp0(g_getenv("TW_TEST_DISPLAY"), "sway") == 0;
#ifdef GDK_WINDOWING_WAYLAND
  GdkDisplay* display = gdk_display_get_default();
  const bool foreign = GDK_IS_WAYLAND_DISPLAY(display) &&
                       gdk_wayland_display_query_registry(display, "zxdg_exporter_v2") &&
                       gdk_wayland_display_query_registry(display, "zxdg_importer_v2");
  if (!foreign) {
    const char* why = "needs a Wayland compositor with xdg-foreign (zxdg_exporter_v2), so that a caller can export its window";
    if (under_sway) FAIL() << why << ": sway offers none";
    GTEST_SKIP() << why;
  }
  for (bool modal : {true, false}) {
    const std::string caller_title = std::string("tw-caller-") + (modal ? "modal" : "modeless");
    const std::string picker_title = std::string("tw-picker-") + (modal ? "modal" : "modeless");
    GtkWidget* caller = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(caller), caller_title.c_str());
    ASSERT_TRUE(testing::present_and_wait(caller));
    // GTK counts a window mapped before the compositor does; a caller exports a window it shows.
    if (under_sway) {
      ASSERT_TRUE(testing::wait_for([&] { return sway_floats(caller_title) == false; }, 5000));
    }
    std::string handle;
    ASSERT_TRUE(gdk_wayland_toplevel_export_handle(
        GDK_WAYLAND_TOPLEVEL(gtk_native_get_surface(GTK_NATIVE(caller))),
        +[](GdkToplevel*, const char* exported, gpointer data) { *static_cast<std::string*>(data) = exported; },
        &handle, nullptr));
    ASSERT_TRUE(testing::wait_for([&] { return !handle.empty(); }, 5000));
    GtkWidget* picker = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(picker), picker_title.c_str());
    auto attached = std::make_shared<bool>(false);
    attach_picker_on_realize(GTK_WINDOW(picker), handle, modal, attached);
    ASSERT_TRUE(testing::present_and_wait(picker));
    EXPECT_TRUE(*attached) << "modal " << modal;
    EXPECT_EQ(gtk_window_get_modal(GTK_WINDOW(picker)), modal);
    if (under_sway) {
      std::optional<bool> picker_floats, caller_floats;
      EXPECT_TRUE(testing::wait_for([&] {
        picker_floats = sway_floats(picker_title);
        caller_floats = sway_floats(caller_title);
        return picker_floats == true && caller_floats == false;
      }, 5000)) << "sway holds the picker " << (picker_floats ? (*picker_floats ? "floating" : "tiled") : "nowhere")
                << " and its caller " << (caller_floats ? (*caller_floats ? "floating" : "tiled") : "nowhere")
                << "; modal " << modal;
    }
    gtk_window_destroy(GTK_WINDOW(picker));
    gtk_window_destroy(GTK_WINDOW(caller));
  }
#else
  if (under_sway) FAIL() << "built without GDK's Wayland back end";
  GTEST_SKIP() << "built without GDK's Wayland back end";
#endif
}

// Where the desktop attaches modal dialogs to their parent (mutter's attach-modal-dialogs), a
// picker stays modeless unless the person asked for modal pickers on GNOME.
TEST(PickerPieces, APickerIsModalUnlessTheDesktopAttachesModalDialogs) {
  GSettingsSchema* schema = g_settings_schema_source_lookup(g_settings_schema_source_get_default(),
                                                            "org.gnome.mutter", TRUE);
  if (schema == nullptr) GTEST_SKIP() << "needs mutter's settings schema (mutter-common)";
  g_settings_schema_unref(schema);
  GSettings* mutter = g_settings_new("org.gnome.mutter");
  const struct {
    bool modal_on_gnome;
    bool attached;
    bool modal;
  } cases[] = {{false, true, false}, {false, false, true}, {true, true, true}, {true, false, true}};
  for (const auto& c : cases) {
    ASSERT_TRUE(g_settings_set_boolean(mutter, "attach-modal-dialogs", c.attached));
    EXPECT_EQ(picker_modal(c.modal_on_gnome), c.modal)
        << "asked modal " << c.modal_on_gnome << ", attached " << c.attached;
  }
  g_settings_reset(mutter, "attach-modal-dialogs");
  g_object_unref(mutter);
}

}  // namespace
}  // namespace tw
