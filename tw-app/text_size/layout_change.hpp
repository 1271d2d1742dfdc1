#pragma once
// One change of a window's layout (pane toggles, sizes, text size, layout reset), turned into a
// preferences patch that sets exactly the preferences it names.

#include <cstdint>

#include "tw-app/text_size/text_size.hpp"
#include "tw-core/settings/model/preferences.hpp"

namespace tw {

struct LayoutChange {
    enum class Kind : std::uint8_t {
        Details = 0,
        PreviewPane = 1,
        ShowExtensions = 2,
        Theme = 3,
        TextSize = 4,
        SidebarWidth = 5,
        LayoutReset = 6,
        WindowSize = 7,
        DialogSize = 8,
        ShowFullPath = 9,
        CompactView = 10,
        SelectionMarker = 11,
        DetailsPaneOptions = 12,
        SidebarShown = 13,
        SidebarIconSize = 14,
        FolderTree = 15,
        SearchBoxWidth = 16,
        PreviewHeight = 17,
        DetailsPaneWidth = 18,
    };

    Kind kind = Kind::Details;
    bool flag = false;           // the boolean kinds; for 17 and 18: set (true) or reset
    long number = 0;             // widths, icon size, heights
    unsigned step = 2;           // kind 4
    ThemeMode theme = ThemeMode::System;
    WindowSize size;             // kinds 7 and 8
    DetailsPaneOptions details_pane_options;
    FolderTreeOptions folder_tree;

    static LayoutChange of(Kind kind, bool flag) {
        LayoutChange c;
        c.kind = kind;
        c.flag = flag;
        return c;
    }
    static LayoutChange text_size(unsigned step) {
        LayoutChange c;
        c.kind = Kind::TextSize;
        c.step = step;
        return c;
    }
    static LayoutChange width(Kind kind, long pixels) {
        LayoutChange c;
        c.kind = kind;
        c.number = pixels;
        return c;
    }
    // Kinds 17 and 18: set the size, or reset it to the default.
    static LayoutChange chosen_size(Kind kind, bool set, long pixels) {
        LayoutChange c;
        c.kind = kind;
        c.flag = set;
        c.number = pixels;
        return c;
    }
    static LayoutChange reset() {
        LayoutChange c;
        c.kind = Kind::LayoutReset;
        return c;
    }
};

// The patch of a change; a text-size step above 7 is a program fault.
PreferencesPatch settings_patch(const LayoutChange& change);

}  // namespace tw
