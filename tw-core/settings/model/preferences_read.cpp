// Lenient reading of the preferences object into a patch: a member of the wrong form leaves
// its entry absent; only a value that is not an object fails.

#include <limits>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/settings/model/preferences.hpp"
#include "tw-core/settings/model/text_rules.hpp"

namespace tw {

namespace {

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};

// An empty tag type for each ReadForm value. Overload resolution uses it to pick the reader at
// compile time, together with a typed null pointer that only carries the target type and is not
// dereferenced.
template <ReadForm F> struct Form {};

std::optional<bool> read_member(Form<ReadForm::Bool>, const Json& v, bool*) {
    if (v.is_boolean()) return v.get<bool>();
    return std::nullopt;
}

// The word must match exactly, so one that differs only in letter case gives no value and the
// entry stays absent.
template <class T> std::optional<T> read_member(Form<ReadForm::Choice>, const Json& v, T*) {
    if (!v.is_string()) return std::nullopt;
    return choice_from_word<T>(v.get_ref<const std::string&>());
}

std::optional<std::uint32_t> read_member(Form<ReadForm::U32>, const Json& v, std::uint32_t*) {
    auto n = json_non_negative_integer(v);
    // A number above 4294967295 is dropped whole here, while the saturating form below cuts it
    // down: 5000000000 gives no value here and 4294967295 there.
    if (!n || *n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(*n);
}

std::optional<std::uint32_t> read_member(Form<ReadForm::U32Saturating>, const Json& v, std::uint32_t*) {
    auto n = json_non_negative_integer(v);
    if (!n) return std::nullopt;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(*n, std::numeric_limits<std::uint32_t>::max()));
}

std::optional<std::uint64_t> read_member(Form<ReadForm::U64>, const Json& v, std::uint64_t*) {
    return json_non_negative_integer(v);
}

std::optional<std::uint32_t> read_member(Form<ReadForm::NetworkInterval>, const Json& v, std::uint32_t*) {
    if (!v.is_number()) return std::nullopt;
    double d = v.get<double>();
    // The comparison is made on doubles, so 60 and 60.0 are both taken, while 60.5 or 90 leaves
    // the entry absent.
    if (d == 30 || d == 60 || d == 300) return static_cast<std::uint32_t>(d);
    return std::nullopt;
}

std::optional<double> read_member(Form<ReadForm::Double>, const Json& v, double*) {
    if (v.is_number()) return v.get<double>();
    return std::nullopt;
}

// The two layers of optional keep three outcomes apart: null gives an outer value with nothing
// inside, which clears the field; a number sets it; other forms give no outer value, which leaves
// the field alone.
std::optional<Clearable<double>> read_member(Form<ReadForm::DoubleOrClear>, const Json& v, Clearable<double>*) {
    if (v.is_null()) return Clearable<double>{};
    if (v.is_number()) return Clearable<double>{v.get<double>()};
    return std::nullopt;
}

std::optional<std::string> read_member(Form<ReadForm::Text>, const Json& v, std::string*) {
    if (v.is_string()) return v.get<std::string>();
    return std::nullopt;
}

std::optional<TextList> read_member(Form<ReadForm::TextList>, const Json& v, TextList*) {
    if (!v.is_array()) return std::nullopt;
    TextList list;
    list.reserve(v.size());
    for (const auto& e : v) {
        // One element that is not text rejects the whole list, so a partly read list does not take
        // the place of the present one.
        if (!e.is_string()) return std::nullopt;
        list.push_back(e.get<std::string>());
    }
    return list;
}

// Unlike a text list, a map loses only its bad entries: {"a": "x", "b": 1} gives a map that holds
// just "a".
std::optional<TextMap> read_member(Form<ReadForm::TextMap>, const Json& v, TextMap*) {
    if (!v.is_object()) return std::nullopt;
    TextMap map;
    for (const auto& [k, e] : v.items())
        if (e.is_string()) map[k] = e.get<std::string>();
    return map;
}

// Each value is read by the text-list rule, so a shortcut with one bad element loses its own entry
// while the others stay. An empty array is kept as an empty list.
std::optional<ShortcutMap> read_member(Form<ReadForm::ShortcutMap>, const Json& v, ShortcutMap*) {
    if (!v.is_object()) return std::nullopt;
    ShortcutMap map;
    for (const auto& [k, e] : v.items())
        if (auto list = read_member(Form<ReadForm::TextList>{}, e, static_cast<TextList*>(nullptr)))
            map[k] = std::move(*list);
    return map;
}

// Accepts "name" or "record.member", at most 64 bytes with the dot. Both sides of a dot must be
// non-empty, so ".member" and "record." fail.
bool snapshot_key_ok(std::string_view key) {
    if (key.size() > 64) return false;
    auto dot = key.find('.');
    auto name_ok = [](std::string_view n) { return !n.empty() && settings_text::is_ascii_alnum(n); };
    if (dot == std::string_view::npos) return name_ok(key);
    return name_ok(key.substr(0, dot)) && name_ok(key.substr(dot + 1));
}

bool snapshot_value_ok(const Json& v) {
    if (v.is_boolean()) return true;
    // The upper bound is exclusive: 16384 passes and 16385 does not.
    if (auto n = json_non_negative_integer(v)) return *n < 16385;
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        return s.size() <= 32 && settings_text::is_ascii_alnum(s);
    }
    if (v.is_array()) {
        if (v.size() > 64) return false;
        for (const auto& e : v) {
            if (!e.is_string()) return false;
            const auto& s = e.get_ref<const std::string&>();
            if (s.size() > 4096 || settings_text::has_control_character(s)) return false;
        }
        return true;
    }
    return false;
}

