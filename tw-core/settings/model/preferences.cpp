/*
 * Writes the preferences as JSON and debug text, and holds the rules for shortcut texts, file
 * endings and icon choices. The field list is in preference_fields.inc: each user defines
 * TW_PREFERENCE its own way, includes the list and undefines the macro, so a new entry reaches the
 * writer, the debug text and the field table together. Writing goes through write_members, which
 * asks should_write whether a field belongs in the output and to_value for its form. The Windows
 * option table builds on to_value too, and PresetSetting::matches compares its values with
 * json_values_match.
 */
#include "tw-core/settings/model/preferences.hpp"

#include <algorithm>
#include <array>
#include <format>
#include <type_traits>

#include <glib.h>

#include "tw-core/settings/model/file_icon_keys.hpp"
#include "tw-core/settings/model/preference_members.hpp"
#include "tw-core/settings/model/text_rules.hpp"

namespace tw {

// These words are the stored form of the choice, so changing one changes what settings files
// contain. The array is static because the returned span only points at it.
template <> std::span<const char* const> choice_words<ThemeMode>() {
    static constexpr std::array<const char*, 3> w{"system", "light", "dark"};
    return w;
}
template <> std::span<const char* const> choice_words<DefaultView>() {
    static constexpr std::array<const char*, 2> w{"details", "grid"};
    return w;
}
template <> std::span<const char* const> choice_words<ContextMenuStyle>() {
    static constexpr std::array<const char*, 2> w{"win10", "win11"};
    return w;
}
template <> std::span<const char* const> choice_words<StripPosition>() {
    static constexpr std::array<const char*, 3> w{"pointer", "top", "bottom"};
    return w;
}
template <> std::span<const char* const> choice_words<ColumnHeaderStyle>() {
    static constexpr std::array<const char*, 2> w{"tidewell", "windows"};
    return w;
}
template <> std::span<const char* const> choice_words<ZipOpening>() {
    static constexpr std::array<const char*, 2> w{"folder", "window"};
    return w;
}
// The order follows the enum's values: Off is 0, Quick is 1 and Full is 2.
template <> std::span<const char* const> choice_words<CopyVerify>() {
    static constexpr std::array<const char*, 3> w{"off", "quick", "full"};
    return w;
}

namespace {

// A new choice type must be added here as well; otherwise to_value takes its last branch and looks
// for a write member that an enum does not have.
template <class T> constexpr bool kIsChoice =
    std::is_same_v<T, ThemeMode> || std::is_same_v<T, DefaultView> || std::is_same_v<T, ContextMenuStyle> ||
    std::is_same_v<T, StripPosition> || std::is_same_v<T, ColumnHeaderStyle> || std::is_same_v<T, ZipOpening> ||
    std::is_same_v<T, CopyVerify>;

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};

// The JSON form of one field value, in either output form.
template <class J, class T> J to_value(const T& v) {
    // The branches are chosen at compile time by the exact field type. A type not named here must
    // provide its own write template.
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::uint64_t> ||
                  std::is_same_v<T, std::string>) {
        return J(v);
    } else if constexpr (kIsChoice<T>) {
        return J(choice_word(v));
    } else if constexpr (std::is_same_v<T, TextList>) {
        J a = J::array();
        for (const auto& s : v) a.push_back(s);
        return a;
    } else if constexpr (std::is_same_v<T, TextMap>) {
        J o = J::object();
        for (const auto& [k, s] : v) o[k] = s;
        return o;
    } else if constexpr (std::is_same_v<T, ShortcutMap>) {
        J o = J::object();
        for (const auto& [k, list] : v) o[k] = to_value<J>(list);
        return o;
    } else if constexpr (std::is_same_v<T, JsonSnapshot>) {
        J o = J::object();
        // The snapshot holds Json values while the output may be the ordered type, so each value
        // is converted by way of text. The replace handler keeps invalid UTF-8 from throwing in
        // dump.
        for (const auto& [k, value] : v) o[k] = J::parse(value.dump(-1, ' ', false, Json::error_handler_t::replace));
        return o;
    } else if constexpr (std::is_same_v<T, FolderViewList>) {
        J a = J::array();
        for (const auto& record : v) a.push_back(record.template write<J>());
        return a;
    } else if constexpr (std::is_same_v<T, SortColumn>) {
        return J(sort_column_word(v));
    } else if constexpr (IsOptional<T>::value) {
        // The optional must hold a value here; debug_value tests for that before it unwraps one.
        return to_value<J>(*v);
    } else {
        return v.template write<J>();
    }
}

