// Links to items in a folder: the links worker that every shortcut command runs, and the drive
// shortcuts that a paste or a drop makes in place of copying a whole drive.
// Hook: the item operations will own the links worker; this form makes a symbolic link per item
// under the window's naming and asks about each failure, but makes no link files.
#pragma once

#include <cstdint>
#include <optional>

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "tw-app/window/browser_window.hpp"
#include "tw-core/transfer/context.hpp"
#include "tw-core/transfer/failures.hpp"

namespace tw {

struct LinkItem {
  std::string address;
  std::string name;  // the link's name; empty for the item's own name
};

// How a shortcut is named: "{name} - Shortcut" (with or without the item's extension), or the
// name itself, then numbered.
enum class ShortcutNaming : std::uint8_t { Suffix = 0, SuffixWithoutExtension = 1, Numbered = 2 };
// Numbered without the shortcutSuffix preference; else the suffix, the extension kept only while
// the window shows extensions.
[[nodiscard]] ShortcutNaming shortcut_naming(bool shortcut_suffix, bool extensions_shown);
[[nodiscard]] ShortcutNaming window_shortcut_naming(const BrowserWindow& window);

struct LinksRequest {
  std::vector<LinkItem> items;
  std::string destination;
  ShortcutNaming naming = ShortcutNaming::Numbered;
};

// "{name} - Shortcut", then "{name} - Shortcut ({number})"; a long stem is cut so the name fits
// 255 bytes, the extension kept. The refusal's sentence for a name that cannot be used.
[[nodiscard]] std::expected<std::string, std::string> shortcut_name(std::string_view name, bool is_folder,
                                                                    int number);

struct LinksOutcome {
  OperationReport report;          // one failure line per item that got no link
  std::vector<std::string> links;  // the links made, in item order
};

// A link to the item in the folder under the first free name that the naming gives from
// `name` (blocking). It points at the item's local path, or its path under the GVfs mount; an
// existing item is never replaced.
std::expected<std::string, FileOpError> make_link(const std::string& item,
                                                  const std::string& folder,
                                                  const std::string& name,
                                                  GCancellable* cancellable,
                                                  ShortcutNaming naming = ShortcutNaming::Numbered);
// One item's link: a failure is asked about through the context (try again, skip, skip all),
// then recorded in the report; nothing for an item that got no link.
std::optional<std::string> create_one_link(FailurePrompt& prompt, OperationReport& report, const LinkItem& item,
                                           bool more_items, const LinksRequest& request,
                                           GCancellable* cancellable);
// Runs on a worker: one link per item until cancelled; a refused request (no items, too many,
// a destination that is no folder address) fails as a whole.
std::expected<LinksOutcome, FileOpError> create_links_worker(const LinksRequest& request,
                                                             OperationContext& context);

// Links to the items in the destination folder as a job of the window: recorded for undo, the
// new links shown, one toast for the items that got none; `done` follows on the main context.
void run_links_job(BrowserWindow& window, LinksRequest request,
                   std::move_only_function<void(BrowserWindow&)> done = {});

// Shortcuts to the drives in the destination as one operation of the window ("Preparing
// copy…"); `done` learns whether the link step ran: at once with true when there is nothing to
// link, with false when the window is busy (the toast says why) or a dialog holds it.
void create_links_task(BrowserWindow& window, std::vector<LinkItem> drives, std::string destination,
                       std::move_only_function<void(BrowserWindow&, bool)> done);

}  // namespace tw
