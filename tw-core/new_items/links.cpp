/*
 * Creates symbolic links for a batch of items in one destination folder and records what was made
 * for undo. Both batch functions check the count, the destination and the write guard first, then
 * hand link_each a function that makes one link. That function runs create_shortcut inside
 * retry_step, so a failure is put to the user through the shared FailurePrompt. create_shortcut
 * finds a free name by trying to create candidates in turn, not by looking first. Items and links
 * pass through link_each as addresses; the local-folder variant converts to paths and back.
 */
#include "tw-core/new_items/links.hpp"

#include <algorithm>
#include <functional>

#include "tw-core/base/gobject.hpp"
#include "tw-core/entry/entry.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/typed/typed.hpp"
#include "tw-core/new_items/new_names.hpp"
#include "tw-core/ops/rename.hpp"

namespace tw {

namespace {

// The message in checked_links_destination spells this number out, so change the two together.
constexpr std::size_t kLinkItemLimit = 100000;
// How many names create_shortcut tries for one item before it gives up.
constexpr int kLinkNameLimit = 10000;
// A limit in bytes, not characters, as Linux file systems count names; shortcut_name shortens to
// it.
constexpr std::size_t kNameBytes = 255;

// A folder that is writable but refuses links cannot hold them at all.
FileOpError symlink_error(GError* error, GFile* folder) {
  const std::string unsupported =
      translate("Shortcuts cannot be created here: this location does not support symbolic links.");
  // This branch replaces GIO's message with its own, so the error is freed here.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED)) {
    g_error_free(error);
    return FileOpError{FileOpError::Kind::NotSupported, unsupported};
  }
  // Linux reports EPERM when a file system has no symbolic links, and GIO shows that as permission
  // denied. Asking whether the folder is writable tells the two apart: if it is, links are what is
  // unsupported. If the query fails or the folder is read-only, the original error is passed on.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED)) {
    Ref<GFileInfo> info = adopt(g_file_query_info(folder, G_FILE_ATTRIBUTE_ACCESS_CAN_WRITE,
                                                  G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    if (info && g_file_info_get_attribute_boolean(info.get(), G_FILE_ATTRIBUTE_ACCESS_CAN_WRITE)) {
      g_error_free(error);
      return FileOpError{FileOpError::Kind::NotSupported, unsupported};
    }
  }
  return FileOpError::from_gio(error);
}

// Empty text is not a number. create_shortcut uses this to tell an ending like ".2024" from a file
// extension.
bool only_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return g_ascii_isdigit(c); });
}

// The name to try for the number-th free name.
std::expected<std::string, std::string> candidate_name(std::string_view base, bool is_folder, int number,
                                                       ShortcutNaming naming) {
  // Both suffix styles build their names in shortcut_name, which validates the name on every call.
  if (naming != ShortcutNaming::Numbered) return shortcut_name(base, is_folder, number);
  // The base stays the same for all numbers, so it is validated just for the first.
  if (number == 1)
    if (auto valid = validate_file_name(base); !valid) return std::unexpected(std::move(valid.error()));
  return numbered_new_name(base, is_folder, number);
}

std::string valid_text(const char* bytes) {
  GLibPtr<char> valid{g_utf8_make_valid(bytes, -1)};
  return valid.get();
}

// The refusal of a request that is empty, too long, no valid address or refused by the
// context's write check; the normal destination otherwise.
std::expected<std::string, FileOpError> checked_links_destination(std::size_t count, const std::string& folder,
                                                                  const OperationContext& context) {
  // Refuses the batch before anything is created. A zero count is an error too, not an empty
  // success.
  if (count == 0 || count > kLinkItemLimit)
    return std::unexpected(FileOpError::other(translate("Select between 1 and 100,000 items.")));
  auto destination = normalise_location(folder);
  if (!destination) return std::unexpected(FileOpError::other(std::move(destination.error())));
  // The guard gets the normalised address, so different spellings of one folder are judged alike.
  if (context.write_guard)
    if (auto refusal = (*context.write_guard)(*destination))
      return std::unexpected(FileOpError::from_node_error(*refusal));
  return std::move(*destination);
}

