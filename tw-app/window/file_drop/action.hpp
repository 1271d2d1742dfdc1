// What a drop does: the action code chosen while a drag moves, the default between copy and move,
// and the drop menu that asks. File-system questions (same device, deletable, link-capable) run
// on short "drive-read" threads, at most four in the process, each awaited for two seconds.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

typedef struct _TwMenuPopover TwMenuPopover;

namespace tw {

class BrowserWindow;
struct MenuItem;

enum class DropActionCode : std::uint8_t {
  AskLocal = 0,
  AskExternal = 1,
  Copy = 2,
  Move = 3,
  Link = 4,
  ByDefault = 5,
  Refuse = 6,
};

// What the action code is chosen from.
struct DropFacts {
  bool local = false;            // the drag comes from this process
  bool own_secondary = false;    // an item drag of this process started with the secondary button
  GdkDragAction first_seen{};    // the actions the drop offered when first seen
  GdkDragAction current{};       // the actions it offers now
  GdkModifierType modifiers{};   // Shift, Control and Alt only
  bool drive_roots = false;      // every dragged item is a drive root (local drags only)
  bool view_items = false;       // a local item drag of a view, whose plain drop may move
};

[[nodiscard]] DropActionCode choose_drop_action(const DropFacts& facts);
// The code for a drop over the window now (first-seen actions and drive roots cached per window).
[[nodiscard]] DropActionCode choose_drop_action(BrowserWindow& window, GdkDrop* drop);
// The GDK action answered during motion; move is never a fallback.
[[nodiscard]] GdkDragAction answered_drag_action(DropActionCode code, GdkDragAction offered);
// The GDK action that carries a settled code out (copy, move or link), 0 otherwise.
[[nodiscard]] GdkDragAction drop_code_action(DropActionCode code);

// Every dragged item of the current item drag is a drive root (cached per drag).
[[nodiscard]] bool dragged_items_are_drive_roots(BrowserWindow& window);

// Runs `work` on a "drive-read" thread and hands its answer to `done` on the main thread; the
// fallback goes instead when four threads already run or no answer came within two seconds.
void drive_read(std::function<bool()> work, bool fallback, std::function<void(bool)> done);
// How many "drive-read" threads run now.
[[nodiscard]] int drive_reads_running();

// Every address lies on the destination's device (unknown devices are not the same).
[[nodiscard]] bool same_device_test(const std::vector<std::string>& addresses, const std::string& destination);
// The address has a local path inside the folder of archive-member copies.
[[nodiscard]] bool is_archive_copy(const std::string& address);
// ByDefault becomes Move on the same device, else Copy; other codes stay. `done` runs only while
// the window lives.
void default_drop_action(BrowserWindow& window, DropActionCode code, std::vector<std::string> addresses,
                         std::string destination, std::function<void(BrowserWindow&, DropActionCode)> done);

struct DropMenuChoices {
  bool copy = false;
  bool move = false;
  bool link = false;
  DropActionCode preferred = DropActionCode::ByDefault;  // Copy, Move, Link, or ByDefault for none
  bool operator==(const DropMenuChoices&) const = default;
};

// The destination has a local path on a file system that holds symbolic links. Blocks.
[[nodiscard]] bool link_capable_destination(const std::string& destination);
// The entries the drop menu offers for these items. Blocks.
[[nodiscard]] DropMenuChoices drop_menu_choices(const std::vector<std::string>& addresses,
                                                const std::string& destination, bool external);
// The menu's entries: each row's target names the choice and the request it belongs to.
[[nodiscard]] std::vector<MenuItem> drop_action_menu(const DropMenuChoices& choices, std::uint64_t request);

// Asks what an asking drop does: the menu shows at the drop point once its choices are known.
void start_drop_menu(BrowserWindow& window, std::vector<std::string> addresses, std::string destination,
                     DropActionCode code);
void show_drop_menu(BrowserWindow& window, const DropMenuChoices& choices);
// The window's drop menu, once built.
[[nodiscard]] TwMenuPopover* drop_menu_popover(BrowserWindow& window);
// The `drop-choice` action: "copy:N", "move:N", "link:N" or "cancel:N" for request N. Refused
// unless request N's menu is the one shown (or closing by that very choice).
void drop_choice(BrowserWindow& window, const std::string& target);

}  // namespace tw
