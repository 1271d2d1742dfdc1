// Finding a folder's view, and the record changes that the folder-view transactions make.

#include "tw-core/location/titles.hpp"
#include "tw-core/settings/model/location_glue.hpp"
#include "tw-core/settings/model/settings.hpp"

namespace tw {

namespace loc = settings_location;

namespace {

// Removes at most one slash, so a/ equals a in same_folder_address, while a// does not.
std::string_view without_one_slash(std::string_view a) {
    if (a.ends_with('/')) a.remove_suffix(1);
    return a;
}

// Records are appended at the end, so the front holds those stored longest ago, and they are
// dropped first.
void trim_front(FolderViewList& list) {
    if (list.size() > kMaxFolderViews) list.erase(list.begin(), list.end() - kMaxFolderViews);
}

}  // namespace

bool same_folder_address(std::string_view a, std::string_view b) { return without_one_slash(a) == without_one_slash(b); }

// A folder's own record wins; after that, the nearest ancestor whose record also covers
// subfolders. The result points into the list, so it must be used or copied before the list
// changes.
std::optional<FolderViewMatch> FolderViews::find(const FolderViewList& list, std::string_view address) {
    for (const auto& record : list)
        if (same_folder_address(record.uri, address)) return FolderViewMatch{&record.properties, record.folder_template};
    auto ancestor = parent_location(address);
    while (ancestor) {
        for (const auto& record : list)
            if (record.subfolders && same_folder_address(record.uri, *ancestor))
                return FolderViewMatch{&record.subfolders->properties, record.subfolders->folder_template};
        auto next = parent_location(*ancestor);
        // A parent that does not shorten the address would walk forever.
        if (next && *next == *ancestor) break;
        ancestor = std::move(next);
    }
    return std::nullopt;
}

// The walk starts at the parent, so a folder does not count as below itself.
bool location_is_below(std::string_view record_address, std::string_view folder) {
    auto ancestor = parent_location(record_address);
    while (ancestor) {
        if (same_folder_address(*ancestor, folder)) return true;
        auto next = parent_location(*ancestor);
        if (next && *next == *ancestor) break;
        ancestor = std::move(next);
    }
    return false;
}

// Starts from the saved default view, or from the plain grid or details choice if there is none. A
// matching record replaces that view as a whole. Columns and widths that are still unset come from
// the general preferences.
ViewProperties default_folder_view_for(const Preferences& prefs, std::string_view address) {
    ViewProperties view;
    if (prefs.view_defaults) {
        view = *prefs.view_defaults;
    } else {
        view.mode = prefs.view == DefaultView::Grid ? "icons" : "details";
    }
    if (prefs.per_folder_views)
        if (auto found = FolderViews::find(prefs.folder_views, address)) view = *found->properties;
    if (!view.details_columns) view.details_columns = prefs.view_options.details_columns;
    if (!view.column_widths) view.column_widths = prefs.column_widths;
    return view;
}

// A record for the page applies here even when per_folder_views is off. Without one, the page gets
// built-in grouping and sorting on top of the default view.
ViewProperties virtual_page_folder_view(const Preferences& prefs, std::string_view page_address) {
    ViewProperties start = default_folder_view_for(prefs, page_address);
    if (auto found = FolderViews::find(prefs.folder_views, page_address)) {
        ViewProperties view = *found->properties;
        if (!view.details_columns) view.details_columns = start.details_columns;
        if (!view.column_widths) view.column_widths = start.column_widths;
        return view;
    }
    if (page_address == "recent:///" || page_address == "tw:recent-locations") {
        start.groups = false;
        start.group_by.reset();
        start.sort = "accessed";
        start.descending = true;
        start.folders_first = false;
    } else {
        start.mode = "tiles";
        start.groups = true;
        start.group_by = SortColumn::Type;
        if (page_address == "tw:pc") {
            start.sort = "type";
            start.descending = false;
        }
    }
    return start;
}

ViewProperties folder_view_for_location(const Preferences& prefs, std::string_view address,
                                        std::optional<std::string_view> downloads_address) {
    if (auto page = loc::canonical_virtual_address(address)) return virtual_page_folder_view(prefs, *page);
    ViewProperties view = default_folder_view_for(prefs, address);
    // The Downloads grouping applies only where no record is in effect, whether its own or an
    // ancestor's. An unset preference groups by Modified, None turns groups off, and Sort keeps
    // groups on without naming a column.
    if (downloads_address && same_folder_address(*downloads_address, address) &&
        (!prefs.per_folder_views || !FolderViews::find(prefs.folder_views, address))) {
        if (!prefs.downloads_group_by) {
            view.groups = true;
            view.group_by = SortColumn::Modified;
        } else if (*prefs.downloads_group_by == SortColumn::None) {
            view.groups = false;
            view.group_by.reset();
        } else if (*prefs.downloads_group_by == SortColumn::Sort) {
            view.groups = true;
            view.group_by.reset();
        } else {
            view.groups = true;
            view.group_by = prefs.downloads_group_by;
        }
    }
    return view;
}

// The per_folder_views switch itself is left as it is.
void FolderViews::apply_reset_all(Preferences& prefs) {
    prefs.folder_views.clear();
    prefs.view_defaults.reset();
    prefs.view = DefaultView::Details;
    prefs.downloads_group_by.reset();
}

void FolderViews::apply_store_view(Preferences& prefs, std::string_view address, const ViewProperties& view,
                                   bool for_all_folders) {
    if (for_all_folders) {
        prefs.view_defaults = view;
        prefs.folder_views.clear();
        // The Downloads grouping is set to match the new view, since it would otherwise override
        // it in folder_view_for_location. Groups without a column are stored as Sort, which is
        // read back there as the same state.
        if (!view.groups)
            prefs.downloads_group_by = SortColumn::None;
        else
            prefs.downloads_group_by = view.group_by.value_or(SortColumn::Sort);
        return;
    }
    if (!is_valid_folder_view_uri(address)) return;
    std::optional<FolderTemplate> kept_template;
    // find also looks at ancestors, so a folder without its own record takes over the template it
    // has inherited. The value is copied before the list is edited.
    if (auto found = find(prefs.folder_views, address)) kept_template = found->folder_template;
    std::optional<SubfolderStyle> kept_style;
    auto& list = prefs.folder_views;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (same_folder_address(it->uri, address)) {
            // The subfolder style is moved out before its record is erased, so storing a new view
            // does not end what the folder passes on.
            kept_style = std::move(it->subfolders);
            list.erase(it);
            break;
        }
    }
    list.push_back(FolderView{std::string(address), view, std::move(kept_style), kept_template});
    trim_front(list);
}

