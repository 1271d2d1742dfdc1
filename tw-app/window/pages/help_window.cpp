/*
 * Cuts one built-in manual text into topics at its headings and shows a topic at a time in a
 * dialog with a drop-down. The text goes from help_manual through help_topics to show_help, whose
 * signal handler keeps the parsed list alive. Titles stay in English as lookup keys and are
 * translated only for display, so a title that contextual_help_topic returns must be changed in
 * both places.
 */
#include "tw-app/window/pages/help_window.hpp"

#include <memory>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/activation/activation.hpp"
#include "tw-app/window/about/about_dialog.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/page_kind.hpp"

namespace tw {
namespace {

// The manual. Maintainers: each "## " line starts a topic; its title must stay as the window
// looks it up.
constexpr std::string_view kManual = R"(Tidewell user manual. Topic titles are looked up by the program.

## Getting started
The navigation pane on the left holds Quick access, This PC, Network and the Recycle Bin. Pin a folder to Quick access from its menu or by dragging it there.
- Click a part of the path in the address bar to go there, or click after the path and type an address. Ctrl+L does the same.
- Back, Forward and Up are Alt+Left, Alt+Right and Alt+Up. F5 lists the folder again.
- Ctrl+T opens a tab, Ctrl+W closes it and Ctrl+Shift+T brings the last closed tab back. Ctrl+1 to Ctrl+9 and Alt+1 to Alt+9 choose a tab; Ctrl+N opens a window. Drag a tab out of the strip to give it a window of its own.
- Type the start of a name to select that item.
The full list of keys is in Settings > About > Keyboard shortcuts (Ctrl+?).

## Files and folders
The New menu makes folders, documents and links; a new item gets the next free name and is ready to be renamed.
- Cut, copy and paste work with other file managers too.
- F2 renames the selected item; with several items selected each gets the same name and the next free number. Characters that a name cannot hold cannot be typed.
- Delete moves items to the Recycle Bin, Ctrl+D as well, and Shift+Delete deletes them for good after asking.
- When a name is taken you choose whether to replace, skip or keep both.
- Ctrl+Z undoes the last change and Ctrl+Y redoes it.
- Copies show their progress; at most four jobs run at once, and jobs on overlapping folders wait for each other.

## Views and sorting
Choose the view mode and icon size in the View menu; split view shows two folders side by side, and the folder tree shows the folders of the navigation pane as a tree.
- Pictures, videos and documents can show previews; items can be grouped.
- Click a column heading to sort; Choose Details picks the columns. Folders can be expanded in place in the Details view.
- Right-click an empty part of the folder for its background menu.
- Ctrl+H shows hidden items. Alt+Shift+P shows the details pane, Alt+P the preview pane and F9 the navigation pane. File name extensions can be hidden.
- F11 is full screen; the text size is in the View menu.
- Ctrl+Shift+E and the keypad keys expand folders in the navigation pane. Ctrl+F5 lists again without cached data. Ctrl+Insert copies and Shift+Insert pastes.

## Search
Ctrl+F, Ctrl+E and F3 move to the search box. Searching a folder that you cache for search is faster; the cache holds names and paths only.
- Open file location goes from a result to its folder.
- A search is a step of the tab's history: Back returns to the folder.
- Search options narrow the results; search words such as kind:, datemodified: and size: do the same in the box.
- The filter bar can be switched on in Settings.

## Network locations
The Network view lists the computers and shares found on the network. Shares whose names end in $ are hidden shares; type their address to open them.
- Discovery finds computers that announce themselves; others are reached by typing their address.
- Map network drive gives a share a drive letter in the navigation pane.
- Network credentials can be remembered; sign out of a server from its menu to forget them.

## Turning on network discovery
Discovery needs desktop services: the GVfs network back ends (gvfs-backends), Avahi (avahi-daemon) and wsdd. Most distributions ship them in packages of these names.
- A firewall must let mDNS (UDP port 5353) and WS-Discovery (UDP port 3702) through.
- Without discovery you can still type a server's address, such as \\server\share or smb://server/share.

## Drives and phones
This PC lists drives, USB sticks and phones. A drive that is not mounted yet is mounted when you open it.
- Eject or Safely remove a drive from its menu before you unplug it.
- Shortcuts to drives can be pinned to Quick access.

## Recycle Bin
Deleted items wait in the Recycle Bin. Restore puts an item back where it was; Empty Recycle Bin deletes everything in it for good.

## Previous versions
The Previous Versions page of Properties lists snapshots of an item. Open shows a snapshot read-only in a new tab; Restore writes a separate copy and never overwrites the item.

## Properties
Properties opens in a window of its own. OK applies the changes and closes it, Cancel drops them, Apply keeps the window open.

## Administrator access
Open as administrator opens a local folder with administrator rights through admin:/// addresses. The desktop asks you to authenticate; the GVfs administrator back end must be installed. Tidewell itself always runs as your user.

## Service menus and scripts
Configure service actions lists the service menus and scripts that Tidewell reads from the usual folders of your desktop. Selected items are passed to them as paths.

## Settings and privacy
Folder Options and the Settings page (Ctrl+,) hold Appearance, Default apps and About. Tidewell uses the network only for network locations and, when you allow it, for update notices. The history of typed addresses and recent items can be cleared in Settings.

## Getting help
Report an issue opens the project's issue tracker. Say what you did, what you expected and what happened, and include the version from About.
)";

}  // namespace

std::string_view help_manual() { return kManual; }

