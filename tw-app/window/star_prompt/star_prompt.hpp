// The prompt that asks for a star for the project, in the corner of the update notice (which
// always wins). Either of its buttons ends it for good.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS
#define TW_TYPE_STAR_PROMPT (tw_star_prompt_get_type())
G_DECLARE_FINAL_TYPE(TwStarPrompt, tw_star_prompt, TW, STAR_PROMPT, GtkWidget)
G_END_DECLS

namespace tw {

class BrowserWindow;

class StarPrompt {
 public:
  static TwStarPrompt* create();
  static GtkLabel* text(TwStarPrompt* part);
  static GtkButton* star_button(TwStarPrompt* part);
  static GtkButton* dismiss_button(TwStarPrompt* part);
  static GtkButton* close_button(TwStarPrompt* part);
};

// The star button opens the project's page; it, "Dismiss" and the close button hide the prompt
// and end it in this run and later ones. The handlers hold the prompt and the window weakly.
void connect_star_prompt(TwStarPrompt* prompt, BrowserWindow& window);

}  // namespace tw