// Applies the field's own writing rule. For example, WhenFalse writes a bool only while it is
// false, so a missing key can stand for true. A rule that does not suit the field's type, such as
// WhenTrue on a string, writes the field.
template <class T> bool should_write(const T& v, const T& def, Written rule) {
    switch (rule) {
        case Written::Always: return true;
        case Written::WhenTrue:
        case Written::WhenFalse:
            if constexpr (std::is_same_v<T, bool>) return rule == Written::WhenTrue ? v : !v;
            return true;
        case Written::WhenNotDefault: return !(v == def);
        case Written::WhenSet:
            if constexpr (IsOptional<T>::value) return v.has_value();
            return true;
        case Written::WhenNotEmpty:
            if constexpr (requires { v.empty(); }) return !v.empty();
            return true;
    }
    return true;
}

template <class T> std::string debug_value(const T& v) {
    if constexpr (IsOptional<T>::value) {
        // Optionals are shown as Some(...) or None, so an unset field can be told from one set to
        // an empty text, which shows as quotes.
        return v ? "Some(" + debug_value(*v) + ")" : std::string("None");
    } else {
        return Json(to_value<Json>(v)).dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

template <class J, class Wanted> J write_members(const Preferences& prefs, Wanted&& wanted) {
    // Never destroyed: a settings save on a worker may still run while the process exits.
    static const auto& defaults = *new Preferences();
    J o = J::object();
// Expands to one test per listed field. The key filter runs first, then the field is compared with
// the same field of a default Preferences under its rule.
#define TW_PREFERENCE(number, field, key, type, default_value, written) \
    if (wanted(key) && should_write(prefs.field, defaults.field, written)) o[key] = to_value<J>(prefs.field);
#include "tw-core/settings/model/generated/preference_fields.inc"
#undef TW_PREFERENCE
    return o;
}

}  // namespace

template <class J> J Preferences::write() const {
    return write_members<J>(*this, [](std::string_view) { return true; });
}

// Both output forms are instantiated here because the template body is visible only in this file.
template Json Preferences::write<Json>() const;
template OrderedJson Preferences::write<OrderedJson>() const;

Json write_preference_members(const Preferences& prefs, std::span<const char* const> keys) {
    // The search compares each key as text, not as a pointer, because one side is a string_view. A
    // requested key that no field has is simply left out.
    return write_members<Json>(prefs, [&](std::string_view key) { return std::ranges::find(keys, key) != keys.end(); });
}

// Unlike write, this lists the fields at their default too, under their C++ names instead of their
// JSON keys.
std::string Preferences::debug_text() const {
    std::string out = "Preferences {";
    bool first = true;
#define TW_PREFERENCE(number, field, key, type, default_value, written) \
    out += first ? " " : ", ";                                        \
    first = false;                                                    \
    out += #field ": " + debug_value(field);
#include "tw-core/settings/model/generated/preference_fields.inc"
#undef TW_PREFERENCE
    return out + " }";
}

std::span<const PreferenceFieldInfo> preference_fields() {
    // Static, so the returned span stays valid for the rest of the run.
    static const PreferenceFieldInfo table[] = {
#define TW_PREFERENCE(number, field, key, type, default_value, written) {number, #field, key, written},
#include "tw-core/settings/model/generated/preference_fields.inc"
#undef TW_PREFERENCE
    };
    return table;
}

std::span<const PresetSetting> windows_option_table() {
    // Each row pairs a function that reads the current value with one that builds the Windows
    // value. The lambdas capture nothing, so the table depends on no particular Preferences
    // object.
    static const PresetSetting table[] = {
#define TW_WINDOWS_OPTION(number, key, title, access, windows_value)                \
    {key, title, [](const Preferences& p) -> Json { return to_value<Json>(p.access); }, \
     []() -> Json { return windows_value; }},
#include "tw-core/settings/model/generated/windows_options.inc"
#undef TW_WINDOWS_OPTION
    };
    return table;
}

// Accepts any number of <modifier> groups followed by one key name: in "<Ctrl><Shift>n" the loop
// consumes both groups and leaves "n". Modifiers alone are refused, since a key must follow. Only
// the shape of the key is checked, so an unknown name of letters, digits and underscores passes.
bool is_valid_accelerator_text(std::string_view text) {
    if (text.empty() || text.size() > 64) return false;
    static constexpr std::array<std::string_view, 11> kModifiers{
        "ctl", "ctrl", "control", "primary", "shft", "shift", "alt", "mod1", "meta", "super", "hyper"};
    std::size_t i = 0;
    while (i < text.size() && text[i] == '<') {
        auto close = text.find('>', i);
        if (close == std::string_view::npos) return false;
        auto name = text.substr(i + 1, close - i - 1);
        bool known = false;
        // Lengths are compared first because the comparison covers only m.size() characters;
        // without that, a longer word that starts with a modifier would match.
        for (auto m : kModifiers)
            if (name.size() == m.size() && g_ascii_strncasecmp(name.data(), m.data(), m.size()) == 0) known = true;
        if (!known) return false;
        i = close + 1;
    }
    auto key = text.substr(i);
    if (key.empty() || key.size() > 32) return false;
    for (unsigned char c : key)
        if (!g_ascii_isalnum(c) && c != '_') return false;
    return true;
}

// Gives the one stored spelling of an ending: " *.TAR.GZ " is trimmed, loses the star and the
// first dot, is lowercased and comes back as ".tar.gz". A plain "png" gives ".png".
std::optional<std::string> normalize_extension(std::string_view typed) {
    auto text = settings_text::trim(typed);
    if (text.starts_with('*')) text.remove_prefix(1);
    if (text.starts_with('.')) text.remove_prefix(1);
    // The lowercasing call needs valid UTF-8, so the check has to come first.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return std::nullopt;
    gchar* lower = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
    std::string rest(lower);
    g_free(lower);
    std::size_t start = 0;
    while (true) {
        auto dot = rest.find('.', start);
        auto part = std::string_view(rest).substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // Refuses an empty text, a trailing dot and doubled dots, as in "tar..gz".
        if (part.empty()) return std::nullopt;
        // Letters and digits of any script are allowed; the few ASCII signs are spelled out.
        const char* p = part.data();
        const char* end = part.data() + part.size();
        while (p < end) {
            gunichar c = g_utf8_get_char_validated(p, end - p);
            if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return std::nullopt;
            if (!(g_unichar_isalnum(c) || c == '+' || c == '-' || c == '_')) return std::nullopt;
            p = g_utf8_next_char(p);
        }
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    std::string out = "." + rest;
    // The limit counts characters, not bytes, and includes the leading dot, so 23 are left for the
    // ending. It is tested after lowercasing, which can change the length.
    if (g_utf8_strlen(out.c_str(), static_cast<gssize>(out.size())) > 24) return std::nullopt;
    return out;
}

namespace {
// These words share the key space with endings; the missing dot tells "zip" the kind from ".zip"
// the ending.
bool is_file_kind_word(std::string_view key) {
    static constexpr std::array<std::string_view, 9> kKinds{"zip", "text", "code", "image", "video",
                                                            "audio", "folder", "document", "spreadsheet"};
    return std::ranges::find(kKinds, key) != kKinds.end();
}
}  // namespace

// An ending is kept as "." and its normal form, the form the icon lookup matches names with.
bool is_file_icon_key(std::string_view key) {
    if (is_file_kind_word(key)) return true;
    if (!key.starts_with('.')) return false;
    auto normal = normalize_extension(key);
    // The key must already be in normal form: ".png" passes, while ".PNG" does not, since it
    // normalises to another text.
    return normal && key == *normal;
}

std::string stored_file_icon_key(std::string_view key) {
    if (is_file_kind_word(key) || key.starts_with('.')) return std::string(key);
    // Files written before endings carried their dot.
    auto normal = normalize_extension(key);
    // The dot is added only when nothing else would change: "png" becomes ".png", but "PNG" stays
    // as it is because its normal form differs in case. The kind word "zip" has already returned
    // above.
    return normal && normal->substr(1) == key ? *normal : std::string(key);
}

namespace {
// The name is the text that is stored and parsed; the label is the wording for display.
struct BuiltInIcon {
    FileIconChoice::BuiltIn icon;
    std::string_view name;
    const char* label;
};
constexpr std::array<BuiltInIcon, 10> kBuiltInIcons{{
    {FileIconChoice::BuiltIn::Folder, "folder", "Folder"},
    {FileIconChoice::BuiltIn::ZipFolder, "zip-folder", "Folder with a zipper"},
    {FileIconChoice::BuiltIn::ZipDocument, "zip-document", "Document with a zipper"},
    {FileIconChoice::BuiltIn::Document, "document", "Document"},
    {FileIconChoice::BuiltIn::Text, "text", "Text document"},
    {FileIconChoice::BuiltIn::Spreadsheet, "spreadsheet", "Spreadsheet"},
    {FileIconChoice::BuiltIn::Image, "image", "Picture"},
    {FileIconChoice::BuiltIn::Video, "video", "Video"},
    {FileIconChoice::BuiltIn::Audio, "audio", "Music"},
    {FileIconChoice::BuiltIn::Code, "code", "Code"},
}};

// The search result is used without a test for the end, so a new BuiltIn value needs a row in the
// table.
const BuiltInIcon& built_in_icon(FileIconChoice::BuiltIn icon) {
    return *std::ranges::find(kBuiltInIcons, icon, &BuiltInIcon::icon);
}

// The JSON kinds that count apart: nlohmann's == treats 1 and 1.0 as equal.
int number_kind(const Json& v) {
    if (v.is_number_float()) return 2;
    if (v.is_number_unsigned()) return 0;
    return v.get<std::int64_t>() < 0 ? 1 : 0;
}
}  // namespace

std::string_view file_icon_name(FileIconChoice::BuiltIn icon) { return built_in_icon(icon).name; }
const char* file_icon_label(FileIconChoice::BuiltIn icon) { return built_in_icon(icon).label; }

// Takes a built-in name or a local file address of at most 4096 bytes. Whether the file exists is
// not looked at.
bool is_valid_file_icon_choice(std::string_view text) {
    if (std::ranges::find(kBuiltInIcons, text, &BuiltInIcon::name) != kBuiltInIcons.end()) return true;
    return text.size() <= 4096 && text.starts_with("file:///") && !settings_text::has_control_character(text);
}

std::optional<FileIconChoice> FileIconChoice::parse(std::string_view text) {
    if (const auto it = std::ranges::find(kBuiltInIcons, text, &BuiltInIcon::name); it != kBuiltInIcons.end())
        return FileIconChoice{it->icon, {}};
    // Built-in names have returned by now, so only a file address can pass here. The icon is left
    // unset to mark that case.
    if (is_valid_file_icon_choice(text)) return FileIconChoice{std::nullopt, std::string(text)};
    return std::nullopt;
}

// Compares values strictly and to any depth: [1] and [1.0] differ, although the library's own
// comparison calls them equal.
bool json_values_match(const Json& a, const Json& b) {
    // Numbers are handled before the type test, because signed and unsigned integers have
    // different types and would fail it even when equal.
    if (a.is_number() && b.is_number()) return number_kind(a) == number_kind(b) && a == b;
    if (a.type() != b.type()) return false;
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!json_values_match(a[i], b[i])) return false;
        return true;
    }
    if (a.is_object()) {
        // With equal sizes and unique keys, finding each key of a in b is enough; b cannot hold an
        // extra one.
        if (a.size() != b.size()) return false;
        for (const auto& [key, value] : a.items()) {
            const auto other = b.find(key);
            if (other == b.end() || !json_values_match(value, *other)) return false;
        }
        return true;
    }
    return a == b;
}

// Both values are built anew on each call, so the answer follows the preferences passed in.
bool PresetSetting::matches(const Preferences& p) const { return json_values_match(current(p), windows_value()); }

}  // namespace tw
