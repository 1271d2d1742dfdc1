// The desktop appearance watchers against GNOME's settings (keyfile backend) and a stand-in
// desktop portal of our own on the private session bus.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "tw-app/theme/accent.hpp"
#include "tw-app/theme/contrast.hpp"
#include "tw-app/theme/desktop_text.hpp"
#include "tw-app/theme/skin.hpp"
#include "tw-app/theme/system.hpp"

// The environment is changed before gtk_init() and before any GSettings object exists, because
// GLib picks the settings backend once, on first use. With the keyfile backend the tests write to
// a settings file instead of the user's dconf database. FLATPAK_ID is cleared so that each test
// starts unsandboxed unless it sets the variable itself.
int main(int argc, char** argv) {
    g_setenv("GSETTINGS_BACKEND", "keyfile", TRUE);
    g_unsetenv("FLATPAK_ID");
    ::testing::InitGoogleTest(&argc, argv);
    gtk_init();
    return RUN_ALL_TESTS();
}

namespace tw {
namespace {

// Polls the condition between non-blocking turns of the default main context, so the deadline is
// still noticed when no event ever arrives. The condition is tested first: if it already holds,
// nothing is dispatched. Use it only for a state that has yet to come about; to show that
// something does not change, use spin().
bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000) {
    const gint64 end = g_get_monotonic_time() + timeout_ms * 1000;
    while (!done()) {
        if (g_get_monotonic_time() > end) return false;
        g_main_context_iteration(nullptr, FALSE);
    }
    return true;
}

// Runs the main loop for the full time, whatever happens. Tests need this where the expected
// result is "no change", since there is then no condition to wait for.
void spin(int ms) {
    const gint64 end = g_get_monotonic_time() + ms * 1000;
    while (g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
}

constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadOne">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/>
      <arg type="s" name="key"/>
      <arg type="v" name="value"/>
    </signal>
  </interface>
</node>)";

// The desktop portal's Settings, served from a connection of its own on the test's bus.
class StandInPortal {
public:
    // The object is registered before the bus name is requested, so a client that sees the name
    // can already call ReadOne. GDBus dispatches the calls from the default main context, which
    // means that the portal answers only while the test is iterating that context, in wait_until()
    // or spin().
    StandInPortal() {
        GError* error = nullptr;
        char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        // A private connection rather than the shared one from g_bus_get(), so portal and watchers
        // talk over the bus as two separate peers. MESSAGE_BUS_CONNECTION makes GDBus register
        // with the bus daemon, without which the connection could not own a name.
        connection_ = adopt(g_dbus_connection_new_for_address_sync(
            address,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error));
        g_free(address);
        EXPECT_TRUE(connection_) << (error ? error->message : "");
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        // The lambdas capture nothing, so they convert to the plain function pointers GDBus
        // expects; the instance travels through the user data argument instead.
        static const GDBusInterfaceVTable vtable = {
            +[](GDBusConnection*, const char*, const char*, const char*, const char*,
                GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
                static_cast<StandInPortal*>(data)->read_one(parameters, invocation);
            },
            nullptr, nullptr, {}};
        object_ = g_dbus_connection_register_object(connection_.get(), kPortalPath,
                                                    info->interfaces[0], &vtable, this, nullptr,
                                                    &error);
        // The registration holds its own reference to the interface description, so the parsed
        // node can go now.
        g_dbus_node_info_unref(info);
        bool owned = false;
        owner_ = g_bus_own_name_on_connection(
            connection_.get(), kPortalBusName, G_BUS_NAME_OWNER_FLAGS_NONE,
            +[](GDBusConnection*, const char*, gpointer d) { *static_cast<bool*>(d) = true; },
            nullptr, &owned, nullptr);
        // Name ownership is granted asynchronously. Waiting here lets a test start its watcher
        // right after constructing the portal and find the name on the bus.
        wait_until([&] { return owned; });
    }
    // The name and the object are given up while connection_ is still alive, as members are
    // destroyed only after this body. The short spin lets outstanding work run before the next
    // test claims the same name.
    ~StandInPortal() {
        g_bus_unown_name(owner_);
        g_dbus_connection_unregister_object(connection_.get(), object_);
        spin(20);
    }

