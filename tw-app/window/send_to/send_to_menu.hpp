// The "Send to" submenu of the item menus: its entries in order, each offered or refused as the
// menu's context says. The entries start no operation of their own; they name window actions.
#pragma once

#include "tw-app/menu_item/menu_item.hpp"
#include "tw-app/window/context_menu/item_menu_context.hpp"

namespace tw {

MenuItem send_to_menu(const ItemMenuContext& context);

}  // namespace tw
