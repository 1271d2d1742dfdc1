// ShownItems (GObject type TwShownItems): a pane's store of FileItems without its hidden items
// while they are not shown, kept in step with the store through the store's own
// "items-changed". The sort model above reads its items from an array: through a filter list
// model, every read of an item walks the filter's bitset. Main thread only.
#pragma once

#include <gio/gio.h>

#include <functional>

G_BEGIN_DECLS
#define TW_TYPE_SHOWN_ITEMS (tw_shown_items_get_type())
G_DECLARE_FINAL_TYPE(TwShownItems, tw_shown_items, TW, SHOWN_ITEMS, GObject)
G_END_DECLS

namespace tw::shown_items {

[[nodiscard]] TwShownItems* create();  // a new reference, with no store
// Follows `store` (a list of FileItems, or none) from now on: one change for the whole list.
void set_store(TwShownItems* self, GListModel* store);
[[nodiscard]] GListModel* store(TwShownItems* self);  // borrowed; none before a store is set
// Hidden items join or leave in place, each run of them as its own change.
void set_show_hidden(TwShownItems* self, bool show);
[[nodiscard]] bool show_hidden(TwShownItems* self);
// Runs as the store tells a change, before anything of it is taken in or told on.
void set_before_change(TwShownItems* self, std::function<void(guint removed, guint added)> before);

}  // namespace tw::shown_items