    // Takes over a floating value, so callers can pass a fresh g_variant_new_*() result without
    // releasing it. Setting a key again drops the reference to the earlier value. No signal is
    // sent: watchers see the value only when they read it.
    void set(const std::string& ns, const std::string& key, GVariant* value) {
        GVariant*& slot = values_[ns + "/" + key];
        if (slot != nullptr) g_variant_unref(slot);
        slot = g_variant_ref_sink(value);
    }
    // Delays successful answers only; a read of an unknown key fails at once. The delay is looked
    // up when a read arrives, so set it before starting the watcher.
    void set_delay(int ms) { delay_ms_ = ms; }
    // Broadcasts a change without storing it: a later ReadOne still returns what set() recorded.
    // The flush pushes the signal out to the bus, but a watcher handles it only once the main loop
    // runs again. A floating value is consumed by the message.
    void emit(const std::string& ns, const std::string& key, GVariant* value) {
        g_dbus_connection_emit_signal(connection_.get(), nullptr, kPortalPath, kPortalSettings,
                                      "SettingChanged",
                                      g_variant_new("(ssv)", ns.c_str(), key.c_str(), value),
                                      nullptr);
        g_dbus_connection_flush_sync(connection_.get(), nullptr, nullptr);
    }
    // Counts reads on arrival, including those that fail or are still waiting for a delayed
    // answer. A test can therefore tell that a request is pending before its reply goes out.
    int reads() const { return reads_; }

private:
    // Each path answers the invocation exactly once, which also gives up the invocation.
    void read_one(GVariant* parameters, GDBusMethodInvocation* invocation) {
        ++reads_;
        const char* ns = nullptr;
        const char* key = nullptr;
        // "&s" borrows the strings from the parameters, so they are not freed here.
        g_variant_get(parameters, "(&s&s)", &ns, &key);
        auto it = values_.find(std::string(ns) + "/" + key);
        if (it == values_.end()) {
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.portal.Error.NotFound", "Requested setting not found");
            return;
        }
        // The reply wraps the value as it is now. If set() replaces the entry during a delay, the
        // delayed answer still carries the old value.
        GVariant* reply = g_variant_new("(v)", it->second);
        if (delay_ms_ <= 0) {
            g_dbus_method_invocation_return_value(invocation, reply);
            return;
        }
        struct Later {
            GDBusMethodInvocation* invocation;
            GVariant* reply;
        };
        // The reply starts out floating and has to outlive this call, so it is sunk into a
        // reference owned by Later. The timeout fires once, sends the reply, then releases that
        // reference and the struct.
        auto* later = new Later{invocation, g_variant_ref_sink(reply)};
        g_timeout_add_once(
            delay_ms_,
            +[](gpointer p) {
                auto* l = static_cast<Later*>(p);
                g_dbus_method_invocation_return_value(l->invocation, l->reply);
                g_variant_unref(l->reply);
                delete l;
            },
            later);
    }

    Ref<GDBusConnection> connection_;
    guint object_ = 0;
    guint owner_ = 0;
    int delay_ms_ = 0;
    int reads_ = 0;
    // Keyed by "namespace/key"; each entry holds one reference of its own.
    std::map<std::string, GVariant*> values_;
};

// Gives each test the GNOME settings at their schema defaults and a new skin. Tests that need the
// sandboxed path set FLATPAK_ID themselves, before they start a watcher.
class Watchers : public ::testing::Test {
protected:
    void SetUp() override {
        interface_ = adopt(g_settings_new("org.gnome.desktop.interface"));
        a11y_ = adopt(g_settings_new("org.gnome.desktop.a11y.interface"));
        // The keyfile backend keeps its values on disk, so whatever an earlier test or run wrote
        // would otherwise still apply. The resets come before the skin is created and are synced
        // out first.
        g_settings_reset(interface_.get(), "color-scheme");
        g_settings_reset(interface_.get(), "gtk-theme");
        g_settings_reset(interface_.get(), "accent-color");
        g_settings_reset(a11y_.get(), "high-contrast");
        g_settings_sync();
        skin_ = Skin::with_providers(gdk_display_get_default());
    }
    // Done here rather than at the end of a test body, because a failed ASSERT leaves the body
    // early and the variable would then sandbox the tests that follow.
    void TearDown() override { g_unsetenv("FLATPAK_ID"); }
    Skin& skin() { return Skin::of(skin_.get()); }

