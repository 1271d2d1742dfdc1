// The prompt that asks for a rating, at the place of the update notice.
// Hook: the least form the window needs; its own subsystem grows it here.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS
#define TW_TYPE_STAR_PROMPT (tw_star_prompt_get_type())
G_DECLARE_FINAL_TYPE(TwStarPrompt, tw_star_prompt, TW, STAR_PROMPT, GtkWidget)
G_END_DECLS

namespace tw {

class StarPrompt {
 public:
  static TwStarPrompt* create();
  static GtkLabel* text(TwStarPrompt* part);
};

}  // namespace tw