// One link per item until cancelled, each failure asked about through the context; `one` gives
// the link's address or nothing. The undo step lists exactly the links made.
LinksOutcome link_each(std::size_t count, const std::vector<std::string>& settled_items, OperationContext& context,
                       const std::function<std::optional<std::string>(FailurePrompt&, OperationReport&, std::size_t)>& one) {
  LinksOutcome outcome;
  // One prompt serves the whole run, so its state carries over from item to item.
  FailurePrompt prompt(context.on_failure, 0);
  for (std::size_t i = 0; i < count; ++i) {
    // Cancellation can come from the context or from a flag set in the report while an item was
    // handled. Links made before it stay in the outcome and remain undoable.
    if (context.cancelled() || outcome.report.cancelled) {
      outcome.report.cancelled = true;
      break;
    }
    auto link = one(prompt, outcome.report, i);
    // An item without a link is left out of settled, made and links, so undo never touches it.
    if (!link) continue;
    outcome.report.settled.push_back(settled_items[i]);
    // Reads the link's address before the next line moves it away. If the new item can't be read,
    // made lacks it, but links still records it for undo.
    if (auto made = read_made_item(*link)) outcome.report.made.push_back(std::move(*made));
    outcome.links.push_back(std::move(*link));
  }
  // Without a link there is no undo step. The lists are copied because the outcome keeps its own.
  if (!outcome.links.empty()) outcome.undo = UndoStep{undo::Links{outcome.links}, outcome.report.made};
  return outcome;
}

// The item's name, else its base name made valid text, else its address.
std::string link_name(const LinkItem& item) {
  if (!item.name.empty()) return item.name;
  std::string base = GioNode::from_uri(item.address).file_name();
  if (base.empty()) return item.address;
  return valid_text(base.c_str());
}

}  // namespace

// Without the suffix setting, whether extensions are shown makes no difference.
ShortcutNaming shortcut_naming(bool shortcut_suffix, bool extensions_shown) {
  if (!shortcut_suffix) return ShortcutNaming::Numbered;
  return extensions_shown ? ShortcutNaming::Suffix : ShortcutNaming::SuffixWithoutExtension;
}

// Builds "{name} - Shortcut" with a number from the second try on, and shortens the stem when the
// result is over the byte limit.
std::expected<std::string, std::string> shortcut_name(std::string_view name, bool is_folder, int number) {
  if (auto valid = validate_file_name(name); !valid) return std::unexpected(std::move(valid.error()));
  std::string_view stem = name;
  std::string_view extension;
  // Splits at the last dot, so the extension survives shortening. Folders have no extension, and a
  // leading dot as in ".bashrc" belongs to the stem.
  if (const std::size_t dot = name.rfind('.'); !is_folder && dot != std::string_view::npos && dot != 0) {
    stem = name.substr(0, dot);
    extension = name.substr(dot);
  }
  const std::string text = number <= 1 ? translate("{name} - Shortcut") : translate("{name} - Shortcut ({number})");
  // With the English text, a 251-byte stem plus ".txt" and the 11 bytes of " - Shortcut" makes 266
  // bytes. The stem shrinks character by character to 240 bytes, which gives exactly 255. The
  // candidate is built anew each time because translation and number change its length.
  while (!stem.empty()) {
    std::string candidate = fill_placeholders(
        text, {{"name", std::string(stem) + std::string(extension)}, {"number", std::to_string(number)}});
    if (candidate.size() <= kNameBytes) return candidate;
    // One character less, never half of one.
    const char* end = g_utf8_find_prev_char(stem.data(), stem.data() + stem.size());
    // With one character left, the previous character is the start itself; the stem becomes empty
    // and the loop ends in the error below.
    stem = stem.substr(0, end != nullptr ? std::size_t(end - stem.data()) : 0);
  }
  return std::unexpected(translate("This file name is too long to generate a duplicate name."));
}

