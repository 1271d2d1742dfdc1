#pragma once
// The view of a folder (mode, icon size, sort, grouping, columns) and the per-folder records
// that remember one, with their lenient readers and their two writers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/settings/model/sub_records.hpp"

namespace tw {

// Sort and grouping column; the enumerator order is the order of the words.
enum class SortColumn : std::uint8_t {
    None,
    Name,
    Modified,
    Type,
    Size,
    Created,
    Sort,
    FreeSpace,
    FileSystem,
    PercentFull,
};

std::optional<SortColumn> sort_key_from_name(std::string_view word);
const char* sort_column_word(SortColumn column);

// Writes `key` with the column's word, or null for no value, into an object of either form.
template <class J> void serialize_sort_column(J& object, const char* key, std::optional<SortColumn> value);

enum class FolderTemplate : std::uint8_t { GeneralItems, Documents, Pictures, Music, Videos };

std::optional<FolderTemplate> folder_template_from_word(std::string_view word);
const char* folder_template_word(FolderTemplate t);

struct ViewProperties {
    std::string mode = "details";
    std::uint32_t icon_size = 96;
    std::string sort = "name";
    bool descending = false;
    bool groups = false;
    std::optional<SortColumn> group_by;
    bool folders_first = true;
    std::optional<TextList> details_columns;
    std::optional<ColumnWidths> column_widths;

    static std::optional<ViewProperties> read(const Json& value);
    template <class J> J write() const;
    template <class J> void write_members(J& object) const;
    bool eq(const ViewProperties& other) const { return *this == other; }
    bool operator==(const ViewProperties&) const = default;
};

struct SubfolderStyle {
    ViewProperties properties;
    std::optional<FolderTemplate> folder_template;

    // `record` is the record's JSON object; called only when its "subfolders" is true.
    static SubfolderStyle read(const Json& record, const ViewProperties& own,
                               std::optional<FolderTemplate> own_template);
    bool operator==(const SubfolderStyle&) const = default;
};

struct FolderView {
    std::string uri;
    ViewProperties properties;
    std::optional<SubfolderStyle> subfolders;
    std::optional<FolderTemplate> folder_template;

    static std::optional<FolderView> read(const Json& value);
    template <class J> J write() const;
    bool operator==(const FolderView&) const = default;
};

using FolderViewList = std::vector<FolderView>;
inline constexpr std::size_t kMaxFolderViews = 500;

// Whether an address may be kept as the `uri` of a per-folder record.
bool is_valid_folder_view_uri(std::string_view address);

// Reads the "folderViews" array: invalid elements dropped, the last 500 records kept.
std::optional<FolderViewList> read_folder_view_list(const Json& value);

}  // namespace tw
