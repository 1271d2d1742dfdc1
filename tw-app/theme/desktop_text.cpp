/*
 * Passes the desktop's font and text scale to the skin, finds a usable cursor theme on Wayland and
 * announces icon appearance keys to listeners. The text watcher reports once when built and again
 * on property changes, on the thread that built it. The cursor part collects candidates from
 * index.theme inheritance and takes the first with a cursors folder; a shared flag records that
 * the program set the theme, so a later desktop change can undo it. The listeners and the last key
 * are kept per thread.
 */
#include "tw-app/theme/desktop_text.hpp"

#include <pango/pango.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>

namespace tw {

DesktopText read_desktop_text(GtkSettings* settings) {
    DesktopText text;
    if (settings == nullptr) return text;
    char* font_name = nullptr;
    int xft_dpi = 0;
    g_object_get(settings, "gtk-font-name", &font_name, "gtk-xft-dpi", &xft_dpi, nullptr);
    if (font_name != nullptr) {
        PangoFontDescription* desc = pango_font_description_from_string(font_name);
        if (const char* family = pango_font_description_get_family(desc)) {
            text.font_family = family;
        }
        const int size = pango_font_description_get_size(desc);
        if (!pango_font_description_get_size_is_absolute(desc) && size >= 1) {
            // Pango counts sizes in 1024ths of a point, and 96/72 turns points into pixels: 11
            // points arrive as 11264 and give about 14.67. Absolute sizes are not in points, so
            // they leave the default in place, as does a size of 0.
            text.font_size_px = size / 1024.0 * 96.0 / 72.0;
        }
        pango_font_description_free(desc);
        g_free(font_name);
    }
    // GTK gives the DPI times 1024, and 98304 is 96 x 1024: 147456 (144 DPI) gives 1.5. The value
    // -1 means the default and gives 1.0.
    text.dpi_scale = xft_dpi < 1 ? 1.0 : xft_dpi / 98304.0;
    return text;
}

DesktopTextWatch::DesktopTextWatch(GtkSettings* settings, TwSkin* skin)
    : settings_(share(settings)), thread_(g_thread_self()) {
    // The weak reference must be set up before the first report, which reads it.
    g_weak_ref_init(&skin_, skin);
    report();
    font_ = connect(settings, "notify::gtk-font-name",
                    [this](GObject*, GParamSpec*) { report(); });
    dpi_ = connect(settings, "notify::gtk-xft-dpi", [this](GObject*, GParamSpec*) { report(); });
}

DesktopTextWatch::~DesktopTextWatch() {
    // The handlers capture a bare this, so they are disconnected before the weak reference they
    // use is cleared.
    font_.disconnect();
    dpi_.disconnect();
    g_weak_ref_clear(&skin_);
}

void DesktopTextWatch::report() {
    // g_error ends the process, so a call from another thread stops here instead of touching GTK
    // objects.
    if (g_thread_self() != thread_) g_error("desktop text handlers run on the main thread only");
    auto* skin = static_cast<TwSkin*>(g_weak_ref_get(&skin_));
    if (skin == nullptr) {
        g_debug("Failed to upgrade `skin`");
        return;
    }
    Skin::of(skin).set_desktop_text(read_desktop_text(settings_.get()));
    g_object_unref(skin);
}

std::vector<std::string> cursor_theme_search_folders() {
    std::vector<std::string> folders;
    folders.push_back((std::filesystem::path(g_get_user_data_dir()) / "icons").string());
    folders.push_back((std::filesystem::path(g_get_home_dir()) / ".icons").string());
    for (const char* const* dir = g_get_system_data_dirs(); *dir != nullptr; ++dir) {
        folders.push_back((std::filesystem::path(*dir) / "icons").string());
    }
    return folders;
}

namespace {

// The name becomes one path component below a search folder, so names that are empty, contain a
// slash or refer to the folder itself or its parent are refused.
bool valid_theme_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::string trim(std::string text) {
    // The unsigned char matters: isspace is undefined for negative values, which plain char can
    // give for non-ASCII bytes.
    const auto not_space = [](unsigned char c) { return !std::isspace(c); };
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), not_space));
    text.erase(std::find_if(text.rbegin(), text.rend(), not_space).base(), text.end());
    return text;
}

// The parents named by a theme's index.theme in the first folder that has a readable one.
std::vector<std::string> theme_parents(const std::string& name,
                                       const std::vector<std::string>& folders) {
    if (!valid_theme_name(name)) return {};
    for (const std::string& folder : folders) {
        std::ifstream in(std::filesystem::path(folder) / name / "index.theme");
        if (!in) continue;
        std::string line;
        bool in_section = false;
        while (std::getline(in, line)) {
            const std::string t = trim(line);
            if (t.starts_with('[')) {
                in_section = t == "[Icon Theme]";
                continue;
            }
            if (!in_section) continue;
            const auto eq = t.find('=');
            // The key must match exactly, so a localized form such as Inherits[de] is passed over.
            // The first match decides.
            if (eq == std::string::npos || trim(t.substr(0, eq)) != "Inherits") continue;
            std::vector<std::string> parents;
            std::string value = t.substr(eq + 1);
            std::size_t start = 0;
            // Empty pieces are dropped: "a, ,b" gives a and b. With a trailing comma, start equals
            // the size; substr still accepts that and the loop ends on the empty piece.
            while (start <= value.size()) {
                const auto comma = value.find(',', start);
                std::string piece = trim(value.substr(start, comma == std::string::npos
                                                                 ? std::string::npos
                                                                 : comma - start));
                if (!piece.empty()) parents.push_back(piece);
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
            return parents;
        }
        // The first readable index.theme settles the matter even when it names no parents; later
        // folders are not consulted.
        return {};
    }
    return {};
}

std::vector<std::function<void(int)>>& appearance_listeners() {
    static thread_local std::vector<std::function<void(int)>> listeners;
    return listeners;
}

}  // namespace

