#include "tw-app/text_size/layout_change.hpp"

namespace tw {

PreferencesPatch settings_patch(const LayoutChange& c) {
    PreferencesPatch patch;
    using K = LayoutChange::Kind;
    switch (c.kind) {
        case K::Details:
            patch.show_details_pane = c.flag;
            if (c.flag) patch.preview_pane = false;
            break;
        case K::PreviewPane:
            patch.preview_pane = c.flag;
            patch.show_details_pane = false;
            break;
        case K::ShowExtensions: patch.show_extensions = c.flag; break;
        case K::Theme: patch.theme = c.theme; break;
        case K::TextSize: patch.text_size = TextSize(c.step).percent(); break;
        case K::SidebarWidth: patch.sidebar_width = static_cast<double>(c.number); break;
        case K::LayoutReset:
            patch.sidebar_width = 210.0;
            patch.column_widths = ColumnWidthEntries{};
            patch.details_preview_height = Clearable<double>{};
            patch.details_pane_width = Clearable<double>{};
            break;
        case K::WindowSize: patch.window_size = c.size; break;
        case K::DialogSize: patch.dialog_size = c.size; break;
        case K::ShowFullPath: patch.show_full_path = c.flag; break;
        case K::CompactView: patch.compact_density = c.flag; break;
        case K::SelectionMarker: patch.selection_marker = c.flag; break;
        case K::DetailsPaneOptions: patch.details_pane_options = c.details_pane_options; break;
        case K::SidebarShown: patch.hide_sidebar = !c.flag; break;
        case K::SidebarIconSize: patch.sidebar_icon_size = static_cast<std::uint32_t>(c.number); break;
        case K::FolderTree: patch.folder_tree = c.folder_tree; break;
        case K::SearchBoxWidth: patch.search_box_width = static_cast<double>(c.number); break;
        case K::PreviewHeight:
            patch.details_preview_height =
                c.flag ? Clearable<double>(static_cast<double>(c.number)) : Clearable<double>{};
            break;
        case K::DetailsPaneWidth:
            patch.details_pane_width =
                c.flag ? Clearable<double>(static_cast<double>(c.number)) : Clearable<double>{};
            break;
    }
    return patch;
}

}  // namespace tw