// Creates one link in folder and returns its address. An empty name means the item's display name
// is the base. The item must be readable, since its type decides how the extension is treated.
std::expected<std::string, FileOpError> create_shortcut(const std::string& item,
                                                        const std::string& folder,
                                                        const std::string& name,
                                                        GCancellable* cancellable,
                                                        ShortcutNaming naming) {
  auto target_address = normalise_location(item);
  if (!target_address) return std::unexpected(FileOpError::other(std::move(target_address.error())));
  auto folder_address = normalise_location(folder);
  if (!folder_address) return std::unexpected(FileOpError::other(std::move(folder_address.error())));
  Ref<GFile> target = adopt(g_file_new_for_uri(target_address->c_str()));
  Ref<GFile> parent = adopt(g_file_new_for_uri(folder_address->c_str()));
  GError* error = nullptr;
  // Not following links lets a dangling link be an item too, and the new link points to that link,
  // not to its target.
  Ref<GFileInfo> info = adopt(g_file_query_info(target.get(), "standard::display-name,standard::type",
                                                G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, cancellable, &error));
  if (!info) return std::unexpected(FileOpError::from_gio(error));
  // A link among the items counts as a file.
  const bool is_folder = g_file_info_get_file_type(info.get()) == G_FILE_TYPE_DIRECTORY;
  std::string base = name.empty() ? g_file_info_get_display_name(info.get()) : name;
  // The link holds a local path, for items on a mounted share the one under its FUSE mount.
  std::optional<std::string> text = local_or_fuse_path(*target_address);
  // A symbolic link stores a path, so an item that has none can't be linked to.
  if (!text)
    return std::unexpected(FileOpError::other(
        translate("A shortcut can only point to an item on this computer or on a mounted share.")));
  // Removes the extension before the suffix is added: if ".txt" is hideable, "report.txt" gives
  // "report - Shortcut". An all-digit ending as in "report.2024" stays, and so does an extension
  // that would leave the base empty.
  if (naming == ShortcutNaming::SuffixWithoutExtension && !is_folder)
    if (auto extension = hideable_extension(base); extension && !only_digits(extension->substr(1)) &&
                                                   extension->size() < base.size())
      base.resize(base.size() - extension->size());
  // Creating and reacting to "exists" leaves no gap in which another program could take a name
  // that was just found free.
  for (int number = 1; number <= kLinkNameLimit; ++number) {
    // Checked before each try, since a folder with many taken names can keep this loop busy for
    // long.
    if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(FileOpError::cancelled());
    auto candidate = candidate_name(base, is_folder, number, naming);
    if (!candidate) return std::unexpected(FileOpError::other(candidate.error()));
    Ref<GFile> link = adopt(g_file_get_child(parent.get(), candidate->c_str()));
    // No cancellable: a link is made whole or not at all.
    if (g_file_make_symbolic_link(link.get(), text->c_str(), nullptr, &error))
      return std::string(GLibPtr<char>(g_file_get_uri(link.get())).get());
    // A taken name leads to the next number; a different failure would not go away with another
    // name and ends the search.
    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_EXISTS)) return std::unexpected(symlink_error(error, parent.get()));
    // GIO requires the error pointer to be null when it is passed to the next call.
    g_clear_error(&error);
  }
  return std::unexpected(FileOpError{FileOpError::Kind::Exists,
                                     translate("Every name for this shortcut is taken. Nothing was replaced.")});
}

// Runs create_shortcut as a step that can be tried again. more_items says whether further items
// follow this one.
std::optional<std::string> create_one_link(FailurePrompt& prompt, OperationReport& report, const LinkItem& item,
                                           bool more_items, const LinksRequest& request,
                                           GCancellable* cancellable) {
  const FailureItem failing{link_name(item), item.address, more_items};
  return retry_step<std::string>(prompt, report, failing, [&]() -> std::expected<std::string, FileOpError> {
    auto link = create_shortcut(item.address, request.destination, item.name, cancellable, request.naming);
    // A cancellation keeps its kind, so it can be told from a failure the user should be asked
    // about.
    if (link || link.error().kind == FileOpError::Kind::Cancelled) return link;
    // Every failure is asked about as one kind, with its own sentence.
    return std::unexpected(FileOpError::other(link.error().message()));
  });
}

std::expected<LinksOutcome, FileOpError> create_links(const LinksRequest& request, OperationContext& context) {
  // The normalised destination is used just for this check; create_shortcut normalises the
  // requested one again for each item.
  if (auto destination = checked_links_destination(request.items.size(), request.destination, context);
      !destination)
    return std::unexpected(std::move(destination.error()));
  std::vector<std::string> addresses;
  // Gathers the addresses in item order, since link_each settles items by index.
  for (const LinkItem& item : request.items) addresses.push_back(item.address);
  return link_each(request.items.size(), addresses, context,
                   [&](FailurePrompt& prompt, OperationReport& report, std::size_t i) {
                     return create_one_link(prompt, report, request.items[i], i + 1 < request.items.size(), request,
                                            context.cancellable.get());
                   });
}

