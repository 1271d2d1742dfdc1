/*
 * Converts the nested preference records to and from JSON. Each read refuses a value that is not
 * an object, then starts from a default record and overwrites the members whose JSON values pass
 * their checks, so one bad member does not cost the others; the window size is stricter and is
 * refused as a whole. Each write emits the keys that its read looks up. Column widths take their
 * keys and limits from one shared table, with collecting the numbers and checking their range kept
 * as two separate steps.
 */
#include "tw-core/settings/model/sub_records.hpp"

#include <cmath>

namespace tw {

namespace {

// Only a JSON boolean counts: 1, "true" and null all give the fallback, as does an absent key.
bool read_flag(const Json& object, const char* key, bool fallback) {
    auto it = object.find(key);
    if (it != object.end() && it->is_boolean()) return it->get<bool>();
    return fallback;
}

bool is_ascii_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Starts from an explicit array so that an empty list is written as [] and not as null.
template <class J> J text_array(const TextList& list) {
    J array = J::array();
    for (const auto& s : list) array.push_back(s);
    return array;
}

}  // namespace

// nearbyint follows the current floating-point rounding mode; in the default mode 100.5 gives 100
// and 101.5 gives 102.
double round_half_even(double value) { return std::nearbyint(value); }

bool json_is_integer(const Json& value) { return value.is_number_integer(); }

// The unsigned test comes first because is_number_integer is also true for unsigned values, and
// one above the int64 maximum would turn negative in the signed branch. A number stored as
// floating point, such as 800.0, gives nullopt.
std::optional<std::uint64_t> json_non_negative_integer(const Json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        auto v = value.get<std::int64_t>();
        if (v >= 0) return static_cast<std::uint64_t>(v);
    }
    return std::nullopt;
}

// One bad element refuses the whole list. An empty array is accepted and gives an empty list.
// Names are not compared with the known columns, and duplicates are found by exact, case-sensitive
// comparison.
std::optional<TextList> read_details_columns(const Json& value) {
    if (!value.is_array() || value.size() > 16) return std::nullopt;
    TextList list;
    for (const auto& element : value) {
        if (!element.is_string()) return std::nullopt;
        const auto& text = element.get_ref<const std::string&>();
        if (text.empty() || text.size() > 24) return std::nullopt;
        for (unsigned char c : text)
            if (!is_ascii_letter(c)) return std::nullopt;
        for (const auto& kept : list)
            if (kept == text) return std::nullopt;
        list.push_back(text);
    }
    return list;
}

bool ViewOptions::is_default() const { return *this == ViewOptions{}; }

std::optional<ViewOptions> ViewOptions::read(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    ViewOptions o;
    o.show_previews = read_flag(value, "showPreviews", o.show_previews);
    o.remote_previews = read_flag(value, "remotePreviews", o.remote_previews);
    o.skip_large_previews = read_flag(value, "skipLargePreviews", o.skip_large_previews);
    o.preview_pictures = read_flag(value, "previewPictures", o.preview_pictures);
    o.preview_videos = read_flag(value, "previewVideos", o.preview_videos);
    o.preview_documents = read_flag(value, "previewDocuments", o.preview_documents);
    o.count_folder_items = read_flag(value, "countFolderItems", o.count_folder_items);
    // A refused list leaves the default columns in place, while an accepted empty list replaces
    // them.
    if (auto it = value.find("detailsColumns"); it != value.end())
        if (auto list = read_details_columns(*it)) o.details_columns = std::move(*list);
    return o;
}

template <class J> J ViewOptions::write() const {
    J o = J::object();
    o["showPreviews"] = show_previews;
    o["remotePreviews"] = remote_previews;
    o["skipLargePreviews"] = skip_large_previews;
    o["previewPictures"] = preview_pictures;
    o["previewVideos"] = preview_videos;
    o["previewDocuments"] = preview_documents;
    o["countFolderItems"] = count_folder_items;
    o["detailsColumns"] = text_array<J>(details_columns);
    return o;
}

std::optional<DetailsPaneOptions> DetailsPaneOptions::read(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    DetailsPaneOptions o;
    o.follow_hover = read_flag(value, "followHover", false);
    // Elements that are not strings are dropped one by one, unlike the details columns, where one
    // of them refuses the list.
    if (auto it = value.find("hiddenFields"); it != value.end() && it->is_array())
        for (const auto& e : *it)
            if (e.is_string()) o.hidden_fields.push_back(e.get<std::string>());
    o.condensed_dates = read_flag(value, "condensedDates", false);
    o.auto_play = read_flag(value, "autoPlay", false);
    return o;
}

template <class J> J DetailsPaneOptions::write() const {
    J o = J::object();
    o["followHover"] = follow_hover;
    o["hiddenFields"] = text_array<J>(hidden_fields);
    o["condensedDates"] = condensed_dates;
    o["autoPlay"] = auto_play;
    return o;
}

// The fallbacks are the member defaults, so an empty object yields limit_to_home and auto_scroll
// on and the rest off.
std::optional<FolderTreeOptions> FolderTreeOptions::read(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    FolderTreeOptions o;
    o.shown = read_flag(value, "shown", o.shown);
    o.show_hidden = read_flag(value, "showHidden", o.show_hidden);
    o.limit_to_home = read_flag(value, "limitToHome", o.limit_to_home);
    o.auto_scroll = read_flag(value, "autoScroll", o.auto_scroll);
    o.expand_to_current = read_flag(value, "expandToCurrent", o.expand_to_current);
    return o;
}

