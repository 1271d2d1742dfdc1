// What a folder model shows: hidden items, the typed name pattern, search facets and the
// restrictions of a file-chooser request.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <glib.h>

#include "tw-app/folder_view/item.hpp"
#include "tw-core/entry/colour_tags.hpp"
#include "tw-core/integration/file_chooser_request.hpp"
#include "tw-core/search/facets.hpp"
#include "tw-core/search/search_expression.hpp"

namespace tw {

struct FileFilter {
  std::string name;
  std::vector<FilterPattern> patterns;
  friend bool operator==(const FileFilter&, const FileFilter&) = default;
};
struct CompiledChooserGlobs;

struct ChooserListing {
  bool folders_only = false;
  std::optional<FileFilter> filter;
  // The filter's globs compiled, made by FilterState::set_chooser (change the filter only there);
  // without it each name looks them up again.
  std::shared_ptr<const CompiledChooserGlobs> compiled;
  friend bool operator==(const ChooserListing& a, const ChooserListing& b) {
    return a.folders_only == b.folders_only && a.filter == b.filter;
  }
};

// Mirrors the extensionWordStarts preference; main thread.
void set_extension_word_starts(bool on) noexcept;

struct FilterState {
  SearchExpression pattern;
  bool show_hidden = false;
  SearchFacets facets;
  SearchFacets typed;
  FacetMatcher facet_matcher;
  ChooserListing chooser;
  // Goes up with every change through the setters below, so what was found under one filter
  // is known to be stale (show_hidden is compared on its own).
  std::uint64_t revision = 0;

  bool set_facets(const SearchFacets& facets, const SearchFacets& typed);
  bool set_text(std::string_view text);
  bool set_chooser(ChooserListing listing);
  // Anything left out besides hidden items.
  [[nodiscard]] bool restricts_beyond_hidden() const;
  [[nodiscard]] bool accepts(TwFileItem* item) const;
  [[nodiscard]] bool accepts_chooser(const Entry& entry) const;
};

}  // namespace tw
