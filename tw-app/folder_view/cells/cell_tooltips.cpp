/*
 * Works out what the tooltip of a cell says and answers GTK's query-tooltip signal with it. Each
 * query looks up the item bound to the cell through CellOwners, checks whether its text is cut
 * off, collects the column's detail and a folder's summary where they can show, and lets
 * compose_cell_tooltip pick among them. A nullopt from one source means it has nothing to say, and
 * a nullopt at the end shows no tooltip. set_git_status_classes is separate and only switches CSS
 * classes.
 */
#include "tw-app/folder_view/cells/cell_tooltips.hpp"

#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/folder_view/cells/folder_summary.hpp"
#include "tw-app/folder_view/columns.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

bool layout_ellipsized(GtkLabel* label) {
  PangoLayout* layout = gtk_label_get_layout(label);
  return layout != nullptr && pango_layout_is_ellipsized(layout);
}

}  // namespace

std::optional<std::string> item_infotip(TwFileItem* item, const FolderSummary* summary) {
  const Entry& entry = file_item::entry(item).entry;
  std::vector<std::string> lines;
  if (entry.is_dir) {
    if (entry.meta.created)
      lines.push_back(translate_format("Date created: {date}", {{"date", format_timestamp(entry.meta.created)}}));
    if (summary != nullptr)
      for (std::string& line : folder_summary_lines(*summary)) lines.push_back(std::move(line));
  } else {
    if (!entry.type_label.empty()) lines.push_back(translate_format("Type: {type}", {{"type", entry.type_label}}));
    // The size is tested for presence, not for zero, so an empty file still gets its size line.
    if (entry.size) lines.push_back(translate_format("Size: {size}", {{"size", format_size_compact(*entry.size)}}));
    if (entry.modified)
      lines.push_back(translate_format("Date modified: {date}", {{"date", format_timestamp(entry.modified)}}));
  }
  if (lines.empty()) return std::nullopt;
  std::string out;
  for (const std::string& line : lines) {
    if (!out.empty()) out += "\n";
    out += line;
  }
  return out;
}

// A file cell answers with the caller's `shown` text, while inscriptions and labels answer with
// their own. Nullopt means that the text fits, is empty, or belongs to another kind of widget.
std::optional<std::string> overflow_text(GtkWidget* widget, std::string_view shown) {
  if (TW_IS_FILE_CELL(widget)) {
    if (layout_ellipsized(file_cell::name_label(TW_FILE_CELL(widget)))) return std::string(shown);
    return std::nullopt;
  }
  if (GTK_IS_INSCRIPTION(widget)) {
    const char* text = gtk_inscription_get_text(GTK_INSCRIPTION(widget));
    if (text == nullptr || *text == '\0') return std::nullopt;
    // The text is laid out again without a width limit to learn its full width: 180 pixels of text
    // in a 150 pixel cell give a tooltip, 150 in 150 give none.
    Ref<PangoLayout> layout = adopt(gtk_widget_create_pango_layout(widget, text));
    int width = 0;
    pango_layout_get_pixel_size(layout.get(), &width, nullptr);
    if (gtk_widget_get_width(widget) < width) return std::string(text);
    return std::nullopt;
  }
  if (GTK_IS_LABEL(widget) && layout_ellipsized(GTK_LABEL(widget)))
    return std::string(gtk_label_get_text(GTK_LABEL(widget)));
  return std::nullopt;
}

std::optional<std::string> compose_cell_tooltip(RowTooltip mode, bool column_cell, TwFileItem* item,
                                                const std::optional<std::string>& detail,
                                                const std::optional<std::string>& overflow,
                                                const FolderSummary* summary) {
  // The order of these tests is the priority: a column's detail wins in every mode, then the full
  // path, and a column cell never gets the item's description.
  if (detail) return detail;
  if (mode == RowTooltip::FullPath) return location_display_path(file_item::entry(item).entry.uri);
  if (column_cell) return overflow;
  if (mode == RowTooltip::Name) {
    std::optional<std::string> tip = item_infotip(item, summary);
    if (overflow && tip) return *overflow + "\n" + *tip;
    return overflow ? overflow : tip;
  }
  return overflow;
}

void connect_cell_tooltip(GtkWidget* cell, std::shared_ptr<CellOwners> owners, ColumnDetail detail,
                          bool column_cell) {
  gtk_widget_set_has_tooltip(cell, TRUE);
  connect(cell, "query-tooltip",
          [owners, detail = std::move(detail), column_cell](GtkWidget* widget, int, int, gboolean,
                                                             GtkTooltip* tooltip) -> gboolean {
            const OwnerEntry* entry = owners->entry_of_cell(widget);
            if (entry == nullptr) return FALSE;
            auto bound = entry->bound_item();
            if (!bound) return FALSE;
            TwFileItem* item = bound->second.get();
            std::string shown = file_item::shown_name(item, owners->shows_extensions());
            std::optional<std::string> overflow = overflow_text(widget, shown);
            RowTooltip mode = owners->row_tooltip;
            // NameOnly drops the description but still lets a cut-off name show in full.
            if (mode == RowTooltip::Name && owners->hides_infotips) mode = RowTooltip::NameOnly;
            std::optional<FolderSummary> summary;
            // Asked for only in the case where compose_cell_tooltip can use it.
            if (mode == RowTooltip::Name && !column_cell && file_item::entry(item).entry.is_dir)
              summary = folder_summary_for(file_item::entry(item).entry.uri, widget);
            // An unreadable folder keeps its creation date and loses just the summary lines.
            if (summary && summary->state == FolderSummary::State::Unreadable) summary.reset();
            std::optional<std::string> column_detail = detail ? detail(item) : std::nullopt;
            auto text = compose_cell_tooltip(mode, column_cell, item, column_detail, overflow,
                                             summary ? &*summary : nullptr);
            if (!text) return FALSE;
            gtk_tooltip_set_text(tooltip, text->c_str());
            return TRUE;
          })
      .release();
}

// `status` is an index into kClasses: 2 sets git-added and removes the other six, and nullopt
// removes all seven.
void set_git_status_classes(GtkWidget* widget, std::optional<int> status) {
  static constexpr const char* kClasses[7] = {"git-ignored", "git-untracked", "git-added", "git-renamed",
                                              "git-deleted", "git-modified",  "git-conflicted"};
  for (int i = 0; i < 7; ++i) widget_set_css_class(widget, kClasses[i], status && *status == i);
}

}  // namespace tw
