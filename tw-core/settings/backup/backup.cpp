// The settings export (a file that travels between computers) and its import.

#include <sys/stat.h>

#include <array>

#include <gio/gio.h>

#include "tw-core/base/product.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/settings/model/preference_members.hpp"
#include "tw-core/settings/model/settings.hpp"
#include "tw-core/settings/model/text_rules.hpp"

namespace tw {

namespace {

// Preferences that describe this computer: not exported, and kept on import.
constexpr std::array<const char*, 9> kMachineKeys = {
    "windowSize",        "dialogSize",          "updateChecks",
    "updateCheckedAt",   "updateNoticeDismissed", "starPromptLaunches",
    "starPromptDismissed", "defaultPromptSnoozeUntil", "enabledServiceActions",
};

// The members that export and import both carry at the top level of the file, apart from the
// preferences.
constexpr const char* kPlaceKeys[] = {"pins", "shares", "hiddenQuick", "quickOrder"};

std::string not_a_settings_file() { return translate("This is not an Tidewell settings file. Nothing was changed."); }
std::string damaged_file() { return translate("This settings file is damaged. Nothing was changed."); }

// Gives none for an address of another scheme, and for a file address that GIO cannot turn into a
// local path. The path GIO returns is owned here and freed after the copy.
std::optional<std::string> local_path_of_uri(const std::string& address) {
    if (!address.starts_with("file:")) return std::nullopt;
    GFile* file = g_file_new_for_uri(address.c_str());
    char* path = g_file_get_path(file);
    g_object_unref(file);
    if (!path) return std::nullopt;
    std::string out(path);
    g_free(path);
    return out;
}

}  // namespace

// Picks members by name from the full value form, so whatever is not named here, such as the
// recent list, stays out of the file.
std::string SettingsData::export_settings(const SettingsData& data) {
    Json doc = to_json(data);
    OrderedJson out = OrderedJson::object();
    out["kind"] = "tidewell-settings";
    out["format"] = 1;
    out["exportedBy"] = std::string(kProductName) + " " + kProductVersion;
    // Members inside keep the sorted order of the value form (converted as they are, not
    // written out and read back).
    auto ordered = [](const Json& v) { return OrderedJson(v); };
    for (const char* key : kPlaceKeys) {
        auto it = doc.find(key);
        // A missing member is written as null, so the file has all the place keys in a fixed
        // order.
        out[key] = it != doc.end() ? ordered(*it) : OrderedJson(nullptr);
    }
    Json prefs = Json::object();
    if (auto it = doc.find("preferences"); it != doc.end() && it->is_object()) prefs = std::move(*it);
    for (const char* key : kMachineKeys) prefs.erase(key);
    out["preferences"] = ordered(prefs);
    // With the replace handler, bytes that are not valid UTF-8, as a file name may hold, become
    // replacement characters; the default handler would throw.
    return out.dump(2, ' ', false, OrderedJson::error_handler_t::replace) + "\n";
}

// Builds a new value from the file's places and preferences plus what belongs to this computer.
// `current` is only read, and each refusal returns before a result exists.
std::expected<SettingsData, SettingsError> SettingsData::import_settings(const SettingsData& current,
                                                                         std::string_view text) {
    Json file;
    try {
        file = Json::parse(text);
    } catch (const Json::exception&) {
        return std::unexpected(SettingsError::damaged(not_a_settings_file()));
    }
    if (!file.is_object()) return std::unexpected(SettingsError::damaged(not_a_settings_file()));
    auto kind = file.find("kind");
    auto format = file.find("format");
    // The type is tested first because get_ref throws on a value that is not a string.
    bool kind_ok = kind != file.end() && kind->is_string() && kind->get_ref<const std::string&>() == "tidewell-settings";
    bool format_ok = false;
    if (format != file.end()) {
        // Any format from 1 up is accepted, so a file marked 2 is read by the same rules; 0 is
        // refused.
        if (auto n = json_non_negative_integer(*format)) format_ok = *n >= 1;
    }
    if (!kind_ok || !format_ok) return std::unexpected(SettingsError::damaged(not_a_settings_file()));

    Json merged = Json::object();
    // Only the known keys are taken over; other top-level members of the file are ignored.
    for (const char* key : kPlaceKeys)
        if (auto it = file.find(key); it != file.end()) merged[key] = std::move(*it);  // no deep copy
    // What stays of this computer's settings: the recent list and the machine keys, written
    // without the rest (the folder views alone may be megabytes).
    Json recent = Json::array();
    for (const auto& r : current.recent) recent.push_back(r.to_json());
    merged["recent"] = std::move(recent);

    Json prefs = Json::object();
    // A file without preferences counts as one with an empty set, but preferences of another type
    // than an object refuse the whole file.
    if (auto it = file.find("preferences"); it != file.end()) {
        if (!it->is_object()) return std::unexpected(SettingsError::damaged(damaged_file()));
        prefs = std::move(*it);
    }
    const Json here_prefs = write_preference_members(current.preferences, kMachineKeys);
    for (const char* key : kMachineKeys) {
        // Erased even when this computer has no value to put back, so a machine key found in the
        // file does not get through.
        prefs.erase(key);
        if (auto v = here_prefs.find(key); v != here_prefs.end()) prefs[key] = *v;
    }
    merged["preferences"] = std::move(prefs);

    SettingsData data;
    // The merged value goes through the general reader, and a refusal there drops `data` with
    // whatever was read into it.
    if (!read_json(merged, data)) return std::unexpected(SettingsError::damaged(damaged_file()));
    return data;
}

// Collects each local path the settings refer to and returns those that stat cannot reach.
// Addresses that are not local files are passed over, so a network place is not reported.
std::vector<std::string> SettingsData::missing_local_paths(const SettingsData& data) {
    std::vector<std::string> candidates;
    auto address = [&](const std::string& a) {
        if (auto path = local_path_of_uri(a)) candidates.push_back(std::move(*path));
    };
    for (const auto& pin : data.pins) address(pin.uri);
    const auto& p = data.preferences;
    for (const auto& f : p.favorites) address(f);
    for (const auto& g : p.gallery_folders) address(g);
    if (p.startup_folder) address(*p.startup_folder);
    // These three settings hold plain paths, not addresses, and so skip the conversion.
    for (const auto& i : p.icon_files) candidates.push_back(i);
    if (p.symbol_font) candidates.push_back(*p.symbol_font);
    if (p.explorer_icons) candidates.push_back(*p.explorer_icons);

    std::vector<std::string> report;
    for (const auto& path : candidates) {
        struct stat st;
        if (::stat(path.c_str(), &st) == 0) continue;
        // stat needs the raw bytes; only the reported text is made valid UTF-8. Duplicates are
        // judged on that text, so a folder that is both pinned and a favourite appears once.
        std::string shown = settings_text::valid_utf8(path);
        if (std::ranges::find(report, shown) == report.end()) report.push_back(std::move(shown));
    }
    return report;
}

// Runs the import on the transaction's working settings and hands back an error from either.
// Missing paths do not fail the import: they are gathered from the new data and returned as the
// report.
std::expected<ImportReport, SettingsError> Settings::import_settings(Settings& settings, std::string_view text) {
    ImportReport report;
    auto r = transact(settings, [&](Settings& work) -> std::expected<void, SettingsError> {
        auto data = SettingsData::import_settings(work.data, text);
        if (!data) return std::unexpected(data.error());
        work.data = std::move(*data);
        report = SettingsData::missing_local_paths(work.data);
        return {};
    });
    if (!r) return std::unexpected(r.error());
    return report;
}

}  // namespace tw
