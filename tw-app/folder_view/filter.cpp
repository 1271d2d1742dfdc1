#include "tw-app/folder_view/filter.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>
#include <vector>

#include "tw-core/entry/entry.hpp"
#include "tw-core/entry/sort_key.hpp"
#include "tw-core/wildcard/wildcard.hpp"

namespace tw {

namespace {

std::atomic<bool> extension_word_starts{false};

// A request's globs compiled once for the whole listing, not once per name: the last filter
// seen on this thread and its patterns (none for a type pattern or one past the bound).
struct CompiledChooserGlobs {
  FileFilter filter;
  std::vector<std::optional<WildcardPattern>> globs;
};

const CompiledChooserGlobs& compiled_globs(const FileFilter& filter) {
  thread_local std::optional<CompiledChooserGlobs> last;
  if (last && last->filter == filter) return *last;
  CompiledChooserGlobs compiled{filter, {}};
  for (const FilterPattern& p : filter.patterns) {
    // A request's glob comes from another program: bounded like every typed pattern.
    if (p.kind != FilterPattern::Kind::Glob || p.text.size() > kMaxWildcardPattern)
      compiled.globs.emplace_back();
    else
      // Folding in the matcher reads an ASCII name in one pass, with no lower-cased copy of it.
      compiled.globs.emplace_back(WildcardPattern(p.text, WildcardSyntax::WithSets, true));
  }
  last = std::move(compiled);
  return *last;
}

}  // namespace

void set_extension_word_starts(bool on) noexcept { extension_word_starts.store(on); }

bool FilterState::set_facets(const SearchFacets& f, const SearchFacets& t) {
  const bool changed = !(f == facets) || !(t == typed);
  facets = f;
  typed = t;
  GDateTime* now = g_date_time_new_now_local();
  if (now == nullptr) now = g_date_time_new_from_unix_utc(0);
  facet_matcher = FacetMatcher::combine(typed, facets, now);
  g_date_time_unref(now);
  // The matcher's dates move with the clock even when the facets stay.
  ++revision;
  return changed;
}

bool FilterState::set_text(std::string_view text) {
  SearchExpression next =
      SearchExpression::parse(text, [](std::string_view s) { return lowercase_text(s); });
  next.extensions = extension_word_starts.load();
  if (next == pattern) return false;
  pattern = std::move(next);
  ++revision;
  return true;
}

bool FilterState::set_chooser(ChooserListing listing) {
  if (listing == chooser) return false;
  chooser = std::move(listing);
  ++revision;
  return true;
}

bool FilterState::restricts_beyond_hidden() const {
  return !pattern.clauses.empty() || !facets.any() || !typed.any() || chooser.filter ||
         chooser.folders_only;
}

bool FilterState::accepts_chooser(const Entry& e) const {
  if (e.is_dir) return true;
  if (chooser.folders_only) return false;
  if (!chooser.filter) return true;
  const CompiledChooserGlobs& compiled = compiled_globs(*chooser.filter);
  // A name with other characters than ASCII is folded once, not once per pattern.
  const bool ascii = std::ranges::all_of(e.name, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  std::optional<std::string> folded;
  for (std::size_t i = 0; i < compiled.filter.patterns.size(); ++i) {
    const FilterPattern& p = compiled.filter.patterns[i];
    if (p.kind == FilterPattern::Kind::Glob) {
      if (!compiled.globs[i]) continue;
      if (ascii ? compiled.globs[i]->matches(e.name)
                : compiled.globs[i]->matches_folded(folded ? *folded : *(folded = fold_wildcard_case(e.name))))
        return true;
    } else if (e.content_type && g_content_type_is_a(e.content_type->c_str(), p.text.c_str())) {
      return true;
    }
  }
  return false;
}

bool FilterState::accepts(TwFileItem* item) const {
  const PreparedEntry& p = file_item::entry(item);
  if (p.entry.is_hidden && !show_hidden) return false;
  if (!pattern.matches(p.lowercase_name)) return false;
  if (!facet_matcher.matches(p.entry)) return false;
  return accepts_chooser(p.entry);
}

}  // namespace tw
