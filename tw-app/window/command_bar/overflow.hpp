// The command box's layout: the commands that fit are laid out from the start edge, the rest
// fall out from the end (New and See more never do) and are listed for the "See more" menu.
// Separators show only while they still separate two shown commands.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/menu_item/menu_item.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/base/gobject.hpp"

G_BEGIN_DECLS
#define TW_TYPE_COMMAND_OVERFLOW_LAYOUT (tw_command_overflow_layout_get_type())
G_DECLARE_FINAL_TYPE(TwCommandOverflowLayout, tw_command_overflow_layout, TW,
                     COMMAND_OVERFLOW_LAYOUT, GtkLayoutManager)
G_END_DECLS

typedef struct _TwMenuPopover TwMenuPopover;

namespace tw {

class CommandOverflowLayout {
 public:
  static TwCommandOverflowLayout* create();
  // The children the last allocation left out, separators excluded, in child order.
  static std::vector<Ref<GtkWidget>> hidden_commands(TwCommandOverflowLayout* layout);
  static void set_changed_handler(TwCommandOverflowLayout* layout, std::function<void()> handler);
  static void set_spacing(TwCommandOverflowLayout* layout, int spacing);
  static int spacing(TwCommandOverflowLayout* layout);
};

enum class RestoreScope { AllItems = 0, SelectedItems = 1 };

// What a command becomes in "See more".
struct OverflowEntry {
  enum class Kind { Plain, Menu, View, Filter, Restore };
  Kind kind = Kind::Plain;
  std::string label;
  std::string glyph;
  std::string action;  // "win.<id>" of a plain command
  std::shared_ptr<WeakObject<TwMenuPopover>> menu;  // the command's menu (Menu, View, Filter)
  std::shared_ptr<std::optional<std::string>> view_glyph;  // the bar's view-mode glyph (View)
  std::shared_ptr<RestoreScope> restore_scope;  // shared with the Restore button (Restore)

  static OverflowEntry plain(std::string label, std::string glyph, std::string action);
  static OverflowEntry of_menu(Kind kind, std::string label, std::string glyph,
                               TwMenuPopover* menu);
  MenuItem menu_item() const;
};

}  // namespace tw
