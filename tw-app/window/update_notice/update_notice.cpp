/*
 * A widget that offers an update on a card, made only when it is first shown or asked for. The
 * `shown` offer is the state everything turns on: show() sets it and fills the card from it, and
 * the click handlers read it at the moment of the click. The primary button leads to the window's
 * update check, while Later and the close button put the release aside. Class functions written
 * for GObject manage the two C++ members by hand.
 */
#include "tw-app/window/update_notice/update_notice.hpp"

#include <new>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/part_widget/part_widget.hpp"
#include "tw-app/window/update_notice/notice_card.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

// GObject allocates this struct as zeroed memory and runs no C++ constructors or destructors on
// it. The C++ members are therefore pointers, created in init and deleted in finalize.
struct _TwUpdateNotice {
  GtkWidget parent_instance;
  tw::LazyNoticeCard* card;
  std::optional<tw::UpdateOffer>* shown;
};

G_DEFINE_FINAL_TYPE(TwUpdateNotice, tw_update_notice, GTK_TYPE_WIDGET)

namespace tw {
namespace {
// Declared ahead because init passes both functions to the lazy card before their bodies appear.
NoticeCard build_card(GtkWidget* host);
void connect_card(GtkWidget* host, const NoticeCard& card, BrowserWindow& window);
}  // namespace
}  // namespace tw

static void tw_update_notice_init(TwUpdateNotice* self) {
  self->shown = new std::optional<tw::UpdateOffer>();
  self->card = new tw::LazyNoticeCard(tw::build_card, tw::connect_card);
  // Sets the accessible label while there is no card yet. build_card uses the same title, so the
  // label stays the same once the card is made.
  tw::LazyNoticeCard::prepare_host(GTK_WIDGET(self), tw::translate("Update available"));
}

// The card is made before the parent class shows the widget, so the notice does not become visible
// without its content.
static void tw_update_notice_show(GtkWidget* widget) {
  (void)TW_UPDATE_NOTICE(widget)->card->card(widget);
  GTK_WIDGET_CLASS(tw_update_notice_parent_class)->show(widget);
}

// GObject may dispose an object more than once, so only the child widgets go here; the C++ members
// stay valid until finalize.
static void tw_update_notice_dispose(GObject* object) {
  tw::drop_part_children(GTK_WIDGET(object));
  G_OBJECT_CLASS(tw_update_notice_parent_class)->dispose(object);
}

// Runs once, at the very end. The card object holds plain pointers to its widgets, so deleting it
// frees none of them; they belong to the widget tree taken down in dispose.
static void tw_update_notice_finalize(GObject* object) {
  delete TW_UPDATE_NOTICE(object)->shown;
  delete TW_UPDATE_NOTICE(object)->card;
  G_OBJECT_CLASS(tw_update_notice_parent_class)->finalize(object);
}

static void tw_update_notice_class_init(TwUpdateNoticeClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_update_notice_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_update_notice_finalize;
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  widget_class->show = tw_update_notice_show;
  tw::init_part_widget_class(widget_class, "updatenotice");
  // The card is the host's single child, and the bin layout gives it the host's whole area.
  gtk_widget_class_set_layout_manager_type(widget_class, GTK_TYPE_BIN_LAYOUT);
  gtk_widget_class_set_accessible_role(widget_class, GTK_ACCESSIBLE_ROLE_GROUP);
}

namespace tw {
namespace {

// The kind of installation counts too, because it decides both the sentence and the primary
// button's label even when the versions are equal.
bool same_offer(const UpdateOffer& a, const UpdateOffer& b) {
  return a.current == b.current && a.latest == b.latest && a.installation == b.installation;
}

bool installable(const UpdateOffer& offer) { return offer.installation == Installation::DebianPackage; }

// Both buttons and the close button: the notice's offer, and its window, while both exist.
template <typename F>
void on_click(GtkButton* button, TwUpdateNotice* notice, BrowserWindow& window, F&& act) {
  // Both references are weak: the notice owns the button, so a strong one held by the button's
  // handler would form a cycle that keeps the notice alive.
  struct Refs {
    WeakObject<TwUpdateNotice> notice;
    WeakObject<TwBrowserWindow> window;
    F act;
  };
  auto* refs = new Refs{WeakObject<TwUpdateNotice>(notice), WeakObject<TwBrowserWindow>(window.widget()),
                        std::forward<F>(act)};
  // The handler's data belongs to the connection, and GLib deletes it through the last callback
  // when the connection goes.
  g_signal_connect_data(button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                          auto* r = static_cast<Refs*>(data);
                          Ref<TwUpdateNotice> n = r->notice.lock();
                          if (!n) return g_debug("Failed to upgrade `notice`");
                          Ref<TwBrowserWindow> w = r->window.lock();
                          if (!w) return g_debug("Failed to upgrade `window`");
                          // Read at click time, so one connection serves every later offer. It is
                          // a copy because acting on it may change the stored offer while the
                          // action still uses it.
                          const auto offer = *n->shown;
                          if (offer) r->act(BrowserWindow::of(w.get()), *offer);
                        }),
                        refs, +[](gpointer data, GClosure*) { delete static_cast<Refs*>(data); }, GConnectFlags(0));
}

