#pragma once
// Small records nested in the preferences: view options, details pane options, folder tree
// options, window sizes and column widths. Each is read leniently from a JSON value and written
// in two forms: the file form (ordered_json, declared member order) and the value form (json,
// members sorted by key).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tw {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;
using TextList = std::vector<std::string>;

struct ViewOptions {
    bool show_previews = true;
    bool remote_previews = true;
    bool skip_large_previews = true;
    bool preview_pictures = true;
    bool preview_videos = true;
    bool preview_documents = true;
    bool count_folder_items = false;
    TextList details_columns = {"modified", "type", "size"};

    static ViewOptions default_options() { return {}; }
    bool is_default() const;
    static std::optional<ViewOptions> read(const Json& value);
    template <class J> J write() const;
    bool operator==(const ViewOptions&) const = default;
};

struct DetailsPaneOptions {
    bool follow_hover = false;
    TextList hidden_fields;
    bool condensed_dates = false;
    bool auto_play = false;

    static std::optional<DetailsPaneOptions> read(const Json& value);
    template <class J> J write() const;
    bool operator==(const DetailsPaneOptions&) const = default;
};

struct FolderTreeOptions {
    bool shown = false;
    bool show_hidden = false;
    bool limit_to_home = true;
    bool auto_scroll = true;
    bool expand_to_current = false;

    static std::optional<FolderTreeOptions> read(const Json& value);
    template <class J> J write() const;
    bool operator==(const FolderTreeOptions&) const = default;
};

struct WindowSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool maximized = false;

    static constexpr std::uint32_t kMinWidth = 670;
    static constexpr std::uint32_t kMinHeight = 470;
    static constexpr std::uint32_t kMax = 16384;

    static std::optional<WindowSize> read(const Json& value);
    template <class J> J write() const;
    bool operator==(const WindowSize&) const = default;
};

// Details-view columns of the stored widths, in their fixed order (apart from the listing's Column,
// which also has the recycle-bin columns).
enum class WidthColumn : std::uint8_t {
    Name,
    Modified,
    ParentUri,
    FileType,
    Size,
    Created,
    Extension,
    Owner,
    Permissions,
    GitStatus,
    Tags,
};
inline constexpr std::size_t kColumnCount = 11;

struct ColumnInfo {
    WidthColumn column;
    const char* key;
    std::uint32_t min;
    std::uint32_t max;
};
const std::array<ColumnInfo, kColumnCount>& column_table();

// A (width, column) pair as read from JSON, before range checks of a patch.
using ColumnWidthEntries = std::vector<std::pair<double, WidthColumn>>;

struct ColumnWidths {
    std::optional<std::uint32_t> name;
    std::optional<std::uint32_t> modified;
    std::optional<std::uint32_t> parent_uri;
    std::optional<std::uint32_t> file_type;
    std::optional<std::uint32_t> size;
    std::optional<std::uint32_t> created;
    std::optional<std::uint32_t> extension;
    std::optional<std::uint32_t> owner;
    std::optional<std::uint32_t> permissions;
    std::optional<std::uint32_t> git_status;
    std::optional<std::uint32_t> tags;

    std::optional<std::uint32_t>& at(WidthColumn c);
    const std::optional<std::uint32_t>& at(WidthColumn c) const;

    // Widths in range, rounded half to even; entries later in the list win.
    static ColumnWidths from_entries(const ColumnWidthEntries& entries);
    static std::optional<ColumnWidths> read(const Json& value);
    template <class J> J write() const;
    bool eq(const ColumnWidths& other) const { return *this == other; }
    bool operator==(const ColumnWidths&) const = default;
};

// (number, column) pairs of the columns whose key holds a JSON number, in column order.
ColumnWidthEntries read_column_width_entries(const Json& object);

// The details-columns list, accepted only as a whole.
std::optional<TextList> read_details_columns(const Json& value);

// Rounds to the nearest integer, halves to the even neighbour.
double round_half_even(double value);

// The exact-integer tests of the readers: a number written without fraction or exponent.
bool json_is_integer(const Json& value);
std::optional<std::uint64_t> json_non_negative_integer(const Json& value);

}  // namespace tw
