/*
 * Counts in the background how many files of the shown folder its suggested rules would act on,
 * and shows the bar once that number is above zero. update_organizer_bar hides the bar, cancels
 * the count before it and then runs two asynchronous steps, loading the rules and planning them,
 * under one cancellable. The state hangs on the bar widget, so the other functions find a running
 * count or a dismissed folder through the bar. A callback touches the bar only if the window
 * lives, its count is not cancelled and the folder is still the shown one.
 */
#include "tw-app/window/organizer_bar/organizer_bar.hpp"

#include <set>
#include <string>

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/app_context/app_context.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/organize.hpp"
#include "tw-app/window/organizer_dialog/organizer_dialog.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/transfer/context.hpp"

namespace tw {

namespace {

constexpr const char* kStateKey = "tw-organizer-bar";

// Per window, on its bar: the folders dismissed in this window, and the count that runs now.
struct BarState {
  std::set<std::string> dismissed;
  Ref<GCancellable> counting;
};

// Creates the state on first use and gives it to the widget, whose destroy function deletes it.
// The reference is therefore valid only as long as the bar.
BarState& state_of(GtkBox* bar) {
  auto* state = static_cast<BarState*>(g_object_get_data(G_OBJECT(bar), kStateKey));
  if (state == nullptr) {
    state = new BarState;
    g_object_set_data_full(G_OBJECT(bar), kStateKey, state, [](gpointer p) { delete static_cast<BarState*>(p); });
  }
  return *state;
}

// Cancelling makes the callbacks of the running count return early; the empty reference then tells
// follow_organizer_preferences that no count runs.
void stop_count(BarState& state) {
  if (state.counting) g_cancellable_cancel(state.counting.get());
  state.counting = {};
}

}  // namespace

void organizer_bar_widget(GtkBox* bar, GtkLabel* text) {
  gtk_box_set_spacing(bar, 10);
  gtk_accessible_update_property(GTK_ACCESSIBLE(bar), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 translate("Organizer suggestion").c_str(), -1);
  GtkWidget* glyph = new_glyph_image(kIconArrowSwap, 16);
  gtk_widget_set_valign(glyph, GTK_ALIGN_CENTER);
  // Prepended to come before what the box already holds, while the buttons are appended after it.
  gtk_box_prepend(bar, glyph);
  gtk_label_set_xalign(text, 0);
  gtk_label_set_wrap(text, TRUE);
  gtk_widget_set_hexpand(GTK_WIDGET(text), TRUE);
  gtk_widget_add_css_class(GTK_WIDGET(text), "organizer-bar-text");
  const struct {
    const char* label;
    const char* action;
    const char* css;
  } buttons[] = {{"Review & Run…", "win.review-organizer-suggestion", "organizer-bar-review"},
                 {"Dismiss", "win.dismiss-organizer-suggestion", "organizer-bar-dismiss"}};
  for (const auto& b : buttons) {
    GtkWidget* button = gtk_button_new_with_label(translate(b.label).c_str());
    gtk_actionable_set_action_name(GTK_ACTIONABLE(button), b.action);
    gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
    gtk_widget_add_css_class(button, b.css);
    gtk_box_append(bar, button);
  }
  (void)state_of(bar);
}

std::string replace_count_placeholder(std::string_view text, std::size_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  for (std::size_t at = 0;;) {
    const std::size_t found = text.find("{count}", at);
    // Without a further placeholder `found` is npos, and the oversized length makes substr take
    // the whole tail. "a {count} b" with 12 gives "a ", then "12", then goes on at 2 + 7 = 9 with
    // " b".
    out += text.substr(at, found - at);
    if (found == std::string_view::npos) return out;
    out += digits;
    at = found + 7;
  }
}

void show_organizer_count(BrowserWindow& window, std::size_t count) {
  const std::string text = replace_count_placeholder(
      translate_plural("{count} file matches your organizer rules", "{count} files match your organizer rules", count),
      count);
  gtk_label_set_text(window.built().organizer_text, text.c_str());
  gtk_widget_set_visible(GTK_WIDGET(window.built().organizer_bar), TRUE);
}

void update_organizer_bar(BrowserWindow& window) {
  GtkBox* bar = window.built().organizer_bar;
  if (bar == nullptr) return;
  // Hidden before the early returns below, so none of them leaves the previous folder's suggestion
  // on screen.
  gtk_widget_set_visible(GTK_WIDGET(bar), FALSE);
  BarState& state = state_of(bar);
  stop_count(state);
  if (window.context() == nullptr || !organizer_available(window)) return;
  const std::string address = window.current_location();
  if (address.empty() || state.dismissed.contains(address)) return;
  OperationContext context;
  // The state's reference lets stop_count cancel this count. The callbacks keep their own, because
  // the state may hold a newer count's by the time they run.
  state.counting = context.cancellable;
  Ref<GCancellable> cancellable = context.cancellable;
  WeakObject<TwBrowserWindow> weak(window.widget());
  // A changed rules file is read and its patterns checked off the main loop: a large one would
  // hold the window at every folder change.
  AppContext::of(window.context())
      .load_organizer_rules_async(cancellable.get(), [context, weak, cancellable, address](LoadedRules loaded) {
        Ref<TwBrowserWindow> alive = weak.lock();
        if (!alive || g_cancellable_is_cancelled(cancellable.get())) return;
        BrowserWindow& w = BrowserWindow::of(alive.get());
        if (w.context() == nullptr) return;
        // Comes before the folder check, since the rules are not tied to one folder, and before
        // the loop below, which moves rules out of `loaded`.
        AppContext::of(w.context()).adopt_organizer_rules(loaded);
        if (w.current_location() != address) return;
        std::vector<OrganizerRule> suggested;
        for (OrganizerRule& rule : loaded.rules)
          if (rule.suggest_on_open && rule.enabled && same_location(rule.source_folder, address))
            suggested.push_back(std::move(rule));
        if (suggested.empty()) {
          // No plan follows, so the count ends here; left set, it would keep
          // follow_organizer_preferences from starting another.
          state_of(w.built().organizer_bar).counting = {};
          return;
        }
        plan_organizer_task(
            context, address, std::move(suggested),
            [weak, cancellable, address](std::expected<OrganizerPlan, FileOpError> plan) {
              Ref<TwBrowserWindow> alive = weak.lock();
              if (!alive || g_cancellable_is_cancelled(cancellable.get())) return;
              BrowserWindow& w = BrowserWindow::of(alive.get());
              if (w.current_location() != address) return;
              state_of(w.built().organizer_bar).counting = {};
              // A failed plan is passed over silently and the bar stays hidden.
              if (plan && acted_on_count(*plan) > 0) show_organizer_count(w, acted_on_count(*plan));
            });
      });
}

void follow_organizer_preferences(BrowserWindow& window) {
  GtkBox* bar = window.built().organizer_bar;
  if (bar == nullptr) return;
  BarState& state = state_of(bar);
  if (window.context() != nullptr && organizer_available(window)) {
    // A count under way or a shown suggestion already answers for the shown folder.
    if (!state.counting && !gtk_widget_get_visible(GTK_WIDGET(bar))) update_organizer_bar(window);
    return;
  }
  gtk_widget_set_visible(GTK_WIDGET(bar), FALSE);
  stop_count(state);
}

void dismiss_organizer_suggestion(BrowserWindow& window) {
  GtkBox* bar = window.built().organizer_bar;
  if (bar == nullptr) return;
  BarState& state = state_of(bar);
  if (const std::string address = window.current_location(); !address.empty()) state.dismissed.insert(address);
  // A count still running would otherwise show the bar again for the folder just dismissed.
  stop_count(state);
  gtk_widget_set_visible(GTK_WIDGET(bar), FALSE);
}

}  // namespace tw