const NoticeCard& card_of(TwUpdateNotice* part) { return part->card->card(GTK_WIDGET(part)); }

// The primary button gets no label here, as it depends on the offer; show() sets it.
NoticeCard build_card(GtkWidget* host) {
  NoticeCard card = NoticeCard::build(host, new_glyph_image("Download", 20), translate("Update available"));
  gtk_button_set_label(card.secondary, translate("Later").c_str());
  return card;
}

// The release is put aside in every window now and in later runs.
void dismiss_update_notice(BrowserWindow& window, const UpdateOffer& offer) {
  TwAppContext* context = window.context();
  if (context == nullptr) return;
  AppContext& app = AppContext::of(context);
  // Two steps with different reach: the update service is told at once, and the settings patch
  // records the same version as text.
  Updates::of(app.updates()).dismiss_notice(offer.latest);
  PreferencesPatch patch;
  patch.update_notice_dismissed = offer.latest.text();
  app.change_settings(std::move(patch));
}

}  // namespace

std::string update_notice_text(const UpdateOffer& offer) {
  const std::string latest = offer.latest.text();
  const std::string current = offer.current.text();
  // The whole sentence is chosen before the versions are filled in, so translators can place both
  // freely. For 1.5 over 1.4, {latest} becomes 1.5 and {current} 1.4.
  return fill_placeholders(installable(offer) ? translate("Tidewell {latest} is ready to install. You have {current}.")
                                              : translate("Tidewell {latest} is available. You have {current}."),
                           {{"latest", latest}, {"current", current}});
}

TwUpdateNotice* UpdateNotice::create() { return TW_UPDATE_NOTICE(g_object_new(TW_TYPE_UPDATE_NOTICE, nullptr)); }
// This accessor and the three button accessors make the card if there is none yet; shown_offer
// does not.
GtkLabel* UpdateNotice::text(TwUpdateNotice* part) { return card_of(part).text; }
GtkButton* UpdateNotice::primary_button(TwUpdateNotice* part) { return card_of(part).primary; }
GtkButton* UpdateNotice::later_button(TwUpdateNotice* part) { return card_of(part).secondary; }
GtkButton* UpdateNotice::close_button(TwUpdateNotice* part) { return card_of(part).close; }
const std::optional<UpdateOffer>& UpdateNotice::shown_offer(TwUpdateNotice* part) { return *part->shown; }

void UpdateNotice::show(TwUpdateNotice* part, const std::optional<UpdateOffer>& offer) {
  std::optional<UpdateOffer>& shown = *part->shown;
  // With nothing shown and nothing offered there is nothing to hide, and the card is not built for
  // it.
  if (!shown && !offer) return;
  // Status changes can repeat the same offer; the text and visibility are then left untouched.
  if (shown && offer && same_offer(*shown, *offer)) return;
  // Stored before the widget becomes visible, so a click always finds the offer that the card
  // describes.
  shown = offer;
  if (!offer) {
    // The card itself stays and is filled again for the next offer.
    gtk_widget_set_visible(GTK_WIDGET(part), FALSE);
    return;
  }
  const NoticeCard& card = card_of(part);
  gtk_label_set_text(card.text, update_notice_text(*offer).c_str());
  const std::string label = installable(*offer) ? translate("Install update…") : translate("Details…");
  gtk_button_set_label(card.primary, label.c_str());
  // Shown last, once the text and label fit the offer.
  gtk_widget_set_visible(GTK_WIDGET(part), TRUE);
}

void UpdateNotice::connect_buttons(TwUpdateNotice* part, BrowserWindow& window) {
  part->card->connect_buttons(GTK_WIDGET(part), window);
}

namespace {

void connect_card(GtkWidget* host, const NoticeCard& card, BrowserWindow& window) {
  TwUpdateNotice* part = TW_UPDATE_NOTICE(host);
  // The offer goes unused, but on_click still requires one, so the button does nothing while no
  // offer is shown.
  on_click(card.primary, part, window, [](BrowserWindow& w, const UpdateOffer&) {
    // The pending request is cleared before the action opens the check, and the action runs even
    // without a context.
    if (TwAppContext* context = w.context()) Updates::of(AppContext::of(context).updates()).clear_notice_request();
    g_action_group_activate_action(G_ACTION_GROUP(w.widget()), "check-updates", nullptr);
  });
  // Closing the card counts as choosing Later: both dismiss this release, not just this one card.
  for (GtkButton* button : {card.secondary, card.close})
    on_click(button, part, window, [](BrowserWindow& w, const UpdateOffer& offer) { dismiss_update_notice(w, offer); });
}

}  // namespace

}  // namespace tw