    Ref<GSettings> interface_, a11y_;
    Ref<TwSkin> skin_;
};

TEST(SchemeDecision, OrderOfPrecedence) {
    auto interface = adopt(g_settings_new("org.gnome.desktop.interface"));
    // Each row is one combination of sources. With "default" as the scheme the portal decides if
    // it has an answer: portal false gives light even with gtk and fallback both true. Without a
    // portal answer, either gtk being true or a dark theme name is enough: "Adwaita-dark" with gtk
    // false is dark. The fallback counts when none of these says dark.
    struct Case {
        const char* color_scheme;  // GNOME's value, or null for no GNOME settings
        const char* gtk_theme;
        std::optional<bool> portal;
        std::optional<bool> gtk;
        bool fallback;
        bool dark;
    } cases[] = {
        {"prefer-light", "Adwaita-dark", true, true, true, false},  // the explicit scheme wins
        {"prefer-dark", "Adwaita", false, false, false, true},
        {"default", "Adwaita", true, std::nullopt, false, true},
        {"default", "Adwaita", false, true, true, false},  // the portal answers
        {"default", "Adwaita", std::nullopt, true, false, true},
        {"default", "Adwaita-dark", std::nullopt, false, false, true},
        {"default", "Adwaita", std::nullopt, std::nullopt, true, true},
        {"default", "Adwaita", std::nullopt, std::nullopt, false, false},
        {nullptr, nullptr, std::nullopt, std::nullopt, false, false},
        {nullptr, nullptr, true, std::nullopt, false, true},
    };
    for (const Case& c : cases) {
        SchemeState state;
        // A null scheme leaves gnome_settings unset, which stands for a desktop without GNOME's
        // settings.
        if (c.color_scheme != nullptr) {
            g_settings_set_string(interface.get(), "color-scheme", c.color_scheme);
            g_settings_set_string(interface.get(), "gtk-theme", c.gtk_theme);
            state.gnome_settings = interface;
        }
        state.portal_appearance = c.portal;
        state.gtk_theme = c.gtk;
        state.gtk_fallback = c.fallback;
        EXPECT_EQ(system_prefers_dark(state), c.dark)
            << (c.color_scheme ? c.color_scheme : "none") << " " << (c.gtk_theme ? c.gtk_theme : "");
    }
    // This test does not use the Watchers fixture, so it has to clear its own values from the
    // shared settings.
    g_settings_reset(interface.get(), "color-scheme");
    g_settings_reset(interface.get(), "gtk-theme");
}

TEST(SchemeDecision, ThemeNamesAndPortalValues) {
    EXPECT_TRUE(theme_name_is_dark("Adwaita-dark"));
    EXPECT_TRUE(theme_name_is_dark("HIGHCONTRASTINVERSE"));
    EXPECT_TRUE(theme_name_is_dark("HighContrastInverse"));
    EXPECT_FALSE(theme_name_is_dark("HighContrast"));
    EXPECT_FALSE(theme_name_is_dark(""));

    SchemeState state;
    // One state is carried through all four values, so the order matters: 7 comes after 2 has
    // stored false, and must clear that answer rather than leave it standing.
    for (guint32 v : {0u, 1u, 2u, 7u}) {
        GVariant* value = g_variant_ref_sink(g_variant_new_uint32(v));
        auto update = parse_scheme_update("org.freedesktop.appearance", "color-scheme", value);
        g_variant_unref(value);
        ASSERT_TRUE(update);
        apply_scheme_update(state, *update);
        if (v == 1) {
            EXPECT_EQ(state.portal_appearance, std::optional<bool>(true));
        } else if (v == 2) {
            EXPECT_EQ(state.portal_appearance, std::optional<bool>(false));
        } else {
            EXPECT_FALSE(state.portal_appearance) << v;  // no preference: the fallbacks decide
        }
    }
    // The number 1 would mean dark as a uint32; as an int32 it yields no update at all.
    GVariant* wrong = g_variant_ref_sink(g_variant_new_int32(1));
    EXPECT_FALSE(parse_scheme_update("org.freedesktop.appearance", "color-scheme", wrong));
    g_variant_unref(wrong);
}

TEST_F(Watchers, SchemeFollowsThePortal) {
    g_setenv("FLATPAK_ID", "io.orvalend.Development", TRUE);  // sandboxed: no GNOME settings
    StandInPortal portal;
    portal.set("org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(1));
    auto scheme =
        SystemScheme::watch(ThemeDetection{gdk_display_get_default(), false, false}, skin_.get());
    EXPECT_FALSE(scheme->state().gnome_settings);
    // The test passes the starting value to the skin itself. Later changes, including the answer
    // to the watcher's first portal read, reach the skin through the watcher.
    skin().set_system_dark(scheme->prefers_dark());
    ASSERT_TRUE(wait_until([&] { return skin().dark(); }));
    portal.emit("org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(2));
    ASSERT_TRUE(wait_until([&] { return !skin().dark(); }));
    EXPECT_TRUE(scheme->state().portal_appearance_seen);
}

TEST_F(Watchers, ASignalBeatsTheSlowerInitialRead) {
    g_setenv("FLATPAK_ID", "io.orvalend.Development", TRUE);
    StandInPortal portal;
    portal.set("org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(1));
    // The stored answer, 1 for dark, is held back for 400 ms while the signal with 2 for light is
    // sent at once. The 700 ms spin below outlasts the delay, so the stale reply has arrived by
    // the time the state is checked.
    portal.set_delay(400);
    auto scheme =
        SystemScheme::watch(ThemeDetection{gdk_display_get_default(), false, false}, skin_.get());
    // The signal must go out while the read is pending. Without this wait it could be sent before
    // the read had even reached the portal, and the race would not be tested.
    ASSERT_TRUE(wait_until([&] { return portal.reads() > 0; }));
    portal.emit("org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(2));
    ASSERT_TRUE(wait_until([&] { return scheme->state().portal_appearance_seen; }));
    spin(700);  // the read's answer (dark) arrives and is dropped
    EXPECT_EQ(scheme->state().portal_appearance, std::optional<bool>(false));
    EXPECT_FALSE(skin().dark());
}

TEST_F(Watchers, SchemeFollowsGnomeSettings) {
    auto scheme =
        SystemScheme::watch(ThemeDetection{gdk_display_get_default(), false, false}, skin_.get());
    ASSERT_TRUE(scheme->state().gnome_settings);
    skin().set_system_dark(scheme->prefers_dark());
    EXPECT_FALSE(skin().dark());
    g_settings_set_string(interface_.get(), "color-scheme", "prefer-dark");
    ASSERT_TRUE(wait_until([&] { return skin().dark(); }));
    g_settings_set_string(interface_.get(), "color-scheme", "default");
    g_settings_set_string(interface_.get(), "gtk-theme", "Yaru-dark");
    // The skin is already dark from "prefer-dark", so waiting for dark would succeed at once and
    // prove nothing. The spin lets both writes take effect; after that only the theme name
    // "Yaru-dark" can keep the skin dark.
    spin(50);
    EXPECT_TRUE(skin().dark());
    g_settings_set_string(interface_.get(), "gtk-theme", "Yaru");
    ASSERT_TRUE(wait_until([&] { return !skin().dark(); }));
}

// High contrast is on if at least one source asks for it. The steps switch GNOME and the portal on
// and off in turn, and the skin may only leave high contrast once both are off.
TEST_F(Watchers, HighContrastFromAnySource) {
    StandInPortal portal;
    portal.set("org.freedesktop.appearance", "contrast", g_variant_new_uint32(0));
    g_settings_set_boolean(a11y_.get(), "high-contrast", TRUE);
    auto contrast = ContrastSetting::watch(false, skin_.get());
    EXPECT_TRUE(contrast->wants_high_contrast());  // GNOME on, portal 0
    EXPECT_STREQ(contrast->debug_contrast(), "High");
    skin().set_high_contrast(contrast->wants_high_contrast());
    ASSERT_TRUE(wait_until([&] { return portal.reads() > 0; }));
    // The read has reached the portal, but its answer of 0 may still be on the way. The spin lets
    // it arrive, to show that it does not override GNOME's setting.
    spin(100);
    EXPECT_TRUE(skin().high_contrast());
    portal.emit("org.freedesktop.appearance", "contrast", g_variant_new_uint32(1));
    spin(100);
    EXPECT_TRUE(skin().high_contrast());
    g_settings_set_boolean(a11y_.get(), "high-contrast", FALSE);
    spin(100);
    EXPECT_TRUE(skin().high_contrast());  // the portal still asks for it
    portal.emit("org.freedesktop.appearance", "contrast", g_variant_new_uint32(0));
    ASSERT_TRUE(wait_until([&] { return !skin().high_contrast(); }));
    // A reply of another type is ignored.
    GVariant* wrong = g_variant_ref_sink(g_variant_new_string("1"));
    contrast->apply_portal_value(wrong, true);
    g_variant_unref(wrong);
    EXPECT_FALSE(contrast->wants_high_contrast());
    // A high-contrast theme name at start-up holds for the whole run.
    auto themed =
        ContrastSetting::watch(theme_name_is_high_contrast("HighContrastInverse:dark"), skin_.get());
    // GNOME's setting is off by now and the portal's stored value is 0, so only the theme name
    // passed to watch() can give this result.
    EXPECT_TRUE(themed->wants_high_contrast());
}

TEST(AccentMapping, NamesThemesAndColours) {
    EXPECT_EQ(accent_from_name("teal"), Accent::Teal);
    // Names are matched by exact case, and a name that is not recognised gives Windows: "Teal"
    // ends up there although "teal" is known.
    EXPECT_EQ(accent_from_name("slate"), Accent::Slate);
    EXPECT_EQ(accent_from_name("blue"), Accent::Windows);
    EXPECT_EQ(accent_from_name("Teal"), Accent::Windows);
    const struct {
        const char* theme;
        std::optional<Accent> accent;
    } themes[] = {
        {"ZorinPurple-Dark", Accent::Purple}, {"ZorinBlue-Light", Accent::Windows},
        {"ZorinGrey-Dark", Accent::Slate},    {"ZorinGray", Accent::Slate},
        {"ZorinRed", Accent::Red},            {"zorinred", std::nullopt},
        {"ZorinTeal", std::nullopt},          {"Adwaita", std::nullopt},
    };
    // Here no match gives no accent, unlike accent_from_name(). Case matters ("zorinred" fails),
    // and the Zorin prefix alone is not enough ("ZorinTeal" fails).
    for (const auto& t : themes) EXPECT_EQ(accent_from_theme_name(t.theme), t.accent) << t.theme;
    EXPECT_EQ(accent_from_rgb(0.2078, 0.5176, 0.8941), Accent::Windows);
    EXPECT_EQ(accent_from_rgb(0x21 / 255.0, 0x90 / 255.0, 0xa4 / 255.0), Accent::Teal);
    // A channel outside 0 to 1, or one that is not a number, gives no accent instead of being
    // clamped to the nearest colour.
    EXPECT_EQ(accent_from_rgb(1.2, 0, 0), std::nullopt);
    EXPECT_EQ(accent_from_rgb(-0.1, 0, 0), std::nullopt);
    EXPECT_EQ(accent_from_rgb(std::nan(""), 0, 0), std::nullopt);
    // Half-way between Purple (0x91,0x41,0xac) and Slate (0x6f,0x83,0x96): the earlier wins.
    const double r = (0x91 + 0x6f) / 2.0 / 255, g = (0x41 + 0x83) / 2.0 / 255,
                 b = (0xac + 0x96) / 2.0 / 255;
    // The midpoint is (128, 98, 161), which is 17, 33 and 11 away from both colours in the three
    // channels. With equal distances, only the order in which the accents are compared decides.
    EXPECT_EQ(accent_from_rgb(r, g, b), Accent::Purple);
}

TEST_F(Watchers, AccentFromGnomeSettings) {
    auto accent = AccentSetting::watch(skin_.get());
    ASSERT_TRUE(accent->uses_interface_settings());
    g_settings_set_string(interface_.get(), "accent-color", "blue");
    g_settings_set_string(interface_.get(), "gtk-theme", "ZorinPurple-Dark");
    // "blue" does not count as a choice of its own, so the coloured theme decides. Any other
    // accent, such as orange below, beats the theme. No main loop runs between the writes and this
    // check, so the answer must come straight from the settings.
    EXPECT_EQ(accent->accent_colour_setting(), Accent::Purple);
    g_settings_set_string(interface_.get(), "accent-color", "orange");
    g_settings_set_string(interface_.get(), "gtk-theme", "ZorinBlue-Light");
    EXPECT_EQ(accent->accent_colour_setting(), Accent::Orange);
    ASSERT_TRUE(wait_until([&] { return skin().accent() == Accent::Orange; }));
    // The providers' text has to be rebuilt with the new colour as well; a changed accent value
    // alone would not pass.
    EXPECT_NE(skin().providers().accent_text().find("#b44500"), std::string::npos);
}

TEST_F(Watchers, AccentFromThePortalInASandbox) {
    g_setenv("FLATPAK_ID", "io.orvalend.Development", TRUE);
    StandInPortal portal;
    portal.set("org.freedesktop.appearance", "accent-color",
               g_variant_new("(ddd)", 0x21 / 255.0, 0x90 / 255.0, 0xa4 / 255.0));
    // Served next to the accent colour but with no effect at first, since teal wins. It supplies
    // the red expected further down, once the colour gives no accent.
    portal.set("org.gnome.desktop.interface", "gtk-theme", g_variant_new_string("ZorinRed"));
    auto accent = AccentSetting::watch(skin_.get());
    EXPECT_FALSE(accent->uses_interface_settings());
    ASSERT_TRUE(wait_until([&] { return skin().accent() == Accent::Teal; }));
    // Out of range: no accent from the colour, the theme's accent applies.
    portal.emit("org.freedesktop.appearance", "accent-color", g_variant_new("(ddd)", 1.2, 0.0, 0.0));
    ASSERT_TRUE(wait_until([&] { return skin().accent() == Accent::Red; }));
    // A blue desktop accent never overrides a coloured theme.
    portal.emit("org.freedesktop.appearance", "accent-color",
                g_variant_new("(ddd)", 0.2078, 0.5176, 0.8941));
    spin(100);
    EXPECT_EQ(skin().accent(), Accent::Red);
    // A value of another shape changes nothing; a tuple counts by its first three members.
    const double teal[] = {0x21 / 255.0, 0x90 / 255.0, 0xa4 / 255.0};
    // The rows build on each other: the first four must leave the red from above untouched, and
    // the last one switches to teal, so it has to stay last. The integers 33, 144 and 164 are
    // teal's channels as bytes, yet they are ignored because the members are not reals. Each
    // floating value is consumed by the one emit() it is passed to.
    struct Shape {
        const char* name;
        GVariant* value;
        Accent after;
    } shapes[] = {
        {"text", g_variant_new_string("teal"), Accent::Red},
        {"array of reals",
         g_variant_new_fixed_array(G_VARIANT_TYPE_DOUBLE, teal, 3, sizeof(double)), Accent::Red},
        {"two reals", g_variant_new("(dd)", teal[0], teal[1]), Accent::Red},
        {"integers", g_variant_new("(iii)", 33, 144, 164), Accent::Red},
        {"three reals and more", g_variant_new("(ddds)", teal[0], teal[1], teal[2], "x"), Accent::Teal},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        portal.emit("org.freedesktop.appearance", "accent-color", shape.value);
        // Most rows expect no change, so there is nothing to wait for and a fixed time has to do.
        spin(100);
        EXPECT_EQ(skin().accent(), shape.after);
    }
}

TEST(DesktopTextWatch, ReadsFontAndDpi) {
    GtkSettings* settings = gtk_settings_get_default();
    g_object_set(settings, "gtk-font-name", "Cantarell 11", "gtk-xft-dpi", 147456, nullptr);
    DesktopText text = read_desktop_text(settings);
    EXPECT_EQ(text.font_family, std::optional<std::string>("Cantarell"));
    ASSERT_TRUE(text.font_size_px);
    // A size without a unit is in points: 11 pt at 96 pixels per 72 points is about 14.67 px.
    EXPECT_NEAR(*text.font_size_px, 11 * 96.0 / 72.0, 1e-9);
    // gtk-xft-dpi holds 1024ths of a dot per inch: 147456 / 1024 = 144 dpi, and 144 / 96 = 1.5.
    // The value -1 used next stands for the default and gives a scale of 1.
    EXPECT_DOUBLE_EQ(text.dpi_scale, 1.5);
    g_object_set(settings, "gtk-font-name", "Cantarell 20px", "gtk-xft-dpi", -1, nullptr);
    text = read_desktop_text(settings);
    EXPECT_FALSE(text.font_size_px);  // absolute sizes do not count
    EXPECT_DOUBLE_EQ(text.dpi_scale, 1.0);

    auto skin = Skin::with_providers(gdk_display_get_default());
    Skin::of(skin.get()).apply_preferences({.desktop_font = true});
    g_object_set(settings, "gtk-font-name", "Cantarell 9.75", "gtk-xft-dpi", 96 * 1024, nullptr);
    // The constructor has to deliver the current values itself, as no main loop runs before the
    // checks. The font size is 9.75 * 96 / 72 = 13 px.
    DesktopTextWatch watch(settings, skin.get());
    EXPECT_EQ(Skin::of(skin.get()).desktop_text().font_family,
              std::optional<std::string>("Cantarell"));
    EXPECT_EQ(Skin::of(skin.get()).effective_text_size_step().step(), 2u);  // 13 px: scale 1
    // Property notifications are emitted inside g_object_set(), so the new step is visible at
    // once. The font stays the same; the scale of 144 / 96 = 1.5 alone moves the step from 2 to 5.
    g_object_set(settings, "gtk-xft-dpi", 144 * 1024, nullptr);
    EXPECT_EQ(Skin::of(skin.get()).effective_text_size_step().step(), 5u);
    // The default GtkSettings object is shared by the whole process, so the values set here would
    // otherwise carry over into later tests.
    gtk_settings_reset_property(settings, "gtk-font-name");
    gtk_settings_reset_property(settings, "gtk-xft-dpi");
}

TEST(CursorThemes, FallbackSearch) {
    const std::string root = std::string(g_get_tmp_dir()) + "/cursor-themes";
    // Builds one theme folder. Without cursors only the folder itself is made, and with an empty
    // parent list no index.theme is written. The spaces around "=" in the Inherits line are
    // deliberate input for the parser.
    auto make = [&](const std::string& name, bool cursors, const std::string& inherits) {
        const std::string dir = root + "/" + name;
        g_mkdir_with_parents((dir + (cursors ? "/cursors" : "")).c_str(), 0755);
        if (!inherits.empty()) {
            const std::string text = "[Icon Theme]\nName=" + name + "\nInherits = " + inherits + "\n";
            g_file_set_contents((dir + "/index.theme").c_str(), text.c_str(), -1, nullptr);
        }
    };
    // Broken and Loop name each other, and Loop also names itself, so a search that did not
    // remember visited themes would never end. Only Parent and Fallback have a cursors folder.
    make("Broken", false, "Loop, Parent");
    make("Loop", false, "Broken,Loop");
    make("Parent", true, "");
    make("default", false, "Fallback");
    make("Fallback", true, "");
    const std::vector<std::string> folders{root};
    EXPECT_TRUE(cursor_theme_has_cursors("Parent", folders));
    // This path does lead to Parent's cursors, so the refusal comes from the name itself: a theme
    // name must not step out of the search folders.
    EXPECT_FALSE(cursor_theme_has_cursors("../cursor-themes/Parent", folders));
    EXPECT_FALSE(cursor_theme_has_cursors("..", folders));
    // Loop's own parents add nothing: Broken is the starting theme and Loop is already listed.
    // Each name appears once, and the start is left out.
    EXPECT_EQ(inherited_cursor_themes("Broken", folders),
              (std::vector<std::string>{"Loop", "Parent"}));
    // Loop comes first but has no cursors, so the search moves on to Parent. The folder "/none"
    // does not exist, which keeps the system default folder from cutting the search short.
    EXPECT_EQ(fallback_cursor_theme("Broken", folders, root + "/none"),
              std::optional<std::string>("Parent"));
    // A theme with cursors of its own needs no fallback.
    EXPECT_EQ(fallback_cursor_theme("Parent", folders, root + "/none"), std::nullopt);
    // Missing has no folder and so no parents. The search then goes through the theme named
    // "default", which inherits Fallback.
    EXPECT_EQ(fallback_cursor_theme("Missing", folders, root + "/none"),
              std::optional<std::string>("Fallback"));
    // A system default cursor folder means GTK can always draw cursors.
    EXPECT_EQ(fallback_cursor_theme("Missing", folders, root + "/Parent/cursors"), std::nullopt);
    // A long chain lists at most 32 names.
    for (int i = 0; i < 40; ++i) {
        make("chain" + std::to_string(i), false, "chain" + std::to_string(i + 1));
    }
    // The chain offers 40 names after chain0, from chain1 to chain40, the last of which has no
    // folder. The list has to stop at the limit, not at the end of the chain.
    EXPECT_EQ(inherited_cursor_themes("chain0", folders).size(), 32u);
}

}  // namespace
}  // namespace tw