template <class J> J FolderTreeOptions::write() const {
    J o = J::object();
    o["shown"] = shown;
    o["showHidden"] = show_hidden;
    o["limitToHome"] = limit_to_home;
    o["autoScroll"] = auto_scroll;
    o["expandToCurrent"] = expand_to_current;
    return o;
}

std::optional<WindowSize> WindowSize::read(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    // The range is checked on the 64-bit value before narrowing; otherwise 4294968096 would wrap
    // to 800 and pass as a width.
    auto dimension = [&](const char* key, std::uint32_t min) -> std::optional<std::uint32_t> {
        auto it = value.find(key);
        if (it == value.end()) return std::nullopt;
        auto n = json_non_negative_integer(*it);
        if (!n || *n < min || *n > kMax) return std::nullopt;
        return static_cast<std::uint32_t>(*n);
    };
    auto width = dimension("width", kMinWidth);
    auto height = dimension("height", kMinHeight);
    // Both dimensions are required: width 800 with height 400 is refused as a whole, since 400 is
    // below kMinHeight.
    if (!width || !height) return std::nullopt;
    return WindowSize{*width, *height, read_flag(value, "maximized", false)};
}

template <class J> J WindowSize::write() const {
    J o = J::object();
    o["width"] = width;
    o["height"] = height;
    o["maximized"] = maximized;
    return o;
}

// Rows must stay in the declaration order of WidthColumn, because from_entries uses the enum value
// as the index. The limits are inclusive, and the keys are the names used in the JSON.
const std::array<ColumnInfo, kColumnCount>& column_table() {
    static const std::array<ColumnInfo, kColumnCount> table{{
        {WidthColumn::Name, "name", 140, 1600},
        {WidthColumn::Modified, "modified", 100, 1000},
        {WidthColumn::ParentUri, "parentUri", 140, 1600},
        {WidthColumn::FileType, "type", 80, 1000},
        {WidthColumn::Size, "size", 70, 600},
        {WidthColumn::Created, "created", 100, 1000},
        {WidthColumn::Extension, "extension", 70, 600},
        {WidthColumn::Owner, "owner", 80, 1000},
        {WidthColumn::Permissions, "permissions", 80, 1000},
        {WidthColumn::GitStatus, "gitStatus", 70, 600},
        {WidthColumn::Tags, "tags", 80, 1000},
    }};
    return table;
}

std::optional<std::uint32_t>& ColumnWidths::at(WidthColumn c) {
    // as_const selects the const overload; without it this function would call itself forever.
    // Casting const away is sound because this overload runs only on a non-const object.
    return const_cast<std::optional<std::uint32_t>&>(std::as_const(*this).at(c));
}

const std::optional<std::uint32_t>& ColumnWidths::at(WidthColumn c) const {
    switch (c) {
        case WidthColumn::Name: return name;
        case WidthColumn::Modified: return modified;
        case WidthColumn::ParentUri: return parent_uri;
        case WidthColumn::FileType: return file_type;
        case WidthColumn::Size: return size;
        case WidthColumn::Created: return created;
        case WidthColumn::Extension: return extension;
        case WidthColumn::Owner: return owner;
        case WidthColumn::Permissions: return permissions;
        case WidthColumn::GitStatus: return git_status;
        case WidthColumn::Tags: return tags;
    }
    // Reached only for a value outside the enumerators; a new column needs its own case above, or
    // it would share the tags width.
    return tags;
}

// Keeps the numbers raw, including fractions, negatives and out-of-range values, so that the
// caller decides what to do with them. A value that is not an object gives an empty list.
ColumnWidthEntries read_column_width_entries(const Json& object) {
    ColumnWidthEntries entries;
    if (!object.is_object()) return entries;
    for (const auto& info : column_table()) {
        auto it = object.find(info.key);
        if (it != object.end() && it->is_number()) entries.emplace_back(it->get<double>(), info.column);
    }
    return entries;
}

ColumnWidths ColumnWidths::from_entries(const ColumnWidthEntries& entries) {
    ColumnWidths widths;
    for (const auto& [width, column] : entries) {
        const auto& info = column_table()[static_cast<std::size_t>(column)];
        // The range is tested before rounding: for size, 69.6 is dropped although it would round
        // to 70. The limits are whole numbers, so an accepted width stays in range after rounding.
        // A dropped entry leaves any earlier width for its column standing.
        if (width >= info.min && width <= info.max)
            widths.at(column) = static_cast<std::uint32_t>(round_half_even(width));
    }
    return widths;
}

// An object without usable widths still gives a record, with every column unset; nullopt means
// only that the value was no object.
std::optional<ColumnWidths> ColumnWidths::read(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    return from_entries(read_column_width_entries(value));
}

template <class J> J ColumnWidths::write() const {
    J o = J::object();
    // Unset columns get no member at all, so they read back as unset.
    for (const auto& info : column_table())
        if (const auto& w = at(info.column)) o[info.key] = *w;
    return o;
}

// The write templates are defined in this source file and only declared in the header, so other
// sources link against these instantiations. A new record or JSON type needs its own line here.
template Json ViewOptions::write<Json>() const;
template OrderedJson ViewOptions::write<OrderedJson>() const;
template Json DetailsPaneOptions::write<Json>() const;
template OrderedJson DetailsPaneOptions::write<OrderedJson>() const;
template Json FolderTreeOptions::write<Json>() const;
template OrderedJson FolderTreeOptions::write<OrderedJson>() const;
template Json WindowSize::write<Json>() const;
template OrderedJson WindowSize::write<OrderedJson>() const;
template Json ColumnWidths::write<Json>() const;
template OrderedJson ColumnWidths::write<OrderedJson>() const;

}  // namespace tw
