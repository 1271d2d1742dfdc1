/*
 * Deletes the sources of a copied move one at a time, each only while its present state still
 * matches the recorded one, and words a sentence on what stayed behind. The set of kept addresses
 * steers the walk: an item that stays is added to it, so the folder above finds it there and stays
 * too. This depends on the items coming children first. The counts gathered on the way are what
 * kept_sources_report turns into text.
 */
#include "tw-core/transfer/kept_sources.hpp"

#include <vector>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {
namespace {

bool changed_kind_or_identity(const ItemState& recorded, const ItemState& now) {
  const bool was_folder = recorded.kind == ItemKind::Folder;
  const bool is_folder = now.kind == ItemKind::Folder;
  if (was_folder != is_folder) return true;
  // An identity missing on either side proves nothing, so the item then passes as the same one.
  return recorded.identity && now.identity && *recorded.identity != *now.identity;
}

// Folder times and sizes change with their contents, so only other items compare them.
bool changed_content(const ItemState& recorded, const ItemState& now) {
  if (recorded.size != now.size) return true;
  return recorded.modified && now.modified && *recorded.modified != *now.modified;
}

}  // namespace

NodeResult<KeptSourceCounts> remove_moved_sources(std::span<const CopiedItem> items, std::set<std::string> kept,
                                                  const LocationGuard& check, const SourceRemover& remove) {
  KeptSourceCounts counts;
  // Taken before the loop, because the loop adds changed items and their folders to the same set.
  counts.could_not = kept.size();
  for (const CopiedItem& item : items) {
    const std::string uri = item.source.uri();
    if (kept.contains(uri)) continue;
    if (check) {
      if (auto allowed = check(uri); !allowed) return std::unexpected(allowed.error());
    }
    auto now = item.source.query_state(nullptr);
    if (!now) {
      // A source already gone needs no removal and is not counted.
      if (now.error().kind == NodeError::Kind::NotFound) continue;
      return std::unexpected(now.error());
    }
    if (changed_kind_or_identity(item.state, *now)) {
      kept.insert(uri);
      ++counts.changed;
      continue;
    }
    if (now->kind == ItemKind::Folder) {
      auto children = item.source.enumerate(nullptr);
      if (!children) return std::unexpected(children.error());
      if (!children->empty()) {
        // Removed children no longer show up and kept ones are in the set, so a child found in
        // neither state arrived after the copy. The folder itself enters no count.
        for (const GioNode& child : *children)
          if (!kept.contains(child.uri())) ++counts.appeared;
        kept.insert(uri);
        continue;
      }
    } else if (changed_content(item.state, *now)) {
      kept.insert(uri);
      ++counts.changed;
      continue;
    }
    // The remover gets the recorded state too, as the item may change between the check above and
    // the removal.
    auto removed = remove(item.source, item.state);
    if (!removed) return std::unexpected(removed.error());
    if (!*removed) {
      kept.insert(uri);
      ++counts.changed;
    }
  }
  return counts;
}

std::optional<std::string> kept_sources_report(const KeptSourceCounts& counts, std::string_view location) {
  std::vector<std::string> phrases;
  const auto phrase = [&](std::uint64_t count, std::string_view one, std::string_view many) {
    if (count == 0) return;
    phrases.push_back(fill_placeholders(translate_plural(one, many, count), {{"count", std::to_string(count)}}));
  };
  phrase(counts.could_not, "1 item could not be moved and was", "{count} items could not be moved and were");
  phrase(counts.changed, "1 item changed during the move and was", "{count} items changed during the move and were");
  phrase(counts.appeared, "1 item appeared in the source during the move and was",
         "{count} items appeared in the source during the move and were");
  if (phrases.empty()) return std::nullopt;
  std::string items;
  // Counts of 2, 0 and 1 give two phrases joined by one "; ".
  for (const std::string& p : phrases) items += (items.empty() ? "" : "; ") + p;
  return translate_format("{items} kept at {location}.", {{"items", items}, {"location", std::string(location)}});
}

}  // namespace tw
