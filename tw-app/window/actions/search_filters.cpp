#include "tw-app/window/actions/search_filters.hpp"

namespace tw {

void activate_search_depth(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_search_date(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_search_kind(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_search_size(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_search_tag(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }
void activate_gallery_collection(BrowserWindow& window, const ActionCall& call) { action_not_yet_available(window, call); }

}  // namespace tw
