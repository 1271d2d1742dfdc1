// The drop-down list of suggested addresses under the address bar's entry: rows, the keys that
// move through them while the entry keeps the keyboard, and choosing one.
#pragma once

#include <gtk/gtk.h>

#include <span>
#include <string>

namespace tw {

struct SuggestionState {
  GtkWidget* bar = nullptr;
  GtkEntry* entry = nullptr;
  GtkWidget* stack = nullptr;  // the entry's area: the popover takes its width
  bool* quiet = nullptr;       // the bar's own flag for its writes of the entry's text
  GtkPopover* popover = nullptr;  // these three are null until the list first shows
  GtkScrolledWindow* scroller = nullptr;
  GtkListBox* list = nullptr;
  std::string typed{};  // what the user last typed, or the row last chosen
  bool dismissed = false;
};

// Connects the entry; the popover (parented to the bar) is made when there is first something
// to show. Freed by free_suggestions.
SuggestionState* build_suggestions(GtkWidget* bar, GtkWidget* stack, GtkEntry* entry, bool* quiet);
void free_suggestions(SuggestionState* state);

GtkWidget* suggestion_row(const std::string& text);
// The row's text, or empty when its last child is no label.
std::string suggestion_row_text(GtkListBoxRow* row);
void scroll_row_into_view(SuggestionState& state, GtkListBoxRow* row);

}  // namespace tw
