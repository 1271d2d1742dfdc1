// Changing one Quick access pin in one locked transaction: the same address takes the new label
// in place; a new address replaces the old entry where it stood (the old one is removed first,
// so a full list of pins can still be edited).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tw-core/settings/model/settings.hpp"

namespace tw {

std::expected<std::vector<Bookmark>, SettingsError> edit_pinned_place(Settings& settings, PlaceRequest item,
                                                                      std::string edited,
                                                                      std::optional<std::string> next);

}  // namespace tw