// Wraps create_shortcut for callers that work with local paths: the target is an address, the
// folder and the result are paths. Errors are reduced to their sentence, so the caller can't see
// from them whether the work was cancelled.
std::expected<std::string, std::string> create_link_in_local_folder(const std::string& target,
                                                                    const std::string& folder_path,
                                                                    ShortcutNaming naming,
                                                                    GCancellable* cancellable) {
  const std::string not_local = translate("Links can only point to items on this computer.");
  Ref<GFile> file = adopt(g_file_new_for_uri(target.c_str()));
  GLibPtr<char> path{g_file_get_path(file.get())};
  if (!path) return std::unexpected(not_local);
  // The root, "." and ".." name no item a link could be named after.
  GLibPtr<char> base{g_path_get_basename(path.get())};
  const std::string_view last = base.get();
  if (last.empty() || last == "/" || last == "." || last == "..") return std::unexpected(not_local);
  Ref<GFile> folder = adopt(g_file_new_for_path(folder_path.c_str()));
  // create_shortcut expects addresses, so the folder path is converted first. The empty name
  // selects the item's display name.
  auto link = create_shortcut(target, GLibPtr<char>(g_file_get_uri(folder.get())).get(), "", cancellable, naming);
  if (!link) return std::unexpected(link.error().message());
  Ref<GFile> made = adopt(g_file_new_for_uri(link->c_str()));
  GLibPtr<char> made_path{g_file_get_path(made.get())};
  if (!made_path) return std::unexpected(not_local);
  return std::string(made_path.get());
}

// The local counterpart of create_one_link; the item's address is taken from the FailureItem that
// also describes it in the question.
std::optional<std::string> create_one_local_link(FailurePrompt& prompt, OperationReport& report,
                                                 const FailureItem& item, const LocalLinksRequest& request,
                                                 const std::string& folder_path, GCancellable* cancellable) {
  return retry_step<std::string>(prompt, report, item, [&]() -> std::expected<std::string, FileOpError> {
    auto link = create_link_in_local_folder(item.uri, folder_path, request.naming, cancellable);
    if (link) return std::move(*link);
    // A stop asks nothing.
    if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(FileOpError::cancelled());
    return std::unexpected(FileOpError::other(std::move(link.error())));
  });
}

// Differs from create_links in that the destination needs a local path and the items are plain
// addresses, named after their targets.
std::expected<LinksOutcome, FileOpError> create_links_in_local_folder(const LocalLinksRequest& request,
                                                                      OperationContext& context) {
  auto destination = checked_links_destination(request.items.size(), request.destination, context);
  if (!destination) return std::unexpected(std::move(destination.error()));
  Ref<GFile> folder = adopt(g_file_new_for_uri(destination->c_str()));
  GLibPtr<char> folder_path{g_file_get_path(folder.get())};
  // A destination without a local path refuses the whole batch before the first item.
  if (!folder_path)
    return std::unexpected(FileOpError::other(translate("Links can only be created in folders on this computer.")));
  return link_each(request.items.size(), request.items, context,
                   [&](FailurePrompt& prompt, OperationReport& report, std::size_t i) -> std::optional<std::string> {
                     const std::string& uri = request.items[i];
                     Ref<GFile> file = adopt(g_file_new_for_uri(uri.c_str()));
                     GLibPtr<char> base{g_file_get_basename(file.get())};
                     // The base name may not be valid UTF-8, so it is repaired for display, while
                     // the address stays unchanged for the work.
                     const FailureItem failing{base ? valid_text(base.get()) : uri, uri, i + 1 < request.items.size()};
                     auto path = create_one_local_link(prompt, report, failing, request, folder_path.get(),
                                                       context.cancellable.get());
                     if (!path) return std::nullopt;
                     Ref<GFile> link = adopt(g_file_new_for_path(path->c_str()));
                     // Back to an address, the form in which link_each reads the made item and
                     // records it for undo.
                     return std::string(GLibPtr<char>(g_file_get_uri(link.get())).get());
                   });
}

}  // namespace tw
