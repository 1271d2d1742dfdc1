/*
 * Builds and checks the complete list of new names first, then renames the items one by one, so a
 * refused plan leaves the disk untouched. The plan keeps the order of the items, and the run
 * relies on this by pairing name i with item i. Failures of single items go through one shared
 * prompt and do not end the run unless they cancel it.
 */
#include "tw-core/ops/batch_rename.hpp"

#include <algorithm>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/plural.hpp"
#include "tw-core/ops/rename.hpp"

namespace tw {

// Padding counts digits only, and the minus sign goes in front afterwards: "Photo ##" gives "Photo
// 07" for 7, "Photo -07" for -7 and "Photo 123" for 123. A base without "#" comes back unchanged,
// whatever the number.
std::string number_batch_name(std::string_view base, std::int64_t number) {
  const std::size_t first = base.find('#');
  if (first == std::string_view::npos) return std::string(base);
  std::size_t width = 0;
  while (first + width < base.size() && base[first + width] == '#') ++width;
  std::string digits = std::to_string(number < 0 ? -number : number);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  if (number < 0) digits.insert(0, 1, '-');
  std::string out(base.substr(0, first));
  out += digits;
  out += base.substr(first + width);
  return out;
}

std::vector<std::string> batch_rename_names(const std::vector<BatchRenameItem>& items,
                                            std::string_view base, std::int32_t start) {
  std::vector<std::string> names;
  names.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    // 64 bits: a start near the top of the 32-bit range never wraps.
    const std::int64_t number = std::int64_t{start} + static_cast<std::int64_t>(i);
    names.push_back(number_batch_name(base, number) +
                    std::string(split_extension(items[i].name, items[i].whole_name)));
  }
  return names;
}

std::expected<std::vector<std::string>, FileOpError> plan_batch_rename(
    const BatchRenameOptions& options) {
  const std::string_view base = trim_white_space(options.base_name);
  if (base.empty()) return std::unexpected(FileOpError::other(translate("Enter a name for the items.")));
  std::vector<std::string> names = batch_rename_names(options.items, base, options.start);
  for (const std::string& name : names)
    if (auto valid = validate_file_name(name); !valid)
      return std::unexpected(FileOpError::other(std::move(valid.error())));
  // Sorting a copy puts equal names side by side while the returned list stays in item order. With
  // the base "Trip", a.jpg and b.jpg both become Trip.jpg and are refused, while a.jpg and b.png
  // pass.
  std::vector<std::string> sorted = names;
  std::ranges::sort(sorted);
  if (std::ranges::adjacent_find(sorted) != sorted.end())
    return std::unexpected(
        FileOpError::other(translate("Add # to the name, so each item gets its own number.")));
  return names;
}

std::expected<RenameRunReport, FileOpError> run_batch_rename(const BatchRenameOptions& options,
                                                             const OperationContext& context) {
  auto names = plan_batch_rename(options);
  if (!names) return std::unexpected(std::move(names.error()));
  RenameRunReport run;
  OperationReport& report = run.report;
  undo::Renames pairs;
  FailurePrompt prompt(context.on_failure, kRenameAction);
  for (std::size_t i = 0; i < options.items.size(); ++i) {
    if (context.cancelled()) {
      report.cancelled = true;
      break;
    }
    const BatchRenameItem& item = options.items[i];
    const bool more = i + 1 < options.items.size();
    auto done = rename_with_failure_question(item.uri, (*names)[i], item.name, more, prompt, report,
                                             context);
    // An item without a result was not renamed: a cancelled report ends the run, otherwise the
    // next item follows.
    if (!done) {
      if (report.cancelled) break;
      continue;
    }
    report.pairs.emplace_back(item.uri, done->new_uri);
    report.settled.push_back(done->new_uri);
    // The report lists the item even if its location stayed the same, but an undo step has nothing
    // to take back there.
    if (done->old_uri != done->new_uri) pairs.pairs.emplace_back(done->old_uri, done->new_uri);
  }
  if (!pairs.pairs.empty()) run.undo = UndoStep{std::move(pairs)};
  return run;
}

}  // namespace tw