bool cursor_theme_has_cursors(const std::string& name, const std::vector<std::string>& folders) {
    if (!valid_theme_name(name)) return false;
    std::error_code ec;
    for (const std::string& folder : folders) {
        // The error-code form returns false for a missing or unreadable folder instead of
        // throwing.
        if (std::filesystem::is_directory(std::filesystem::path(folder) / name / "cursors", ec)) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> inherited_cursor_themes(const std::string& name,
                                                 const std::vector<std::string>& folders) {
    std::vector<std::string> listed;
    std::deque<std::string> queue{name};
    while (!queue.empty() && listed.size() < 32) {
        const std::string current = queue.front();
        queue.pop_front();
        for (const std::string& parent : theme_parents(current, folders)) {
            // Skipping the starting theme and names already listed ends cycles. If A inherits B
            // and C, and B inherits D and A, the result is B, C, D.
            if (parent == name || std::ranges::find(listed, parent) != listed.end()) continue;
            if (listed.size() >= 32) break;
            listed.push_back(parent);
            queue.push_back(parent);
        }
    }
    return listed;
}

std::optional<std::string> fallback_cursor_theme(const std::string& current,
                                                 const std::vector<std::string>& folders,
                                                 const std::string& system_default_cursors) {
    if (cursor_theme_has_cursors(current, folders)) return std::nullopt;
    std::error_code ec;
    // An existing system-wide default cursor folder also means no replacement, before a candidate
    // is looked at.
    if (std::filesystem::is_directory(system_default_cursors, ec)) return std::nullopt;
    // Nearest relatives come first, then "default" with its parents, then Adwaita. Duplicates do
    // no harm, since the first usable name is returned.
    std::vector<std::string> candidates = inherited_cursor_themes(current, folders);
    candidates.push_back("default");
    for (const std::string& t : inherited_cursor_themes("default", folders)) candidates.push_back(t);
    candidates.push_back("Adwaita");
    for (const std::string& candidate : candidates) {
        if (candidate != current && cursor_theme_has_cursors(candidate, folders)) return candidate;
    }
    return std::nullopt;
}

void ensure_loadable_cursor_theme(GtkSettings* settings, const std::shared_ptr<bool>& overridden) {
    char* name = nullptr;
    g_object_get(settings, "gtk-cursor-theme-name", &name, nullptr);
    if (name == nullptr) return;
    const std::string current = name;
    g_free(name);
    const auto fallback = fallback_cursor_theme(current, cursor_theme_search_folders());
    if (!fallback) return;
    g_info("The cursor theme %s has no cursors GTK can load; using %s", current.c_str(),
           fallback->c_str());
    *overridden = true;
    // Setting the property emits notify, which can run this function again through the handler.
    // The new name has cursors, so the nested call finds nothing to replace and stops.
    g_object_set(settings, "gtk-cursor-theme-name", fallback->c_str(), nullptr);
}

void watch_cursor_theme(GdkDisplay* display) {
    // Comparing the type name avoids the need for GDK's Wayland headers.
    if (display == nullptr || g_strcmp0(G_OBJECT_TYPE_NAME(display), "GdkWaylandDisplay") != 0) {
        return;
    }
    GtkSettings* settings = gtk_settings_get_for_display(display);
    if (settings == nullptr) return;
    auto overridden = std::make_shared<bool>(false);
    ensure_loadable_cursor_theme(settings, overridden);
    connect(settings, "notify::gtk-cursor-theme-name",
            [overridden](GtkSettings* s, GParamSpec*) { ensure_loadable_cursor_theme(s, overridden); })
        .release();
    // A value set by the program hides the desktop's own. When the desktop announces a new theme,
    // the reset lets its value through again. The flag is cleared first because the reset can
    // trigger the check above, which may set the flag anew.
    connect(display, "setting-changed", [overridden, settings](GdkDisplay*, const char* setting) {
        if (g_strcmp0(setting, "gtk-cursor-theme-name") == 0 && *overridden) {
            *overridden = false;
            gtk_settings_reset_property(settings, "gtk-cursor-theme-name");
        }
    }).release();
}

void add_icon_appearance_listener(std::function<void(int key)> listener) {
    // Listeners stay registered until the thread ends, so whatever one captures has to live that
    // long.
    appearance_listeners().push_back(std::move(listener));
}

namespace {
thread_local std::optional<int> t_icon_appearance;
}  // namespace

std::optional<int> icon_appearance() { return t_icon_appearance; }

void notify_icon_appearance(int key) {
    // Stored before the loop so that a listener asking icon_appearance() sees the new key.
    // Listeners must not register others from here, because the live list is being walked.
    t_icon_appearance = key;
    for (const auto& listener : appearance_listeners()) listener(key);
}

}  // namespace tw