bool FolderViews::apply_store_for_folder(Preferences& prefs, std::string_view address,
                                         std::optional<std::string_view> downloads_address,
                                         FolderTemplate folder_template, bool also_subfolders) {
    if (!is_valid_folder_view_uri(address)) return false;
    // The view in effect is worked out before records are removed, because it may come from one of
    // them. The template then overrides the mode, and for pictures and videos also the icon size.
    ViewProperties view = folder_view_for_location(prefs, address, downloads_address);
    switch (folder_template) {
        case FolderTemplate::GeneralItems:
        case FolderTemplate::Documents:
        case FolderTemplate::Music: view.mode = "details"; break;
        case FolderTemplate::Pictures:
        case FolderTemplate::Videos:
            view.mode = "icons";
            view.icon_size = 96;
            break;
    }
    auto& list = prefs.folder_views;
    std::optional<SubfolderStyle> style;
    if (also_subfolders) {
        style = SubfolderStyle{view, folder_template};
    } else {
        for (const auto& record : list)
            if (same_folder_address(record.uri, address)) {
                style = record.subfolders;
                break;
            }
    }
    // The folder's old record goes in either case. When subfolders are included, records below it
    // go too, as find would prefer them to the new style.
    std::erase_if(list, [&](const FolderView& record) {
        return same_folder_address(record.uri, address) || (also_subfolders && location_is_below(record.uri, address));
    });
    list.push_back(FolderView{std::string(address), view, std::move(style), folder_template});
    trim_front(list);
    return true;
}

}  // namespace tw
