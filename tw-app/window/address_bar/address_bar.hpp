// The address bar: the location's icon, the crumb strip or the entry while the address is
// edited, a clear button and the typed-addresses chevron. The window shows each location in it
// and connects to its entry; the crumbs and the menu items only name window actions.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/location/crumbs.hpp"
#include "tw-core/location/titles.hpp"

G_BEGIN_DECLS
#define TW_TYPE_ADDRESS_BAR (tw_address_bar_get_type())
G_DECLARE_FINAL_TYPE(TwAddressBar, tw_address_bar, TW, ADDRESS_BAR, GtkBox)
G_END_DECLS

typedef struct _TwCrumbStrip TwCrumbStrip;

namespace tw {

struct SuggestionState;

enum class AddressMode { Crumbs, Entry };

class AddressBar {
 public:
  static GtkEntry* entry(TwAddressBar* bar);
  static TwCrumbStrip* crumbs(TwAddressBar* bar);
  static GtkWidget* icon(TwAddressBar* bar);
  static GtkWidget* clear_button(TwAddressBar* bar);
  static GtkWidget* edit_button(TwAddressBar* bar);

  // Puts the text into the entry, then shows the entry when the address is kept editable and
  // the crumbs otherwise.
  static void show_text(TwAddressBar* bar, const char* text);
  // New crumbs, text and icon; leaves the entry's text alone while the user types in it.
  static void show_location(TwAddressBar* bar, std::span<const Crumb> crumbs, const std::string& text,
                            LocationIcon icon);
  static bool is_editing(TwAddressBar* bar);
  static bool entry_has_focus(TwAddressBar* bar);
  // Shows the entry with the text, focused and all selected.
  static void begin_editing(TwAddressBar* bar, const char* text);
  static void select_all(TwAddressBar* bar);
  static void set_keep_editable(TwAddressBar* bar, bool keep);
  static bool keep_editable(TwAddressBar* bar);
  static std::string text(TwAddressBar* bar);
  // The crumb buttons, in order; hidden_crumbs only those the strip has collapsed. A deep
  // location gets buttons for its last crumbs only; earlier_crumbs are the ones before them.
  static std::vector<GtkWidget*> crumb_buttons(TwAddressBar* bar);
  static std::vector<GtkWidget*> hidden_crumbs(TwAddressBar* bar);
  static const std::vector<Crumb>& earlier_crumbs(TwAddressBar* bar);
  // The address of the crumb under a point in bar coordinates; none while editing.
  static std::optional<std::string> crumb_address_at(TwAddressBar* bar, double x, double y);
  // True while the bar itself writes the entry's text.
  static bool quiet(TwAddressBar* bar);

  // Suggestions under the entry (suggestions.cpp). Offered lists show only while the entry
  // still holds the text they were computed for and Escape has not dismissed them.
  static SuggestionState& suggestions(TwAddressBar* bar);
  // Under the empty entry: protocols and recent servers (protocol_popover.cpp).
  static GtkPopover* protocol_popover(TwAddressBar* bar);
  static void offer_suggestions(TwAddressBar* bar, const std::string& text, std::span<const std::string> texts);
  static void show_suggestions(TwAddressBar* bar, std::span<const std::string> texts);
  static void show_typed_history(TwAddressBar* bar);
  static void hide_suggestions(TwAddressBar* bar);
  static bool suggestions_shown(TwAddressBar* bar);
  static std::vector<std::string> suggestion_texts(TwAddressBar* bar);
  static std::optional<int> selected_suggestion(TwAddressBar* bar);
  static void move_suggestion(TwAddressBar* bar, int step);
  static void set_text_quietly(TwAddressBar* bar, const std::string& text);
  // The entry's capture-phase keys for the list; true when the key was taken.
  static bool suggestion_key(TwAddressBar* bar, guint keyval, GdkModifierType state);
};

// The shown text of an address for copying, without credentials and, for SMB, in backslash
// form without a trailing backslash.
std::string address_copy_text(const Environment& env, std::string_view address);

}  // namespace tw
