// The strip over the results of a search: a caption of what was searched, the scope, the search
// options (search in, kind, date modified, size, colour tag) and a clear button. It holds no
// search state: the window hands it what to show and reads the user's choices back when it
// signals "scope-changed", "options-changed" or "clear-requested" (no arguments).
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tw-core/search/facets.hpp"

G_BEGIN_DECLS
#define TW_TYPE_SEARCH_INFO_STRIP (tw_search_info_strip_get_type())
G_DECLARE_FINAL_TYPE(TwSearchInfoStrip, tw_search_info_strip, TW, SEARCH_INFO_STRIP, GtkBox)
G_END_DECLS

namespace tw {

// What the window shows of a search: its caption is "Searching…", the scope of the results
// (the road's label) or a failure's message.
struct SearchStripState {
  enum class Caption : std::uint8_t { Searching, Scope, Message };
  Caption caption = Caption::Searching;
  std::string message;
  bool capped = false;
  // The search kept only the query's first terms (the cache's term cut).
  bool terms_cut = false;
  std::uint8_t road = 0;      // a SearchRoad value
  std::uint8_t coverage = 0;  // 0, 2 or 3
};

[[nodiscard]] std::string search_scope_label(std::uint8_t road);
[[nodiscard]] std::optional<std::string> search_freshness_text(const SearchStripState& state);
[[nodiscard]] std::string search_empty_text(const SearchStripState& state);

class SearchInfoStrip {
 public:
  // Selected positions: the scope (0 this folder and its subfolders, 1 all cached folders) and
  // "search in" (0 file names, 1 names and contents).
  static guint scope_position(TwSearchInfoStrip* strip);
  static guint search_in_position(TwSearchInfoStrip* strip);
  static void set_scope_position(TwSearchInfoStrip* strip, guint position);
  static void set_search_in_position(TwSearchInfoStrip* strip, guint position);
  static GtkButton* clear_button(TwSearchInfoStrip* strip);
  // Bound to "cache-folder" and "save-search".
  static GtkButton* cache_button(TwSearchInfoStrip* strip);
  static GtkButton* save_button(TwSearchInfoStrip* strip);
  // "Keep search when changing folders": the window reads it when the tab moves on.
  static GtkToggleButton* keep_button(TwSearchInfoStrip* strip);
  [[nodiscard]] static bool keeps_search(TwSearchInfoStrip* strip);
  static GtkLabel* caption(TwSearchInfoStrip* strip);
  static GtkLabel* freshness(TwSearchInfoStrip* strip);
  // The option list titled with the name, in English or translated ("Search in", "Kind", "Date
  // modified", "Size"), or null.
  static GtkDropDown* option_button(TwSearchInfoStrip* strip, std::string_view name);
  // Chooses the list's option of that label; false when it has none.
  static bool choose_label(GtkDropDown* list, std::string_view label);
  // The facets the kind, date, size and tag lists select (no tag while colour tags are off).
  static SearchFacets options(TwSearchInfoStrip* strip);
  // Shows the state with these options, or hides the strip and resets it without one; no
  // signal is emitted for the strip's own changes. `shown` is whether the layout uses the strip.
  static void update(TwSearchInfoStrip* strip, const std::optional<SearchStripState>& state, const SearchFacets& facets,
                     bool contents, bool all_cached, bool shown);
};

}  // namespace tw
