// Refusing writes into previous versions of folders.
#pragma once

#include <expected>
#include <set>
#include <string>
#include <string_view>

#include "tw-core/integration/outcome.hpp"
#include "tw-core/versions/sources.hpp"

namespace tw {

// Go on, the normaliser's refusal (message kind) or the read-only kind.
[[nodiscard]] std::expected<void, VersionsError> check_previous_version_location(
    const VersionsService& context, std::string_view address);

[[nodiscard]] bool is_previous_version_location(const std::set<std::string>& sources,
                                                std::string_view normalised_address);

[[nodiscard]] IntegrationOutcome previous_version_refusal(const VersionsService& context,
                                                          std::string_view address);

}  // namespace tw
