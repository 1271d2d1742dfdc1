#pragma once
// Writing a few named members of the preferences, for code that must not write them all.

#include <span>

#include "tw-core/settings/model/preferences.hpp"

namespace tw {

// The value form of the preferences (sorted keys, members at their default left out), holding
// only the members under the given keys.
Json write_preference_members(const Preferences& prefs, std::span<const char* const> keys);

}  // namespace tw
