// One folder of the search index on the Indexed folders page: its picture, name and place, the
// names cached and how it is watched, its status, and its actions; and the table of folders
// offered for the index, with a check box each for adding several at once.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/settings_page/index_candidates.hpp"
#include "tw-app/settings_page/settings_page.hpp"
#include "tw-core/search/index_root.hpp"

G_BEGIN_DECLS
#define TW_TYPE_INDEX_SUGGESTIONS (tw_index_suggestions_get_type())
G_DECLARE_FINAL_TYPE(TwIndexSuggestions, tw_index_suggestions, TW, INDEX_SUGGESTIONS, GtkBox)
G_END_DECLS

namespace tw {

// One change asked of the search cache.
struct IndexCommand {
  enum class Kind : std::uint8_t { AddFolder, AddTypedFolder, RefreshFolder, RefreshAll, StopIndexing, ClearCachedNames, RemoveFolder };
  Kind kind = Kind::RefreshAll;
  std::string uri;                 // the folder, or the typed text
  std::string label;               // AddFolder
  std::optional<std::string> base;  // AddTypedFolder: the folder relative text starts in
};

// Typed text as a folder: relative to the folder the user came from, else to the home folder.
[[nodiscard]] std::expected<std::string, std::string> resolve_typed_folder(const std::string& text,
                                                                           const std::optional<std::string>& origin);

// Runs the command against the page's search cache; its outcome is told through "message".
void run_index_command(TwSettingsPage* page, IndexCommand command);

// The local date-time of a Unix time, or "Not provided".
[[nodiscard]] std::string format_unix_date(std::optional<std::int64_t> seconds);
// The value label's tooltip: the watch failure, the root's failure, its last refresh, or none yet.
[[nodiscard]] std::string indexed_folder_tooltip(const IndexRoot& root);
[[nodiscard]] std::string indexed_folder_chip_text(const IndexRoot& root);
[[nodiscard]] const char* indexed_folder_chip_class(RootStatus status);

[[nodiscard]] GtkWidget* build_indexed_folder_row(const DescribedRoot& row, TwSettingsPage* page);
[[nodiscard]] bool rows_shown_equal(const std::vector<DescribedRoot>& a, const std::vector<DescribedRoot>& b);

class IndexSuggestions {
 public:
  [[nodiscard]] static TwIndexSuggestions* create(TwSettingsPage* page);
  // Rebuilds only when the list differs; the selection keeps the folders still offered.
  static void set_candidates(TwIndexSuggestions* table, const std::vector<IndexCandidate>& candidates);
  static void toggle(TwIndexSuggestions* table, const std::string& uri, bool on);
  // Unticks every folder.
  static void clear(TwIndexSuggestions* table);
  static void index_selected(TwIndexSuggestions* table);
  static void update_footer(TwIndexSuggestions* table);
  [[nodiscard]] static std::vector<std::string> selection(TwIndexSuggestions* table);
  [[nodiscard]] static GtkGrid* grid(TwIndexSuggestions* table);
};

}  // namespace tw
