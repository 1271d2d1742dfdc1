/*
 * Builds a widget that asks for a star on GitHub through a notice card. Init only hands build_card
 * and connect_card to a LazyNoticeCard; showing the widget or calling one of the StarPrompt
 * accessors then asks that holder for the card. connect_star_prompt passes the window to the
 * holder, and connect_card ties the card's three buttons to one shared handler. That handler hides
 * the prompt, records the dismissal in the app context and, for the star button alone, opens the
 * project's page.
 */
#include "tw-app/window/star_prompt/star_prompt.hpp"

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/icons/themed_icons.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/activation/activation.hpp"
#include "tw-app/window/about/about_dialog.hpp"
#include "tw-app/part_widget/part_widget.hpp"
#include "tw-app/window/update_notice/notice_card.hpp"
#include "tw-core/i18n/catalogue.hpp"

struct _TwStarPrompt {
  GtkWidget parent_instance;
  tw::LazyNoticeCard* card;
};

G_DEFINE_FINAL_TYPE(TwStarPrompt, tw_star_prompt, GTK_TYPE_WIDGET)

namespace tw {
namespace {

NoticeCard build_card(GtkWidget* host) {
  GtkWidget* star = new_themed_image("tw-star-20-symbolic", 20);
  NoticeCard card = NoticeCard::build(host, star, translate("Enjoying Tidewell?"));
  gtk_label_set_text(card.text, translate("Give us a star on GitHub to let us know!").c_str());
  gtk_button_set_label(card.primary, translate("Star on GitHub").c_str());
  gtk_button_set_label(card.secondary, translate("Dismiss").c_str());
  return card;
}

// Declared ahead of its definition because tw_star_prompt_init needs its address.
void connect_card(GtkWidget* host, const NoticeCard& card, BrowserWindow& window);

const NoticeCard& card_of(TwStarPrompt* part) { return part->card->card(GTK_WIDGET(part)); }

}  // namespace
}  // namespace tw

static void tw_star_prompt_init(TwStarPrompt* self) {
  self->card = new tw::LazyNoticeCard(tw::build_card, tw::connect_card);
  tw::LazyNoticeCard::prepare_host(GTK_WIDGET(self), tw::translate("Enjoying Tidewell?"));
}

// Asks for the card before chaining up, so that it is there by the time the parent class makes the
// widget visible.
static void tw_star_prompt_show(GtkWidget* widget) {
  (void)tw::card_of(TW_STAR_PROMPT(widget));
  GTK_WIDGET_CLASS(tw_star_prompt_parent_class)->show(widget);
}

// The holder is freed here and not in dispose: dispose can run more than once, and the accessors
// still read the pointer until finalize.
static void tw_star_prompt_finalize(GObject* object) {
  delete TW_STAR_PROMPT(object)->card;
  G_OBJECT_CLASS(tw_star_prompt_parent_class)->finalize(object);
}

static void tw_star_prompt_dispose(GObject* object) {
  tw::drop_part_children(GTK_WIDGET(object));
  G_OBJECT_CLASS(tw_star_prompt_parent_class)->dispose(object);
}

static void tw_star_prompt_class_init(TwStarPromptClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_star_prompt_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_star_prompt_finalize;
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  widget_class->show = tw_star_prompt_show;
  tw::init_part_widget_class(widget_class, "starprompt");
  gtk_widget_class_set_layout_manager_type(widget_class, GTK_TYPE_BIN_LAYOUT);
  gtk_widget_class_set_accessible_role(widget_class, GTK_ACCESSIBLE_ROLE_GROUP);
}

namespace tw {

TwStarPrompt* StarPrompt::create() { return TW_STAR_PROMPT(g_object_new(TW_TYPE_STAR_PROMPT, nullptr)); }
GtkLabel* StarPrompt::text(TwStarPrompt* part) { return card_of(part).text; }
GtkButton* StarPrompt::star_button(TwStarPrompt* part) { return card_of(part).primary; }
GtkButton* StarPrompt::dismiss_button(TwStarPrompt* part) { return card_of(part).secondary; }
GtkButton* StarPrompt::close_button(TwStarPrompt* part) { return card_of(part).close; }

void connect_star_prompt(TwStarPrompt* prompt, BrowserWindow& window) {
  prompt->card->connect_buttons(GTK_WIDGET(prompt), window);
}

namespace {

// Every button gets its own Refs on the heap. GLib frees it through the destroy notify when the
// handler goes away, so the handler itself must not delete it.
void connect_card(GtkWidget* host, const NoticeCard& card, BrowserWindow& window) {
  TwStarPrompt* prompt = TW_STAR_PROMPT(host);
  struct Refs {
    WeakObject<TwStarPrompt> prompt;
    WeakObject<TwBrowserWindow> window;
    bool star;
  };
  const std::pair<GtkButton*, bool> buttons[] = {
      {card.primary, true}, {card.secondary, false}, {card.close, false}};
  for (const auto& [button, star] : buttons)
    g_signal_connect_data(
        button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
          auto* r = static_cast<Refs*>(data);
          Ref<TwStarPrompt> p = r->prompt.lock();
          if (!p) return g_debug("Failed to upgrade `prompt`");
          // Hiding comes before the window is looked up, so the prompt closes even if the window
          // is gone; in that case nothing is recorded and no page opens.
          gtk_widget_set_visible(GTK_WIDGET(p.get()), FALSE);
          Ref<TwBrowserWindow> w = r->window.lock();
          if (!w) return g_debug("Failed to upgrade `window`");
          BrowserWindow& browser = BrowserWindow::of(w.get());
          // Without an app context the dismissal is skipped, but the star button still opens the
          // page.
          if (TwAppContext* context = browser.context()) AppContext::of(context).dismiss_star_prompt();
          if (r->star) open_in_web_browser(browser, kRepositoryAddress);
        }),
        new Refs{WeakObject<TwStarPrompt>(prompt), WeakObject<TwBrowserWindow>(window.widget()), star},
        +[](gpointer data, GClosure*) { delete static_cast<Refs*>(data); }, GConnectFlags(0));
}

}  // namespace

}  // namespace tw
