// The status card of the Search category: how many folders instant search covers, how many
// names it holds and when it last looked, following every change of the search cache.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "tw-app/settings_page/status_card.hpp"
#include "tw-core/search/index_root.hpp"

typedef struct _TwSettingsPage TwSettingsPage;

namespace tw {

class SearchCache;

class SearchStatusCard {
 public:
  // The card with its "Refresh all" button, shown as off until the page is bound.
  static TwStatusCard* create(TwSettingsPage* page);
  // The title and the line under it for a status (none while the cache has not loaded one).
  [[nodiscard]] static std::pair<std::string, std::string> texts(const std::optional<IndexStatus>& status);
  static void update(TwStatusCard* card, const std::optional<IndexStatus>& status);
  // Shows the cache's status now and again after each of its "status-changed"; the handler
  // holds the card and the cache weakly and goes with the card.
  static void follow(TwStatusCard* card, const std::shared_ptr<SearchCache>& cache);
};

}  // namespace tw
