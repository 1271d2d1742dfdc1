#pragma once
// The preferences record (150 fields in a fixed declaration order), the patch that changes it,
// and the table of Windows behaviour options. The field list is generated from the design
// tables into generated/preference_fields.inc; see gen_preference_tables.py.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tw-core/settings/model/copy_verify.hpp"
#include "tw-core/settings/model/sub_records.hpp"
#include "tw-core/settings/view_properties/view_properties.hpp"

namespace tw {

enum class ThemeMode : std::uint8_t { System, Light, Dark };
enum class DefaultView : std::uint8_t { Details, Grid };
enum class ContextMenuStyle : std::uint8_t { Win10, Win11 };
enum class StripPosition : std::uint8_t { Pointer, Top, Bottom };
enum class ColumnHeaderStyle : std::uint8_t { Tidewell, Windows };
enum class ZipOpening : std::uint8_t { Folder, Window };

// The JSON words of a choice type, in value order.
template <class T> std::span<const char* const> choice_words();
template <class T> const char* choice_word(T value) { return choice_words<T>()[static_cast<std::size_t>(value)]; }
template <class T> std::optional<T> choice_from_word(std::string_view word) {
    auto words = choice_words<T>();
    for (std::size_t i = 0; i < words.size(); ++i)
        if (word == words[i]) return static_cast<T>(i);
    return std::nullopt;
}

using TextMap = std::map<std::string, std::string>;
using ShortcutMap = std::map<std::string, TextList>;
// The Windows-mode snapshot: option key -> value it had before.
using JsonSnapshot = std::map<std::string, Json>;
// In a patch: a value, or std::nullopt to clear the optional field.
template <class T> using Clearable = std::optional<T>;

// When the writers put a member into the preferences object.
enum class Written : std::uint8_t { Always, WhenTrue, WhenFalse, WhenNotDefault, WhenSet, WhenNotEmpty };

struct PreferencesPatch;

#define TW_PREF_TYPE(...) __VA_ARGS__
#define TW_PREF_DEFAULT(...) __VA_ARGS__

struct Preferences {
#define TW_PREFERENCE(number, field, key, type, default_value, written) type field = default_value;
#include "tw-core/settings/model/generated/preference_fields.inc"
#undef TW_PREFERENCE

    static constexpr std::size_t kFieldCount = 150;

    Preferences clone_core() const { return *this; }
    // Writes the preferences object: ordered_json gives the file form in declaration order,
    // json the value form with sorted keys. Members at their default are left out.
    template <class J> J write() const;
    // Changes the record in place; never fails, bad values are dropped silently.
    void apply_patch(const PreferencesPatch& patch);
    std::string debug_text() const;
    bool operator==(const Preferences&) const = default;
};

// Field names and JSON keys in declaration order (for tests and the settings pages).
struct PreferenceFieldInfo {
    int number;
    const char* field;
    const char* key;
    Written written;
};
std::span<const PreferenceFieldInfo> preference_fields();

enum class ReadForm : std::uint8_t {
    Bool,
    Choice,
    U32,
    U32Saturating,
    U64,
    NetworkInterval,
    Double,
    DoubleOrClear,
    Text,
    TextList,
    TextMap,
    ShortcutMap,
    Snapshot,
    SubRecord,
    ViewProperties,
    FolderViews,
    SortColumn,
};

// Every preference except the three "...Chosen" flags; absent entries keep their field.
struct PreferencesPatch {
#define TW_PATCH_ENTRY(field, key, type, form) std::optional<type> field;
#include "tw-core/settings/model/generated/patch_entries.inc"
#undef TW_PATCH_ENTRY

    static constexpr std::size_t kEntryCount = 147;

    // Fails only when `value` is not an object ("Preferences must be an object.").
    static std::expected<PreferencesPatch, std::string> read(const Json& value);
    bool empty() const { return *this == PreferencesPatch{}; }
    bool operator==(const PreferencesPatch&) const = default;
};

// The default record (every field at its default).
inline Preferences default_preferences() { return Preferences{}; }

// One setting of the Windows preset: its key, its row's title, its value now and the preset's.
struct PresetSetting {
    const char* key;    // JSON key, or "record.member" for one member of a sub-record
    const char* title;  // English message id; translate when shown
    Json (*current_fn)(const Preferences&);
    Json (*windows_value_fn)();

    Json current(const Preferences& p) const { return current_fn(p); }
    Json windows_value() const { return windows_value_fn(); }
    // Whether the setting holds the preset's value. Stricter than Json's ==: an integer never
    // matches a floating-point number, nor a negative integer a non-negative one.
    bool matches(const Preferences& p) const;
};
inline constexpr std::size_t kWindowsOptionCount = 82;
std::span<const PresetSetting> windows_option_table();
// Equal as stored values, number kinds included (see PresetSetting::matches).
bool json_values_match(const Json& a, const Json& b);

// Rules used by the patch application, shared with the settings pages.
bool is_valid_accelerator_text(std::string_view text);
// A typed file-name ending in its stored form (" *.TAR.GZ " gives ".tar.gz"); none when it is no
// acceptable ending or longer than 24 characters with its dot.
std::optional<std::string> normalize_extension(std::string_view typed);
bool is_file_icon_key(std::string_view key);

// A chosen file icon: one of the built-in ones, or a picture of the user's.
struct FileIconChoice {
    enum class BuiltIn : std::uint8_t { Folder, ZipFolder, ZipDocument, Document, Text, Spreadsheet, Image, Video, Audio, Code };
    std::optional<BuiltIn> built_in;  // none for a picture
    std::string picture;              // the picture's "file:///" address

    // None for a text that names no icon: the caller shows and applies nothing for it.
    static std::optional<FileIconChoice> parse(std::string_view text);
    bool operator==(const FileIconChoice&) const = default;
};
// The stored name of a built-in icon ("zip-folder") and its row label, an English message id.
std::string_view file_icon_name(FileIconChoice::BuiltIn icon);
const char* file_icon_label(FileIconChoice::BuiltIn icon);
bool is_valid_file_icon_choice(std::string_view text);

}  // namespace tw
