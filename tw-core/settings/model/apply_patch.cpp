// Applying a preferences patch: every allowed-value set, range and list limit is enforced
// here, and a value that breaks its rule is dropped silently.

#include <algorithm>
#include <array>
#include <set>

#include <glib.h>

#include "tw-core/location/address.hpp"
#include "tw-core/settings/model/file_icon_keys.hpp"
#include "tw-core/settings/model/location_glue.hpp"
#include "tw-core/settings/model/places.hpp"
#include "tw-core/settings/model/preferences.hpp"
#include "tw-core/settings/model/text_rules.hpp"

namespace tw {

namespace {

using settings_text::char_count;
using settings_text::has_control_character;

template <std::size_t N> bool one_of(std::uint32_t v, const std::array<std::uint32_t, N>& allowed) {
    return std::find(allowed.begin(), allowed.end(), v) != allowed.end();
}

std::optional<std::uint32_t> in_range(double v, double min, double max) {
    // Written as a negated test so that NaN, for which both comparisons are false, is refused too.
    // The test comes before the rounding: with a maximum of 560, 560.4 is refused and not rounded
    // down to fit. It also keeps the cast within what the integer can hold.
    if (!(v >= min && v <= max)) return std::nullopt;
    return static_cast<std::uint32_t>(round_half_even(v));
}

// One bad entry refuses the whole list. An empty list passes, and so do repeated entries.
bool valid_identifier_list(const TextList& list, std::size_t max_items) {
    if (list.size() > max_items) return false;
    for (const auto& s : list)
        if (s.empty() || s.size() > 32 || !settings_text::is_ascii_alnum(s)) return false;
    return true;
}

// The extension of the last path component, when the name does not begin with its only dot.
std::string_view file_extension(std::string_view path) {
    // Only the last component is searched, so the dot in "/fonts.d/readme" does not count.
    // "/a/b.tar.gz" gives "gz", while "/a/.ttf" and "/a/name." give nothing.
    auto slash = path.rfind('/');
    auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

bool extension_is(std::string_view path, std::initializer_list<std::string_view> allowed) {
    auto ext = file_extension(path);
    // The lengths are compared first because g_ascii_strncasecmp looks at the first a.size() bytes
    // only: without that, "dllx" would pass as "dll". ASCII case is ignored, so "DLL" passes.
    for (auto a : allowed)
        if (ext.size() == a.size() && g_ascii_strncasecmp(ext.data(), a.data(), a.size()) == 0) return true;
    return false;
}

// Checks the text alone, not whether the file exists. The limit is in bytes.
bool absolute_path_ok(std::string_view path) {
    return path.starts_with('/') && path.size() <= 4096 && !has_control_character(path);
}

// Upper case letters and spaces are refused: "tab.close" passes, "Tab.Close" does not.
bool shortcut_action_ok(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    for (unsigned char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':' || c == '_'))
            return false;
    return true;
}

// Each member is judged by itself, so a refused one does not hold back the rest. An absent member
// leaves the preference alone, and so does a refused single value. Lists follow one of two rules:
// some are taken or refused whole, others are filtered and then replace the old list.
void apply_checked(Preferences& p, const PreferencesPatch& patch) {
    if (patch.text_size && one_of(*patch.text_size, std::array<std::uint32_t, 8>{80, 90, 100, 110, 125, 150, 175, 200}))
        p.text_size = *patch.text_size;
    if (patch.network_interval && one_of(*patch.network_interval, std::array<std::uint32_t, 3>{30, 60, 300}))
        p.network_interval = *patch.network_interval;
    if (patch.copy_speed_limit_mib &&
        one_of(*patch.copy_speed_limit_mib, std::array<std::uint32_t, 6>{0, 10, 25, 50, 100, 250}))
        p.copy_speed_limit_mib = *patch.copy_speed_limit_mib;
    if (patch.sidebar_icon_size && one_of(*patch.sidebar_icon_size, std::array<std::uint32_t, 5>{0, 16, 22, 32, 48}))
        p.sidebar_icon_size = *patch.sidebar_icon_size;
    if (patch.sidebar_width)
        if (auto w = in_range(*patch.sidebar_width, 140, 560)) p.sidebar_width = w;
    if (patch.search_box_width)
        if (auto w = in_range(*patch.search_box_width, 173, 1200)) p.search_box_width = w;
    // Two layers of optional: no outer value means leave it, an empty inner one clears the height,
    // and a number is checked. 700 is out of range and keeps the old height, it does not clear it.
    // The pane width below works the same way.
    if (patch.details_preview_height) {
        if (!patch.details_preview_height->has_value())
            p.details_preview_height.reset();
        else if (auto h = in_range(**patch.details_preview_height, 96, 640))
            p.details_preview_height = h;
    }
    if (patch.details_pane_width) {
        if (!patch.details_pane_width->has_value())
            p.details_pane_width.reset();
        else if (auto w = in_range(**patch.details_pane_width, 180, 1600))
            p.details_pane_width = w;
    }
    if (patch.column_widths) p.column_widths = ColumnWidths::from_entries(*patch.column_widths);
    if (patch.window_size) {
        const auto& s = *patch.window_size;
        if (s.width >= WindowSize::kMinWidth && s.width <= WindowSize::kMax && s.height >= WindowSize::kMinHeight &&
            s.height <= WindowSize::kMax)
            p.window_size = s;
    }
    if (patch.dialog_size) {
        const auto& s = *patch.dialog_size;
        // Unlike the window size above, which is stored whole, only width and height are taken
        // from the patch; the last member is stored as false.
        if (s.width >= WindowSize::kMinWidth && s.width <= WindowSize::kMax && s.height >= WindowSize::kMinHeight &&
            s.height <= WindowSize::kMax)
            p.dialog_size = WindowSize{s.width, s.height, false};
    }
    if (patch.enabled_service_actions) {
        const auto& list = *patch.enabled_service_actions;
        // Taken whole or not at all: one entry that is too long or has a control character keeps
        // the old list. Empty strings pass here, but not in the hidden places below.
        bool ok = list.size() <= 256 && std::ranges::all_of(list, [](const std::string& s) {
                      return s.size() <= 4096 && !has_control_character(s);
                  });
        if (ok) p.enabled_service_actions = list;
    }
    if (patch.hidden_sidebar_sections && valid_identifier_list(*patch.hidden_sidebar_sections, 16))
        p.hidden_sidebar_sections = *patch.hidden_sidebar_sections;
    if (patch.home_folded && valid_identifier_list(*patch.home_folded, 16)) p.home_folded = *patch.home_folded;
    if (patch.hidden_sidebar_places) {
        const auto& list = *patch.hidden_sidebar_places;
        bool ok = list.size() <= 64 && std::ranges::all_of(list, [](const std::string& s) {
                      return !s.empty() && s.size() <= 4096 && !has_control_character(s);
                  });
        if (ok) p.hidden_sidebar_places = list;
    }
    if (patch.favorites) {
        TextList kept;
        for (const auto& text : *patch.favorites) {
            // The limit counts what was kept, so refused and repeated entries do not use up the
            // 500.
            if (kept.size() >= 500) break;
            auto address = place_address_of(text);
            // Compared in converted form, so two spellings that give the same address are kept
            // once, at the place of the first.
            if (address && std::ranges::find(kept, *address) == kept.end()) kept.push_back(std::move(*address));
        }
        // Replaces the old list even when no entry survived, which leaves it empty.
        p.favorites = std::move(kept);
    }
    if (patch.gallery_folders) {
        TextList kept;
        for (const auto& text : *patch.gallery_folders) {
            if (kept.size() >= 64) break;
            auto address = place_address_of(text);
            if (address && address->starts_with("file:///") && std::ranges::find(kept, *address) == kept.end())
                kept.push_back(std::move(*address));
        }
        p.gallery_folders = std::move(kept);
    }
    if (patch.icon_files) {
        TextList kept;
        for (const auto& path : *patch.icon_files) {
            if (kept.size() >= 16) break;
            // A bad path is skipped and the others stay. Paths are compared exactly, so two that
            // differ only in case are both kept.
            if (absolute_path_ok(path) && extension_is(path, {"dll", "mun", "exe"}) &&
                std::ranges::find(kept, path) == kept.end())
                kept.push_back(path);
        }
        p.icon_files = std::move(kept);
    }
    if (patch.symbol_font) {
        const auto& text = *patch.symbol_font;
        // Empty text is the request to clear the font; a path that fails the checks keeps the one
        // already set.
        if (text.empty())
            p.symbol_font.reset();
        else if (absolute_path_ok(text) && extension_is(text, {"ttf", "otf"}))
            p.symbol_font = text;
    }
    if (patch.explorer_icons) {
        const auto& text = *patch.explorer_icons;
        if (text.empty())
            p.explorer_icons.reset();
        else if (absolute_path_ok(text))
            p.explorer_icons = text;
    }
    if (patch.startup_folder) {
        const auto& text = *patch.startup_folder;
        if (text.empty()) {
            p.startup_folder.reset();
        } else if (auto address = settings_location::parse_place_address(text, g_get_home_dir())) {
            // The address is stored without its credentials, so a user name and password typed
            // into it do not reach the saved preferences. Text that does not parse keeps the old
            // folder.
            p.startup_folder = strip_uri_credentials(*address);
        }
    }
    if (patch.update_notice_dismissed) {
        const auto& text = *patch.update_notice_dismissed;
        // Digits and dots only: "1.2.0" passes, "v1.2.0" does not. Empty text is refused here and
        // does not clear the value.
        bool ok = !text.empty() && text.size() <= 32 &&
                  std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
        if (ok) p.update_notice_dismissed = text;
    }
    if (patch.file_icons) {
        // The first 64 entries in key order are looked at; a refused one still takes its place.
        TextMap kept;
        std::size_t looked_at = 0;
        for (const auto& [given, icon] : *patch.file_icons) {
            if (looked_at++ >= 64) break;
            const std::string key = stored_file_icon_key(given);
            // Two given keys may come to the same stored key; the first one accepted wins.
            if (is_file_icon_key(key) && is_valid_file_icon_choice(icon) && !kept.contains(key)) kept[key] = icon;
        }
        p.file_icons = std::move(kept);
    }
    if (patch.custom_shortcuts) {
        ShortcutMap kept;
        for (const auto& [action, accels] : *patch.custom_shortcuts) {
            if (kept.size() >= 200) break;
            // The limit of 8 applies before duplicates are removed, so nine copies of one
            // accelerator drop the action.
            if (!shortcut_action_ok(action) || accels.size() > 8) continue;
            // One invalid accelerator drops the whole action. An empty list passes and is kept as
            // an entry with no accelerators.
            if (!std::ranges::all_of(accels, [](const std::string& a) { return is_valid_accelerator_text(a); })) continue;
            TextList unique;
            for (const auto& a : accels)
                if (std::ranges::find(unique, a) == unique.end()) unique.push_back(a);
            kept[action] = std::move(unique);
        }
        p.custom_shortcuts = std::move(kept);
    }
    if (patch.windows_mode_before) {
        if (patch.windows_mode_before->has_value())
            p.windows_mode_before = **patch.windows_mode_before;
        else
            p.windows_mode_before.reset();
    }
    if (patch.downloads_group_by) p.downloads_group_by = *patch.downloads_group_by;
    // Goes one way: a patch can set this to true, but false has no effect.
    if (patch.star_prompt_dismissed && *patch.star_prompt_dismissed) p.star_prompt_dismissed = true;
}

}  // namespace

// Plain members are assigned first, then the checked ones, and last the values that depend on
// either.
void Preferences::apply_patch(const PreferencesPatch& patch) {
    // Copied before anything is assigned, because the comparison at the end needs the columns as
    // they were before this patch.
    const TextList old_details_columns = view_options.details_columns;

// The included list expands this once per field; each expansion assigns the member when the patch
// has a value, with no check.
#define TW_PATCH_PLAIN(field) \
    if (patch.field) field = *patch.field;
#include "tw-core/settings/model/generated/patch_plain.inc"
#undef TW_PATCH_PLAIN

    apply_checked(*this, patch);

    // Set from each patch that names a menu style, so choosing another style than Win10 turns it
    // back to false.
    if (patch.context_menu) classic_menu_chosen = *patch.context_menu == ContextMenuStyle::Win10;
    if (patch.view_options) {
        item_counts_chosen = patch.view_options->count_folder_items;
        remote_previews_off_chosen = !patch.view_options->remote_previews;
    }

    // View defaults follow the global columns.
    if (view_defaults) {
        // Takes the preference's own widths, not the patch's, so it must come after the checked
        // step that converts them.
        if (patch.column_widths) view_defaults->column_widths = column_widths;
        // A patch carries view options as a whole, even when only another option changed.
        // Comparing with the old columns keeps such a patch from overwriting columns that the view
        // defaults hold on their own.
        if (patch.view_options && patch.view_options->details_columns != old_details_columns)
            view_defaults->details_columns = patch.view_options->details_columns;
    }
}

}  // namespace tw
