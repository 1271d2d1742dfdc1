/*
 * Converts folder views between JSON and their typed records, and checks the addresses they are
 * stored under. Reading is lenient: a missing or unsuitable member keeps its default, and a record
 * is dropped only if it is not an object or lacks a valid address. Writing leaves out optional
 * members that are unset. A folder record holds its view members flat beside its address, so
 * FolderView calls write_members on the object it is already filling. The style for subfolders is
 * written separately only where it differs from the folder's own, and reading restores it by the
 * same rule.
 */
#include "tw-core/settings/view_properties/view_properties.hpp"

#include <array>

#include "tw-core/settings/model/text_rules.hpp"

namespace tw {

namespace {

// The position of a word is the numeric value of its SortColumn, because lookups cast in both
// directions. The table and the enumeration must change together.
constexpr std::array<const char*, 10> kSortWords = {
    "none", "name", "modified", "type", "size", "created", "sort", "freeSpace", "fileSystem", "percentFull",
};

// Indexed by FolderTemplate in the same way, so the order matters here too.
constexpr std::array<const char*, 5> kTemplateWords = {"generalItems", "documents", "pictures", "music", "videos"};

// A value of another type, such as the number 1 or the text "true", gives the fallback.
bool read_flag(const Json& object, const char* key, bool fallback) {
    auto it = object.find(key);
    if (it != object.end() && it->is_boolean()) return it->get<bool>();
    return fallback;
}

// Accepts words of 1 to 32 characters that pass the alphanumeric check. It does not compare them
// with known modes or sort names, so an unknown word is kept.
std::optional<std::string> read_word(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    const auto& s = it->get_ref<const std::string&>();
    if (s.empty() || s.size() > 32 || !settings_text::is_ascii_alnum(s)) return std::nullopt;
    return s;
}

std::optional<FolderTemplate> read_template(const Json& object) {
    auto it = object.find("folderType");
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return folder_template_from_word(it->get_ref<const std::string&>());
}

}  // namespace

std::optional<SortColumn> sort_key_from_name(std::string_view word) {
    for (std::size_t i = 0; i < kSortWords.size(); ++i)
        if (word == kSortWords[i]) return static_cast<SortColumn>(i);
    return std::nullopt;
}

const char* sort_column_word(SortColumn column) { return kSortWords[static_cast<std::size_t>(column)]; }

// No value is written as an explicit null, so the key is present in either case.
template <class J> void serialize_sort_column(J& object, const char* key, std::optional<SortColumn> value) {
    if (value)
        object[key] = sort_column_word(*value);
    else
        object[key] = nullptr;
}

std::optional<FolderTemplate> folder_template_from_word(std::string_view word) {
    for (std::size_t i = 0; i < kTemplateWords.size(); ++i)
        if (word == kTemplateWords[i]) return static_cast<FolderTemplate>(i);
    return std::nullopt;
}

const char* folder_template_word(FolderTemplate t) { return kTemplateWords[static_cast<std::size_t>(t)]; }

bool is_valid_folder_view_uri(std::string_view address) {
    if (address.empty() || address.size() > 4096) return false;
    if (settings_text::has_control_character(address)) return false;
    auto sep = address.find("://");
    if (sep == std::string_view::npos) return true;
    auto authority = address.substr(sep + 3);
    authority = authority.substr(0, authority.find('/'));
    return authority.find('@') == std::string_view::npos;
}

std::optional<ViewProperties> ViewProperties::read(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    ViewProperties p;
    if (auto mode = read_word(value, "mode")) p.mode = *mode;
    // Sizes outside 16 to 256 are ignored, not clamped: 300 leaves the default size.
    if (auto it = value.find("iconSize"); it != value.end())
        if (auto n = json_non_negative_integer(*it); n && *n >= 16 && *n <= 256) p.icon_size = static_cast<std::uint32_t>(*n);
    if (auto sort = read_word(value, "sort")) p.sort = *sort;
    p.descending = read_flag(value, "descending", false);
    p.groups = read_flag(value, "groups", false);
    if (auto it = value.find("groupBy"); it != value.end() && it->is_string())
        // "none" and "sort" name no grouping column: both are the same as no choice.
        if (auto c = sort_key_from_name(it->get_ref<const std::string&>());
            c && *c != SortColumn::None && *c != SortColumn::Sort)
            p.group_by = c;
    p.folders_first = read_flag(value, "foldersFirst", true);
    if (auto it = value.find("detailsColumns"); it != value.end()) p.details_columns = read_details_columns(*it);
    if (auto it = value.find("columnWidths"); it != value.end()) p.column_widths = ColumnWidths::read(*it);
    return p;
}

template <class J> void ViewProperties::write_members(J& o) const {
    o["mode"] = mode;
    o["iconSize"] = icon_size;
    o["sort"] = sort;
    o["descending"] = descending;
    o["groups"] = groups;
    if (group_by) serialize_sort_column(o, "groupBy", group_by);
    o["foldersFirst"] = folders_first;
    if (details_columns) {
        J array = J::array();
        for (const auto& c : *details_columns) array.push_back(c);
        o["detailsColumns"] = std::move(array);
    }
    if (column_widths) o["columnWidths"] = column_widths->template write<J>();
}

template <class J> J ViewProperties::write() const {
    J o = J::object();
    write_members(o);
    return o;
}

// Without a separate subfoldersView object, subfolders share the folder's own view and template.
// The dereference relies on the is_object check, as ViewProperties::read returns nothing only for
// other kinds of value.
SubfolderStyle SubfolderStyle::read(const Json& record, const ViewProperties& own,
                                    std::optional<FolderTemplate> own_template) {
    auto it = record.find("subfoldersView");
    if (it != record.end() && it->is_object())
        return SubfolderStyle{*ViewProperties::read(*it), read_template(*it)};
    return SubfolderStyle{own, own_template};
}

std::optional<FolderView> FolderView::read(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    auto uri = value.find("uri");
    if (uri == value.end() || !uri->is_string()) return std::nullopt;
    const auto& address = uri->get_ref<const std::string&>();
    if (!is_valid_folder_view_uri(address)) return std::nullopt;
    FolderView record;
    record.uri = address;
    record.properties = *ViewProperties::read(value);
    record.folder_template = read_template(value);
    // Only a literal true switches the subfolder style on; a subfoldersView without it is not
    // read.
    if (auto it = value.find("subfolders"); it != value.end() && it->is_boolean() && it->get<bool>())
        record.subfolders = SubfolderStyle::read(value, record.properties, record.folder_template);
    return record;
}

template <class J> J FolderView::write() const {
    J o = J::object();
    o["uri"] = uri;
    properties.write_members(o);
    if (subfolders) o["subfolders"] = true;
    if (folder_template) o["folderType"] = folder_template_word(*folder_template);
    // Comparing the template as well as the view matters: if only the template differs, leaving
    // the style out would make the reader give subfolders the folder's own template.
    if (subfolders && (!(subfolders->properties == properties) || subfolders->folder_template != folder_template)) {
        J style = J::object();
        subfolders->properties.write_members(style);
        if (subfolders->folder_template) style["folderType"] = folder_template_word(*subfolders->folder_template);
        o["subfoldersView"] = std::move(style);
    }
    return o;
}

// Unreadable elements are skipped before the limit is applied, so they take no places from good
// ones. Beyond the limit the last records are kept, as the newest stand at the end.
std::optional<FolderViewList> read_folder_view_list(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    FolderViewList list;
    for (const auto& element : value)
        if (auto record = FolderView::read(element)) list.push_back(std::move(*record));
    if (list.size() > kMaxFolderViews) list.erase(list.begin(), list.end() - kMaxFolderViews);
    return list;
}

// The template bodies are defined in this source file, so both JSON types are instantiated here
// for callers elsewhere to link against.
template void serialize_sort_column<Json>(Json&, const char*, std::optional<SortColumn>);
template void serialize_sort_column<OrderedJson>(OrderedJson&, const char*, std::optional<SortColumn>);
template Json ViewProperties::write<Json>() const;
template OrderedJson ViewProperties::write<OrderedJson>() const;
template void ViewProperties::write_members<Json>(Json&) const;
template void ViewProperties::write_members<OrderedJson>(OrderedJson&) const;
template Json FolderView::write<Json>() const;
template OrderedJson FolderView::write<OrderedJson>() const;

}  // namespace tw
