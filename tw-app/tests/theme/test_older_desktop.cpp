// A desktop whose interface schema predates the accent colour key: a test copy of the schema
// without that key is compiled for this process.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "tw-app/theme/accent.hpp"
#include "tw-app/theme/system.hpp"

namespace {

// A file that cannot be opened gives an empty string, which compile_older_schemas takes as
// failure.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool compile_older_schemas(const std::string& dir) {
    const std::string system = "/usr/share/glib-2.0/schemas/";
    std::string interface = read_file(system + "org.gnome.desktop.interface.gschema.xml");
    const std::string enums = read_file(system + "org.gnome.desktop.enums.xml");
    if (interface.empty() || enums.empty()) return false;
    // The class [\s\S] also matches line breaks, which a dot would not, and the lazy *? stops at
    // the first closing tag, so the keys after this one stay in the schema.
    interface = std::regex_replace(interface,
                                   std::regex(R"(<key name="accent-color"[\s\S]*?</key>)"), "");
    g_mkdir_with_parents(dir.c_str(), 0700);
    // Both streams are temporaries that close at the end of their statement, so the files are
    // complete before the compiler reads them.
    std::ofstream(dir + "/org.gnome.desktop.interface.gschema.xml") << interface;
    std::ofstream(dir + "/org.gnome.desktop.enums.xml") << enums;
    const std::string command = "glib-compile-schemas " + dir;
    int status = 0;
    // The spawn call only tells whether the command could be run; its exit status has to be
    // checked separately.
    return g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr) &&
           g_spawn_check_wait_status(status, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = std::string(g_get_tmp_dir()) + "/older-schemas";
    if (!compile_older_schemas(dir)) {
        fprintf(stderr, "could not compile the test schemas\n");
        return 1;
    }
    // GLib builds its default schema source once per process, so the folder must be named before
    // anything uses GSettings. Its schemas take precedence over installed ones with the same id.
    g_setenv("GSETTINGS_SCHEMA_DIR", dir.c_str(), TRUE);
    g_setenv("GSETTINGS_BACKEND", "keyfile", TRUE);
    g_unsetenv("FLATPAK_ID");
    ::testing::InitGoogleTest(&argc, argv);
    gtk_init();
    return RUN_ALL_TESTS();
}

namespace tw {
namespace {

TEST(OlderDesktop, OnlyTheThemeNameCarriesTheAccent) {
    auto interface = adopt(g_settings_new("org.gnome.desktop.interface"));
    ASSERT_FALSE(settings_have_key(interface.get(), "accent-color"));
    ASSERT_TRUE(settings_have_key(interface.get(), "gtk-theme"));
    auto skin = Skin::with_providers(gdk_display_get_default());
    auto accent = AccentSetting::watch(skin.get());
    ASSERT_TRUE(accent->uses_interface_settings());
    EXPECT_EQ(accent->accent_colour_setting(), Accent::Windows);
    g_settings_set_string(interface.get(), "gtk-theme", "ZorinGreen-Dark");
    EXPECT_EQ(accent->accent_colour_setting(), Accent::Green);
    // The setting reads Green at once, but the skin follows through a change notification, which
    // needs the main loop. The wait ends after two seconds at the latest.
    const gint64 end = g_get_monotonic_time() + 2'000'000;
    while (Skin::of(skin.get()).accent() != Accent::Green && g_get_monotonic_time() < end) {
        g_main_context_iteration(nullptr, FALSE);
    }
    EXPECT_EQ(Skin::of(skin.get()).accent(), Accent::Green);
    // The colour scheme watcher still works with the keys the schema has.
    auto scheme = SystemScheme::watch(ThemeDetection{gdk_display_get_default(), false, false},
                                      skin.get());
    EXPECT_TRUE(scheme->prefers_dark());  // "default" scheme, a dark theme name
}

}  // namespace
}  // namespace tw
