/*
 * Gives several items one typed base name with rising numbers. The worker first has the base
 * cleaned and the resulting names checked, so a bad base ends the run before any item is renamed.
 * It then walks the items in order, and one counter shared by the whole run supplies the numbers.
 * Each item goes through the retry step, which calls the search for a free number again when the
 * user asks for another try. Finished renames are collected as address pairs for the report and
 * for a single undo step.
 */
#include "tw-core/ops/numbered_rename.hpp"

#include <glib.h>

#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/wildcard/wildcard.hpp"  // is_white_space

namespace tw {

namespace {

// From the last dot, when it is neither the first nor the last character.
std::string_view own_extension(std::string_view name) {
  // "a.tar.gz" gives ".gz", while ".profile" and "name." give an empty view. The result points
  // into the caller's text and must not outlive it.
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
  return name.substr(dot);
}

std::string folded(std::string_view text) {
  char* fold = g_utf8_casefold(text.data(), static_cast<gssize>(text.size()));
  std::string out(fold != nullptr ? fold : "");
  g_free(fold);
  return out;
}

// Walks back by whole characters, so a space of several bytes is removed complete. That walk needs
// valid UTF-8, so other text comes back unchanged.
std::string without_trailing_space(std::string_view text) {
  if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) return std::string(text);
  const char* end = text.data() + text.size();
  while (end > text.data()) {
    const char* previous = g_utf8_find_prev_char(text.data(), end);
    if (previous == nullptr || !is_white_space(g_utf8_get_char(previous))) break;
    end = previous;
  }
  return std::string(text.data(), static_cast<std::size_t>(end - text.data()));
}

bool only_space(std::string_view text) {
  for (const char* at = text.data(); at < text.data() + text.size(); at = g_utf8_next_char(at))
    if (!is_white_space(g_utf8_get_char(at))) return false;
  return true;
}

}  // namespace

FileOpError existing_name_error(FileOpError error, std::string_view name) {
  if (error.kind == FileOpError::Kind::Exists)
    error.sentence = translate_format("An item named “{name}” already exists. Nothing was overwritten.", {{"name", name}});
  return error;
}

std::string numbered_name(std::string_view base, std::uint64_t number, const NumberedRenameItem& item) {
  std::string name(base);
  name += " (" + std::to_string(number) + ")";
  if (!item.is_folder) name += own_extension(item.name);
  return name;
}

// Gives the cleaned base, or the first reason why it cannot be used. With the reference
// "photo.jpg", a typed "Trip.JPG" becomes "Trip", while "v1.2" keeps its ".2" because that is not
// the reference's extension.
std::expected<std::string, FileOpError> prepare_numbered_base(const NumberedRenameRequest& request) {
  std::string base = without_trailing_space(request.base_name);
  std::string_view typed = own_extension(base), reference = own_extension(request.reference_name);
  if (!request.reference_has_no_extension && !reference.empty() && !typed.empty() && folded(typed) == folded(reference))
    base.resize(base.size() - typed.size());
  // Tested after the extension is cut, since a typed " .jpg" can shrink to a lone space.
  if (base.empty() || only_space(base)) return std::unexpected(FileOpError::other(translate("Enter a name for the items.")));
  if (auto valid = validate_file_name(base); !valid) return std::unexpected(FileOpError::other(valid.error()));
  // The item count has the most digits of a run in which no name is taken: 120 items are checked
  // with "(120)". The check is made per item because extensions differ in length.
  const std::uint64_t largest = std::min<std::uint64_t>(request.items.size(), UINT32_MAX);
  for (const auto& item : request.items)
    if (auto valid = validate_file_name(numbered_name(base, largest, item)); !valid)
      return std::unexpected(FileOpError::other(valid.error()));
  return base;
}

std::expected<RenameOutcome, FileOpError> rename_to_next_number(const NumberedRenameItem& item, std::string_view base,
                                                               std::uint32_t& counter,
                                                               const OperationContext& context) {
  const auto parent = GioNode::from_uri(item.uri).parent();
  const std::string current = folded(item.name);
  // Taken names are counted for this item alone; the 10,001st one ends the search with an error,
  // whichever of the two checks below finds it.
  for (unsigned attempt = 1;; ++attempt) {
    const std::uint32_t number = counter;
    std::string candidate = numbered_name(base, number, item);
    // Stays at the largest value instead of wrapping round to 0.
    if (counter < UINT32_MAX) ++counter;
    // A candidate that differs from the present name only in case skips this look-up, because a
    // folder that ignores case would report the item itself as the obstacle.
    if (parent && folded(candidate) != current && parent->child(candidate).exists(context.cancellable.get())) {
      if (attempt > kNumberedNameAttempts) return std::unexpected(existing_name_error({FileOpError::Kind::Exists, {}}, candidate));
      continue;
    }
    // The name can still be taken between the look-up and this call, so an Exists error here also
    // moves on to the next number.
    auto renamed = rename_item(item.uri, candidate, context);
    if (renamed) return renamed;
    if (renamed.error().kind != FileOpError::Kind::Exists) {
      counter = number;  // a retry tries this number again
      return std::unexpected(renamed.error());
    }
    if (attempt > kNumberedNameAttempts) return std::unexpected(renamed.error());
  }
}

namespace {

// One item: the next free number, with the failure question on each failure (a retry tries the
// same number again).
std::optional<RenameOutcome> rename_with_retry(const NumberedRenameItem& item, std::string_view base,
                                               std::uint32_t& counter, const OperationContext& context,
                                               FailurePrompt& prompt, OperationReport& report,
                                               const FailureItem& failure_item) {
  return retry_step<RenameOutcome>(prompt, report, failure_item,
                                   [&] { return rename_to_next_number(item, base, counter, context); });
}

}  // namespace

std::expected<RenameRunReport, FileOpError> numbered_rename_worker(const NumberedRenameRequest& request,
                                                                  const OperationContext& context) {
  auto base = prepare_numbered_base(request);
  if (!base) return std::unexpected(base.error());
  RenameRunReport run;
  undo::Renames pairs;
  FailurePrompt prompt(context.on_failure, kRenameAction);
  // Lives outside the loop so that numbers carry on from item to item. If the second item fails
  // for a reason other than a taken name and is left out, the third one gets its number.
  std::uint32_t counter = 1;
  for (std::size_t i = 0; i < request.items.size(); ++i) {
    if (context.cancelled()) {
      run.report.cancelled = true;
      break;
    }
    const auto& item = request.items[i];
    const FailureItem failure_item{item.name, item.uri, i + 1 < request.items.size()};
    auto done = rename_with_retry(item, *base, counter, context, prompt, run.report, failure_item);
    if (!done) {
      // An empty result means the item was given up. Only a cancelled report ends the run;
      // otherwise the next item follows.
      if (run.report.cancelled) break;
      continue;
    }
    run.report.pairs.emplace_back(item.uri, done->new_uri);
    run.report.settled.push_back(done->new_uri);
    // An item whose address did not change has nothing to undo.
    if (done->old_uri != done->new_uri) pairs.pairs.emplace_back(done->old_uri, done->new_uri);
  }
  // Also reached after a cancel, so the renames already done can still be undone.
  if (!pairs.pairs.empty()) run.undo = UndoStep{std::move(pairs)};
  return run;
}

}  // namespace tw
