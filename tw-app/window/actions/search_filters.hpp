// Search filter and gallery collection actions.
// Handlers of the window action table; see window_action.hpp for the call convention.
#pragma once

#include "tw-app/window/actions/window_action.hpp"

namespace tw {

void activate_search_depth(BrowserWindow& window, const ActionCall& call);
void activate_search_date(BrowserWindow& window, const ActionCall& call);
void activate_search_kind(BrowserWindow& window, const ActionCall& call);
void activate_search_size(BrowserWindow& window, const ActionCall& call);
void activate_search_tag(BrowserWindow& window, const ActionCall& call);
void activate_gallery_collection(BrowserWindow& window, const ActionCall& call);

}  // namespace tw
