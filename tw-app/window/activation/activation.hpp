// Opening items: what an item calls for (a place, a program or its application, an archive, a
// link, a refusal), decided on a fresh query of the item, one activation per tab at a time,
// its result dropped when the user went elsewhere in that tab meanwhile.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tw-core/archive/zip_location.hpp"
#include "tw-core/entry/entry.hpp"

typedef struct _TwFolderPane TwFolderPane;

namespace tw {

class BrowserWindow;

struct ActivationTarget {
  enum class Kind : std::uint8_t { Navigate, Launch, Archive, Refused };
  Kind kind = Kind::Refused;
  std::string address;  // Navigate: where to go; Refused: the refusal text
};

[[nodiscard]] ActivationTarget activation_target(const Entry& entry);

[[nodiscard]] bool is_web_address(std::string_view text);

inline constexpr std::size_t kOpenSeveralQuestion = 16;

// The user opened the item at a position of a pane.
void activate_at(BrowserWindow& window, TwFolderPane* pane, guint position);
// The Open command on the active pane's selection; 16 items or more ask first.
void open_selected_items(BrowserWindow& window);
// Runs `open` at once for fewer than 16 items; from 16 on only after "Open" to the question.
void confirm_open_several(BrowserWindow& window, std::size_t count, std::function<void()> open);
void activate_entry(BrowserWindow& window, Entry entry);
// The desktop's web browser for the address; a failure goes to the toast.
void open_in_web_browser(BrowserWindow& window, const std::string& url);
// Hands the address to the desktop's default application for it; failures go to the toast.
// Opens a file inside an archive: a private read-only copy goes to its default application.
void open_archive_member_copy(BrowserWindow& window, const ZipLocation& place);
void open_with_default_application(BrowserWindow& window, const std::string& address);
// A shortcut among several opened items: its target opens (a folder is navigated to); a target
// that has gone asks about the broken shortcut.
void open_shortcut_of_several(BrowserWindow& window, const Entry& link);
// Any other file among several: a desktop entry file that is a link leads to its target, a web
// link to its page, and everything else opens with the default application of its type.
void open_file_of_several(BrowserWindow& window, const Entry& entry);
// The same for an activated item: a failure is reported as the activation's outcome.
void open_entry_with_default_application(BrowserWindow& window, std::uint64_t tab, const Entry& entry);
// Opens what a request from outside names, in order, each asked about first: a folder is
// shown, a file opens in its application, a refused item is told in the toast. With
// `first_here` the first address takes the current tab (a window made for the request);
// every other address opens in a new tab.
void open_addresses_task(BrowserWindow& window, std::vector<std::string> addresses, bool first_here);
// One address of such a request, with its query's entry (none when the query failed).
void open_queried_address(BrowserWindow& window, const std::string& address, std::optional<Entry> entry, bool new_tab);

}  // namespace tw
