/*
 * Puts the paths of the selected items, or of the shown location when nothing is selected, on the
 * clipboard as quoted text. copy_paths gathers the addresses, paths_as_text skips pages such as
 * Home and joins the rest with newlines, and quoted_path_line quotes each path for a shell. If no
 * path remains, a toast appears and the clipboard text is not set.
 */
#include "tw-app/window/copy_path/copy_path.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <format>

#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/clipboard_items.hpp"
#include "tw-app/window/location_view.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/page_kind.hpp"

namespace tw {
namespace {

// Needs an unsigned byte: as a negative char, the bytes of non-ASCII UTF-8 letters would count as
// control characters.
bool control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Looks for characters that are special within double quotes. A single quote is not among them, so
// it's becomes "it's".
bool needs_single_quotes(std::string_view text) {
  for (unsigned char c : text)
    if (c == '$' || c == '`' || c == '\\' || c == '"' || c == '!' || control(c)) return true;
  return false;
}

}  // namespace

std::string quoted_path_line(std::string_view shown) {
  if (!needs_single_quotes(shown)) return std::format("\"{}\"", shown);
  std::string out = "'";
  bool open = true;
  for (unsigned char c : shown) {
    // Control characters are written as escapes between quoted parts, so a newline in a name
    // cannot split the line: a, newline, b gives 'a'$'\x0a''b'.
    if (control(c)) {
      if (open) out += '\'';
      out += std::format("$'\\x{:02x}'", c);
      open = false;
      continue;
    }
    if (!open) {
      out += '\'';
      open = true;
    }
    if (c == '\'')
      out += "'\\''";
    else
      out += static_cast<char>(c);
  }
  if (open) out += '\'';
  return out;
}

std::optional<std::string> paths_as_text(std::span<const std::string> addresses,
                                         std::optional<std::string> fallback,
                                         const Environment& env) {
  std::vector<std::string> list(addresses.begin(), addresses.end());
  // The fallback serves only an empty selection, not one whose addresses are all skipped below.
  if (list.empty() && fallback) list.push_back(*fallback);
  std::string text;
  bool any = false;
  for (const std::string& address : list) {
    const PageKind kind = classify_location_text(address);
    if (kind == PageKind::Home || kind == PageKind::ThisPc || kind == PageKind::Network ||
        kind == PageKind::Settings)
      continue;
    if (any) text += '\n';
    text += quoted_path_line(address_copy_text(env, address));
    any = true;
  }
  if (!any) return std::nullopt;
  return text;
}

void copy_paths(BrowserWindow& window, std::span<const std::string> selected_addresses) {
  std::optional<std::string> fallback;
  if (!window.current_location().empty()) fallback = window.current_location();
  const std::optional<std::string> text = paths_as_text(selected_addresses, fallback, location_environment(window));
  if (!text) {
    window.show_toast(translate("Open a folder first."));
    return;
  }
  gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(window.widget())), text->c_str());
  clipboard_keeper(window);
}

}  // namespace tw
