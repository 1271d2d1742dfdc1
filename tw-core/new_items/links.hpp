// Shortcuts: symbolic links to items under names that say so ("{name} - Shortcut") or the
// item's own name numbered, never replacing anything. The worker asks about each item that gets
// no link. Blocking, for workers.
// Link files and internet shortcuts are made in link_files.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/ops/undo_step.hpp"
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
  std::optional<UndoStep> undo;    // Links with the links made, when any was
};

// A link to the item in the folder under the first free name that the naming gives from
// `name` (blocking). It points at the item's local path, or its path under the GVfs mount; an
// existing item is never replaced.
std::expected<std::string, FileOpError> create_shortcut(const std::string& item,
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
// a destination that is no valid address or that the context's write check refuses) fails as a
// whole.
std::expected<LinksOutcome, FileOpError> create_links(const LinksRequest& request, OperationContext& context);

// Links made only between local paths, as a drop makes them: the folder needs a local path,
// each target one whose last component is an ordinary name.
struct LocalLinksRequest {
  std::vector<std::string> items;
  std::string destination;
  ShortcutNaming naming = ShortcutNaming::Numbered;
};
// The new link's local path, or the sentence that says why there is none (blocking).
std::expected<std::string, std::string> create_link_in_local_folder(const std::string& target,
                                                                    const std::string& folder_path,
                                                                    ShortcutNaming naming,
                                                                    GCancellable* cancellable);
// One item's local link, a failure asked about and recorded as create_one_link does.
std::optional<std::string> create_one_local_link(FailurePrompt& prompt, OperationReport& report,
                                                 const FailureItem& item, const LocalLinksRequest& request,
                                                 const std::string& folder_path, GCancellable* cancellable);
// Runs on a worker: the drop's links, refused as a whole like create_links, and also for a
// destination without a local path.
std::expected<LinksOutcome, FileOpError> create_links_in_local_folder(const LocalLinksRequest& request,
                                                                      OperationContext& context);

}  // namespace tw