std::optional<Clearable<JsonSnapshot>> read_member(Form<ReadForm::Snapshot>, const Json& v, Clearable<JsonSnapshot>*) {
    // Null and false both clear the snapshot, while true is no object and leaves the entry absent.
    // Further down, bad pairs are skipped singly, so an object without one good pair still gives a
    // present but empty snapshot, which is not the same as a cleared one.
    if (v.is_null() || (v.is_boolean() && !v.get<bool>())) return Clearable<JsonSnapshot>{};
    if (!v.is_object()) return std::nullopt;
    JsonSnapshot snapshot;
    for (const auto& [k, e] : v.items())
        if (snapshot_key_ok(k) && snapshot_value_ok(e)) snapshot[k] = e;
    return Clearable<JsonSnapshot>{std::move(snapshot)};
}

std::optional<ColumnWidthEntries> read_member(Form<ReadForm::SubRecord>, const Json& v, ColumnWidthEntries*) {
    if (!v.is_object()) return std::nullopt;
    return read_column_width_entries(v);
}

// Takes the other sub-records through their own read function. Column widths go to the overload
// above, because a non-template function wins over a template when both match equally.
template <class T> std::optional<T> read_member(Form<ReadForm::SubRecord>, const Json& v, T*) { return T::read(v); }

std::optional<ViewProperties> read_member(Form<ReadForm::ViewProperties>, const Json& v, ViewProperties*) {
    return ViewProperties::read(v);
}

std::optional<FolderViewList> read_member(Form<ReadForm::FolderViews>, const Json& v, FolderViewList*) {
    return read_folder_view_list(v);
}

std::optional<SortColumn> read_member(Form<ReadForm::SortColumn>, const Json& v, SortColumn*) {
    if (!v.is_string()) return std::nullopt;
    return sort_key_from_name(v.get_ref<const std::string&>());
}

}  // namespace

std::expected<PreferencesPatch, std::string> PreferencesPatch::read(const Json& value) {
    if (!value.is_object()) return std::unexpected(translate("Preferences must be an object."));
    PreferencesPatch patch;
// Each line of the entry table expands to one lookup and one read_member call. A missing key and a
// member of the wrong form both end as an empty optional, so the patch does not tell them apart.
#define TW_PATCH_ENTRY(field, key, type, form)                                                  \
    if (auto it = value.find(key); it != value.end())                                           \
        patch.field = read_member(Form<form>{}, *it, static_cast<type*>(nullptr));
#include "tw-core/settings/model/generated/patch_entries.inc"
#undef TW_PATCH_ENTRY

    // Documents written while Windows mode was on, before the make-default question existed,
    // get its Windows value now and its old value back when the mode is turned off.
    if (!patch.ask_to_make_default && patch.windows_mode_before && patch.windows_mode_before->has_value() &&
        !(*patch.windows_mode_before)->contains("askToMakeDefault")) {
        (**patch.windows_mode_before)["askToMakeDefault"] = true;
        patch.ask_to_make_default = false;
    }
    return patch;
}

}  // namespace tw
