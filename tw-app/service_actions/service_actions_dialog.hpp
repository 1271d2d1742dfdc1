// The Service actions dialog: the discovered actions with a tick each for the ones that may
// run, and from it the Add action dialog for one of the user's own, back and forth until the
// user saves or cancels. Nothing here runs an action.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "tw-core/service_actions/catalogue.hpp"

namespace tw {

struct ServiceActionsDialogHooks {
  std::function<void(const std::vector<ServiceAction>&)> scanned;  // every scan the dialog makes
  std::function<void(std::vector<std::string>)> save;              // the ticked ids, on Save
  std::function<bool()> offer_adding;  // read afresh at every listing: whether "Add action…" shows
  std::string user_folder;  // where new actions are written
};

// One opening, holding `parent` weakly; `enabled` is the enabled set when it opens.
void configure_service_actions(GtkWindow* parent, std::vector<std::string> enabled, ServiceActionsDialogHooks hooks);

}  // namespace tw
