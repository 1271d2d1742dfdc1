/*
 * Builds the text that tells a user which items a new archive lacks and which links were stored as
 * what they lead to. archive_items_report joins the two single reports; each of these gives an
 * empty string for an empty list, so emptiness alone decides what appears. Both lists are cut at
 * kLeftOutShown before their lines are joined, and the full count travels beside the cut list.
 */
#include "tw-core/archive/left_out.hpp"

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {
namespace {

// The text is only marked here; left_out_item_lines translates it. The default branch serves
// LeftOutKind::Special as well as values outside the enum.
const char* reason_of(LeftOutKind kind) {
  switch (kind) {
    case LeftOutKind::BrokenLink: return mark_translatable("a link whose target cannot be found");
    case LeftOutKind::LinkLoop: return mark_translatable("a link to a folder that holds it");
    case LeftOutKind::RemoteLink: return mark_translatable("a link on a server or device");
    case LeftOutKind::UnreadableName: return mark_translatable("a name that is not valid text");
    default: return mark_translatable("a special file, which holds no data");
  }
}

}  // namespace

std::vector<std::string> left_out_item_lines(std::span<const LeftOutItem> items, std::size_t limit) {
  std::vector<std::string> lines;
  // first() must not be asked for more than the span holds, so 3 items with a limit of 20 give 3
  // lines.
  for (const LeftOutItem& item : items.first(std::min(limit, items.size()))) {
    const std::string reason = translate(reason_of(item.reason));
    lines.push_back(fill_placeholders(translate("{name} ({reason})"), {{"name", item.path}, {"reason", reason}}));
  }
  return lines;
}

namespace {

// The lines one under the other, at most kLeftOutShown of `total`, the rest counted.
std::string joined_lines(const std::vector<std::string>& lines, std::size_t total) {
  std::string joined;
  for (const std::string& line : lines) joined += (joined.empty() ? "" : "\n") + line;
  // Relies on `lines` being cut at kLeftOutShown already, as the rest is worked out from `total`
  // alone: for 23 items, 20 lines stand above "…and 3 more."
  if (total > kLeftOutShown)
    joined += "\n" + translate_format("…and {count} more.", {{"count", std::to_string(total - kLeftOutShown)}});
  return joined;
}

}  // namespace

std::string left_out_report(std::string_view name, std::span<const LeftOutItem> items) {
  if (items.empty()) return {};
  // The size of `items` goes along because the cut lines no longer tell how many there were.
  const std::string joined = joined_lines(left_out_item_lines(items, kLeftOutShown), items.size());
  return translate_format("{name} was created without these items:\n\n{items}", {{"name", name}, {"items", joined}});
}

std::string followed_links_report(std::string_view name, std::span<const FollowedLink> links) {
  if (links.empty()) return {};
  std::vector<std::string> lines;
  for (const FollowedLink& link : links.first(std::min(kLeftOutShown, links.size())))
    lines.push_back(translate_format("{name} (from {target})", {{"name", link.path}, {"target", link.target}}));
  return translate_format("{name} holds what these links lead to, from outside the chosen items:\n\n{items}",
                          {{"name", name}, {"items", joined_lines(lines, links.size())}});
}

std::string archive_items_report(std::string_view name, std::span<const LeftOutItem> items,
                                 std::span<const FollowedLink> links) {
  std::string report = left_out_report(name, items);
  const std::string followed = followed_links_report(name, links);
  // The blank line goes in only between two reports, so a single one gets no stray line breaks.
  if (!report.empty() && !followed.empty()) report += "\n\n";
  return report + followed;
}

std::string archive_items_report_title(std::span<const LeftOutItem> items) {
  return items.empty() ? translate("Some links led outside the chosen items") : translate("Some items were not compressed");
}

}  // namespace tw