// A heading counts only after a line break, so one at the very first character would be passed
// over. The lines "Intro", "## A", "x" and "## B" give topic A with body "x" and topic B with an
// empty body. Text with no heading gives an empty list.
std::vector<HelpTopic> help_topics(std::string_view manual) {
  std::vector<HelpTopic> topics;
  constexpr std::string_view kHeading = "\n## ";
  std::size_t at = manual.find(kHeading);
  while (at != std::string_view::npos) {
    const std::size_t start = at + kHeading.size();
    // The search resumes just after the current marker, and the piece ends before the line break
    // that opens the next one, so that break is still there to be matched. The last topic runs to
    // the end of the text.
    const std::size_t next = manual.find(kHeading, start);
    const std::string_view piece = manual.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start);
    const std::size_t line = piece.find('\n');
    std::string title(piece.substr(0, line));
    std::string body(line == std::string_view::npos ? std::string_view{} : piece.substr(line + 1));
    // Text made only of spaces, tabs and line breaks has no first position to cut from, so it
    // becomes empty instead of reaching substr with npos, which would throw.
    const auto trim = [](std::string& text) {
      const std::size_t first = text.find_first_not_of(" \t\r\n");
      const std::size_t last = text.find_last_not_of(" \t\r\n");
      text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    };
    trim(title);
    trim(body);
    // The whole trimmed body, inner line breaks included, is the key for translate, so an edit to
    // a topic's text also changes its key. The title is left in English because show_help compares
    // it with the requested topic.
    topics.push_back(HelpTopic{std::move(title), body.empty() ? body : translate(body)});
    at = next;
  }
  return topics;
}

// The first match wins, so the order is the priority: a search inside a network share gives
// "Search", not "Network locations". Each returned string has to equal a manual title exactly, or
// show_help falls back to the first topic.
std::string contextual_help_topic(BrowserWindow& window) {
  if (window.settings_shown()) return "Settings and privacy";
  if (SearchBox::has_search_text(window.parts().search_box)) return "Search";
  std::string address = window.current_location();
  std::string bare = address;
  if (!bare.empty() && bare.back() == '/') bare.pop_back();
  if (bare == "trash://" || bare == "trash:") return "Recycle Bin";
  const PageKind kind = classify_location_text(address);
  if (kind == PageKind::RecycleBin) return "Recycle Bin";
  if (kind == PageKind::Network) return "Network locations";
  // A folder inside an SMB share may not classify as the Network page itself, so the scheme is
  // checked as well.
  if (const auto split = address_scheme(address); split && location_scheme_kind(split->scheme) == SchemeKind::Smb)
    return "Network locations";
  if (kind == PageKind::ThisPc) return "Drives and phones";
  return "Getting started";
}

TwDialog* show_help(BrowserWindow& window, std::string_view topic) {
  auto topics = std::make_shared<std::vector<HelpTopic>>(help_topics(help_manual()));
  TwDialog* dialog = Dialog::create(GTK_WINDOW(window.widget()), translate("Tidewell Help"), "");
  Dialog& d = Dialog::of(dialog);
  std::vector<std::string> titles;
  for (const HelpTopic& t : *topics) titles.push_back(translate(t.title));
  // These pointers lead into titles, so they are taken only once titles is complete: a later
  // push_back could move the strings. GTK copies the texts and needs the closing null to find the
  // end.
  std::vector<const char*> strings;
  for (const std::string& t : titles) strings.push_back(t.c_str());
  strings.push_back(nullptr);
  GtkDropDown* choice = GTK_DROP_DOWN(gtk_drop_down_new_from_strings(strings.data()));
  d.add_labelled_field(translate("Topic"), GTK_WIDGET(choice));
  GtkLabel* body = dialog_message_label(dialog, "", "dialog-hint");
  // Index 0 stands when no title matches. The search compares the English titles, not the
  // translated ones in the list.
  guint index = 0;
  for (guint i = 0; i < topics->size(); ++i)
    if ((*topics)[i].title == topic) {
      index = i;
      break;
    }
  // State of the selection handler. It owns a share of the topics and is deleted by the closure's
  // destroy function when the handler goes; the label is a plain pointer without a reference.
  struct Shown {
    std::shared_ptr<std::vector<HelpTopic>> topics;
    GtkLabel* body;
  };
  g_signal_connect_data(choice, "notify::selected", G_CALLBACK(+[](GtkDropDown* drop, GParamSpec*, gpointer data) {
                          auto* shown = static_cast<Shown*>(data);
                          const guint at = gtk_drop_down_get_selected(drop);
                          // With nothing selected GTK reports GTK_INVALID_LIST_POSITION, the
                          // largest guint, which fails this test and leaves the old text standing.
                          if (at < shown->topics->size()) gtk_label_set_text(shown->body, (*shown->topics)[at].body.c_str());
                        }),
                        new Shown{topics, body}, +[](gpointer data, GClosure*) { delete static_cast<Shown*>(data); },
                        GConnectFlags(0));
  // A new drop-down already has its first entry selected, so choosing index 0 changes nothing and
  // sends no notification. The body is therefore set by hand on the next line; with an empty list
  // there is no element to read.
  gtk_drop_down_set_selected(choice, index);
  if (!topics->empty()) gtk_label_set_text(body, (*topics)[index].body.c_str());
  const unsigned report = d.add_response(translate("Report an issue"), DialogButtonStyle::Bordered);
  d.add_response(translate("Close"), DialogButtonStyle::Accent);
  d.present_focusing_default();
  WeakObject<TwBrowserWindow> weak(window.widget());
  // The window is held weakly because it can be gone by the time an answer arrives. The dialog is
  // closed first, whatever the window's state; the strong reference then lasts while the browser
  // is opened.
  d.run([dialog, report, weak](Answer answer) {
    if (answer) Dialog::of(dialog).close();
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return g_debug("Failed to upgrade `window`");
    if (answer == report)
      open_in_web_browser(BrowserWindow::of(alive.get()), std::string(kRepositoryAddress) + "/issues");
  });
  return dialog;
}

}  // namespace tw
