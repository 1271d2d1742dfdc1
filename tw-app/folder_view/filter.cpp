#include "tw-app/folder_view/filter.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>
#include <vector>

#include "tw-core/entry/entry.hpp"
#include "tw-core/entry/sort_key.hpp"
#include "tw-core/integration/picker_names.hpp"
#include "tw-core/wildcard/wildcard.hpp"

namespace tw {

// A request's globs compiled once for the whole listing, not once per name: the filter, its
// globs (each already cut to the request's text limit, and matched in linear time, so the listing
// takes every glob the name field takes) and its content types.
struct CompiledChooserGlobs {
  FileFilter filter;
  ChooserGlobs globs;
  std::vector<std::string> types;
};

namespace {

std::atomic<bool> extension_word_starts{false};

const CompiledChooserGlobs& compiled_globs(const FileFilter& filter) {
  thread_local std::optional<CompiledChooserGlobs> last;
  if (last && last->filter == filter) return *last;
  std::vector<std::string> types;
  for (const FilterPattern& p : filter.patterns)
    if (p.kind != FilterPattern::Kind::Glob) types.push_back(p.text);
  last.emplace(filter, ChooserGlobs(filter.patterns), std::move(types));
  return *last;
}

}  // namespace

void set_extension_word_starts(bool on) noexcept { extension_word_starts.store(on); }
// The reader is declared with the other flags mirrored from the preferences (app_context.hpp).
bool extension_word_starts_flag() { return extension_word_starts.load(); }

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
  chooser.compiled.reset();
  if (chooser.filter) chooser.compiled = std::make_shared<const CompiledChooserGlobs>(compiled_globs(*chooser.filter));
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
  const CompiledChooserGlobs& compiled = chooser.compiled ? *chooser.compiled : compiled_globs(*chooser.filter);
  if (compiled.globs.matches(e.name)) return true;
  if (!e.content_type) return false;
  return std::ranges::any_of(compiled.types,
                             [&](const std::string& type) { return g_content_type_is_a(e.content_type->c_str(), type.c_str()); });
}

bool FilterState::accepts(TwFileItem* item) const {
  const PreparedEntry& p = file_item::entry(item);
  if (p.entry.is_hidden && !show_hidden) return false;
  if (!pattern.matches(p.lowercase_name)) return false;
  if (!facet_matcher.matches(p.entry)) return false;
  return accepts_chooser(p.entry);
}

}  // namespace tw
