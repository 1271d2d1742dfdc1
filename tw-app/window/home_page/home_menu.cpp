/*
 * Builds the context menu model for one file out of entries made here and optional pieces the
 * caller supplies. item_menu works out the shown name from the address, tests it for an extension,
 * makes its own entries and then moves entries and pieces into the order of the chosen look. The
 * pieces come in by value and are emptied on the way, so one set serves one menu.
 */
#include "tw-app/window/home_page/home_menu.hpp"

#include <gio/gio.h>

#include "tw-app/window/actions/window_action.hpp"
#include "tw-app/window/context_menu/entry_builders.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {

namespace {

using A = WindowAction;

MenuItem entry(const char* label, const char* glyph, A action, const std::string& uri, const char* accel = nullptr) {
  MenuItem item = menu_entry_with_target(label, glyph, action, uri);
  if (accel != nullptr) item.accel_label = accel;
  return item;
}

// An absent piece adds nothing. The optional still counts as filled after the move, with a
// moved-from item inside, so a piece may be added only once per menu.
void add(std::vector<MenuItem>& out, std::optional<MenuItem>& piece) {
  if (piece) out.push_back(std::move(*piece));
}

}  // namespace

// "a.txt" has its dot at 1 of 5 characters and passes. ".profile" (dot at 0), "name." (dot last)
// and "README" (no dot) all fail.
bool name_has_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot != 0 && dot + 1 != name.size();
}

std::string home_item_name(const std::string& uri) {
  Ref<GFile> file = adopt(g_file_new_for_uri(uri.c_str()));
  GLibPtr<char> parse{g_file_get_parse_name(file.get())};
  GLibPtr<char> base{parse ? g_path_get_basename(parse.get()) : nullptr};
  return base ? std::string(base.get()) : uri;
}

ContextMenuModel HomePage::item_menu(const std::string& uri, bool is_favorite, HomeItemPieces pieces, bool modern) {
  const bool extension = name_has_extension(home_item_name(uri));
  MenuItem open = extension ? entry("Open", "OpenFile", A::OpenItemAt, uri, "Enter")
                            : entry("Open with", "OpenFile", A::OpenItemAt, uri, "Enter");
  MenuItem favourite = is_favorite ? entry("Remove from Favorites", "FavoriteStarFill", A::RemoveFromFavorites, uri)
                                   : entry("Add to Favorites", "FavoriteStar", A::AddToFavorites, uri);
  MenuItem location = entry("Open file location", "Folder", A::OpenFileLocationOf, uri);
  MenuItem remove = entry("Remove from list", "Cancel", A::RemoveFromRecent, uri);
  MenuItem path = entry("Copy as path", "CopyTo", A::CopyPathOf, uri, "Ctrl+Shift+C");
  MenuItem properties = entry("Properties", "Repair", A::PropertiesOf, uri, "Alt+Enter");
  MenuItem copy = entry("Copy", "Copy", A::CopyFolder, uri, "Ctrl+C");
  // Without an extension the first entry already reads "Open with", so the lists of programs are
  // dropped from both looks.
  if (!extension) {
    pieces.open_with_submenu.reset();
    pieces.open_with_entries.clear();
  }
  ContextMenuModel menu;
  std::vector<MenuItem>& out = menu.items;
  if (modern) {
    menu.strip.push_back(std::move(copy));
    add(menu.strip, pieces.share);
    if (pieces.first_app_icon) open = MenuItem::with_extra_text(std::move(open), pieces.first_app_icon);
    out.push_back(std::move(open));
    add(out, pieces.open_with_submenu);
    add(out, pieces.share_with);
    out.push_back(std::move(location));
    out.push_back(std::move(remove));
    out.push_back(std::move(favourite));
    MenuItem compress = compress_to_entry(uri);
    compress.glyph = "ZipFolder";
    out.push_back(std::move(compress));
    out.push_back(std::move(path));
    out.push_back(std::move(properties));
    if (!pieces.open_in.empty()) {
      out.push_back(MenuItem::make_separator());
      for (MenuItem& item : pieces.open_in) out.push_back(std::move(item));
    }
    return menu;
  }
  // This one separator is copied into every gap, which is why it is pushed without a move.
  const MenuItem separator = MenuItem::make_separator();
  open.bold = true;
  out.push_back(std::move(open));
  for (MenuItem& item : pieces.open_in) out.push_back(std::move(item));
  out.push_back(std::move(favourite));
  out.push_back(std::move(remove));
  for (MenuItem& item : pieces.open_with_entries) out.push_back(std::move(item));
  out.push_back(separator);
  out.push_back(std::move(path));
  add(out, pieces.share);
  out.push_back(entry("Restore previous versions", "History", A::PreviousVersionsOf, uri));
  // The separator is added together with its piece; otherwise an absent piece would leave two
  // separators in a row.
  if (pieces.send_to) {
    out.push_back(separator);
    add(out, pieces.send_to);
  }
  out.push_back(separator);
  out.push_back(std::move(copy));
  if (pieces.create_shortcut) {
    out.push_back(separator);
    add(out, pieces.create_shortcut);
  }
  out.push_back(separator);
  out.push_back(std::move(location));
  out.push_back(separator);
  out.push_back(std::move(properties));
  return menu;
}

}  // namespace tw
