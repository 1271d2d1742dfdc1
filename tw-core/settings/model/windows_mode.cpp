// The two patches of the Windows behaviour switch.

#include "tw-core/settings/model/settings.hpp"

namespace tw {

// Turns flat option keys into a patch. For a dotted key the whole current object is copied first
// and one member replaced, so its other members survive: {x: 0, y: 2} with key head.x set to 1
// becomes {x: 1, y: 2}. If the result cannot be read as a patch, an empty one is returned.
PreferencesPatch patch_from_option_values(const Preferences& prefs, const Json& values) {
    Json result = Json::object();
    std::optional<Json> current;  // the preferences as a JSON value, made on the first dotted key
    if (values.is_object()) {
        // nlohmann::json keeps object members sorted by key (byte order).
        for (const auto& [key, value] : values.items()) {
            auto dot = key.find('.');
            if (dot == std::string::npos) {
                result[key] = value;
                continue;
            }
            std::string head = key.substr(0, dot);
            std::string tail = key.substr(dot + 1);
            if (!result.contains(head)) {
                if (!current) current = prefs.write<Json>();
                auto it = current->find(head);
                result[head] = (it != current->end() && it->is_object()) ? *it : Json::object();
            }
            // A head that was given a plain value which is not an object wins, and its dotted keys
            // are skipped.
            if (result[head].is_object()) result[head][tail] = value;
        }
    }
    auto patch = PreferencesPatch::read(result);
    return patch ? std::move(*patch) : PreferencesPatch{};
}

PreferencesPatch windows_behaviour_on_patch(const Preferences& prefs) {
    Json values = Json::object();
    for (const auto& row : windows_option_table()) values[row.key] = row.windows_value();
    // The snapshot is taken only once; switching on again would otherwise record the Windows
    // values as the earlier ones.
    if (!prefs.windows_mode_before) {
        Json snapshot = Json::object();
        for (const auto& row : windows_option_table()) snapshot[row.key] = row.current(prefs);
        values["behaveLikeWindows"] = std::move(snapshot);
    }
    return patch_from_option_values(prefs, values);
}

PreferencesPatch windows_behaviour_off_patch(const Preferences& prefs) {
    Json values = Json::object();
    if (prefs.windows_mode_before) {
        for (const auto& [key, value] : *prefs.windows_mode_before) {
            for (const auto& row : windows_option_table()) {
                if (key == row.key) {
                    // A saved value returns only if its type fits the option. Numbers are compared
                    // loosely because JSON distinguishes signed, unsigned and floating kinds.
                    if (value.type() == row.windows_value().type() ||
                        (value.is_number() && row.windows_value().is_number()))
                        values[key] = value;
                    break;
                }
            }
        }
    }
    values["behaveLikeWindows"] = false;
    return patch_from_option_values(prefs, values);
}

}  // namespace tw
