/*
 * Shows one action at a time, from start_action() to finish(), after which the same panel can take
 * the next. Progress enters through apply_progress(), which updates the fraction, rates and counts
 * in PanelState and then the labels, bar, graph, taskbar entry and progress window title.
 * Questions share one slot: set_pending_question() stores a reply function, and whoever takes it
 * out, be it a button, Escape, cancel(), finish() or dispose, answers it, so it runs at most once.
 * The cancellable marks whether an action is running; browser window, progress window and conflict
 * window are held weakly.
 */
#include "tw-app/window/transfer_panel/transfer_panel.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <tuple>
#include <utility>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/properties/property_rows.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/update/dialog.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/part_widget/part_widget.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"
#include "tw-app/window/transfer_panel/conflict_window.hpp"
#include "tw-app/window/transfer_panel/panel_links.hpp"
#include "tw-app/window/transfer_panel/progress_window.hpp"
#include "tw-app/window/transfer_panel/speed_graph.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/progress/action_caption.hpp"
#include "tw-core/progress/launcher_progress.hpp"
#include "tw-core/progress/rate_meter.hpp"

namespace tw {
namespace {

// Borrowed pointers: the widget tree owns the children. They are set in init and must not be used
// once dispose has dropped the children.
struct PanelChildren {
  GtkLabel* header_label = nullptr;
  GtkWidget* progress_row = nullptr;
  GtkLabel* percent_label = nullptr;
  GtkButton* pause_button = nullptr;
  GtkImage* pause_icon = nullptr;
  GtkButton* cancel_button = nullptr;
  GtkImage* cancel_icon = nullptr;
  GtkLabel* note_label = nullptr;
  GtkWidget* question = nullptr;
  GtkButton* replace_button = nullptr;
  GtkLabel* replace_label = nullptr;
  GtkButton* skip_button = nullptr;
  GtkLabel* skip_label = nullptr;
  GtkButton* decide_button = nullptr;
  GtkLabel* decide_label = nullptr;
  GtkWidget* space_question = nullptr;
  GtkLabel* space_label = nullptr;
  GtkLabel* space_drive_label = nullptr;
  GtkButton* space_retry_button = nullptr;
  GtkButton* space_cancel_button = nullptr;
  GtkProgressBar* progress_bar = nullptr;
  GtkWidget* details = nullptr;
  TwSpeedGraph* graph = nullptr;
  GtkLabel* name_label = nullptr;
  GtkLabel* time_label = nullptr;
  GtkLabel* items_label = nullptr;
};

// While an action runs: the logout and suspend inhibit, and the action's taskbar entry.
struct DesktopHold {
  Ref<GtkApplication> application;
  // 0 means that nothing is inhibited and there is nothing to undo.
  guint cookie = 0;
  // Null when the action has no taskbar entry; publish_launcher_progress() then does nothing. `id`
  // has a meaning only together with a connection.
  Ref<GDBusConnection> connection;
  std::uint64_t id = 0;
};

struct PanelState {
  PanelChildren c;
  // Counts applied updates over the panel's whole life; a new action does not reset it.
  std::uint64_t applied = 0;
  PanelActionKind kind = PanelActionKind::None;
  // Set from start_action() to finish(), and so the sign that an action runs. Its address also
  // serves as the action's key.
  Ref<GCancellable> cancellable;
  // An atomic flag shared with the starter of the action, who can read it while the panel changes
  // it.
  PauseFlag paused;
  RateMeter meter;
  std::optional<RateSnapshot> rates;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> counts;
  std::optional<RunningJob> job_info;
  // Only grows during an action; start_action() alone sets it back to 0.
  double fraction = 0.0;
  // Set by the first update with a known, nonzero byte total. From then on item counts no longer
  // move the bar.
  bool byte_based = false;
  bool verifying = false;
  std::uint32_t speed_limit = 0;
  bool asking = false;
  bool details_shown = false;
  // The open question's reply; empty when nothing is asked. It has to be taken out before it is
  // called.
  std::function<void(std::uint8_t)> reply;
  // The answer that close_questions() gives when the question ends without a choice.
  std::uint8_t reply_cancel = 0;
  // `window` is the browser window that the panel was made for, `host` the progress window that
  // lists it now.
  WeakObject<GtkWindow> window;
  WeakObject<GtkWindow> host;
  WeakObject<GtkWindow> conflict_window;
  GtkWidget* failure_page = nullptr;     // a child of the panel while shown
  GtkWidget* failure_details = nullptr;  // inside the page
  std::optional<DesktopHold> desktop_hold;
};

}  // namespace
}  // namespace tw

struct _TwTransferPanel {
  GtkWidget parent_instance;
  tw::PanelState* state;
};

G_DEFINE_FINAL_TYPE(TwTransferPanel, tw_transfer_panel, GTK_TYPE_WIDGET)

namespace tw {
namespace {

PanelState& state_of(TwTransferPanel* panel) { return *panel->state; }

// One registry for each thread, so an id has to be published on the thread that got it.
LauncherEntryRegistry& launcher() {
  thread_local LauncherEntryRegistry registry;
  return registry;
}

void publish_launcher_progress(const DesktopHold& hold, bool visible, double fraction) {
  if (!hold.connection) return;
  // The registry returns nothing when no signal is due. The return comes before the builder is set
  // up, so nothing needs freeing.
  const auto update = launcher().publish(hold.id, visible, fraction);
  if (!update) return;
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "progress-visible", g_variant_new_boolean(update->visible));
  // A hidden entry carries no progress value. g_variant_new() below uses up the builder, so it is
  // not cleared here.
  if (update->visible) g_variant_builder_add(&properties, "{sv}", "progress", g_variant_new_double(update->progress));
  // Docks that do not listen simply ignore it; a failed emission changes nothing.
  g_dbus_connection_emit_signal(hold.connection.get(), nullptr, "/io/orvalend/Development/LauncherEntry",
                                "com.canonical.Unity.LauncherEntry", "Update",
                                g_variant_new("(sa{sv})", "application://io.orvalend.Development.desktop", &properties),
                                nullptr);
}

// The widget's taskbar entry: none without a window whose application is on the session bus.
std::pair<Ref<GDBusConnection>, std::uint64_t> register_launcher_entry(GtkWidget* widget) {
  GtkRoot* root = widget != nullptr ? gtk_widget_get_root(widget) : nullptr;
  GtkApplication* application = root != nullptr && GTK_IS_WINDOW(root) ? gtk_window_get_application(GTK_WINDOW(root)) : nullptr;
  GDBusConnection* bus = application != nullptr ? g_application_get_dbus_connection(G_APPLICATION(application)) : nullptr;
  // No id is drawn without a bus, so a null connection and id 0 go together.
  if (bus == nullptr) return {Ref<GDBusConnection>(), 0};
  return {Ref<GDBusConnection>::share(bus), launcher().add()};
}

DesktopHold take_desktop_hold(GtkWidget* through) {
  DesktopHold hold;
  std::tie(hold.application, hold.cookie) = inhibit_logout_and_suspend(through, translate("Copying files"));
  std::tie(hold.connection, hold.id) = register_launcher_entry(through);
  // Publishes 0 at once, so the entry appears with the start of the action and not with its first
  // advance.
  if (hold.connection) publish_launcher_progress(hold, true, 0.0);
  return hold;
}

void end_desktop_hold(std::optional<DesktopHold>& slot) {
  // The slot is emptied first, so a second call does nothing. finish() and dispose can therefore
  // both end the hold without lifting the inhibit twice.
  std::optional<DesktopHold> hold = std::exchange(slot, std::nullopt);
  if (!hold) return;
  publish_launcher_progress(*hold, false, 0.0);
  if (hold->application && hold->cookie != 0) gtk_application_uninhibit(hold->application.get(), hold->cookie);
}

GtkLabel* add_label(GtkWidget* parent, const char* css_class) {
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  if (css_class != nullptr) gtk_widget_add_css_class(label, css_class);
  // The panel itself is no GtkBox, so its direct children are attached by parent; with either way
  // they stand in the order in which they are added.
  if (GTK_IS_BOX(parent)) gtk_box_append(GTK_BOX(parent), label);
  else gtk_widget_set_parent(label, parent);
  return GTK_LABEL(label);
}

void add_to(GtkWidget* parent, GtkWidget* child) {
  if (GTK_IS_BOX(parent)) gtk_box_append(GTK_BOX(parent), child);
  else gtk_widget_set_parent(child, parent);
}

// `tooltip` is the untranslated text; its translation serves as tooltip and as accessible name,
// since the button shows only a picture. The caller sets that picture through `icon`.
GtkButton* control_button(GtkWidget* parent, const char* tooltip, GtkImage** icon) {
  GtkWidget* button = gtk_button_new();
  gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(button, "flat");
  gtk_widget_add_css_class(button, "progress-control");
  const std::string text = translate(tooltip);
  tw::set_tooltip_text(button, text.c_str());
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
  // The button's own label names it; the picture only repeats it.
  *icon = GTK_IMAGE(g_object_new(GTK_TYPE_IMAGE, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr));
  gtk_button_set_child(GTK_BUTTON(button), GTK_WIDGET(*icon));
  add_to(parent, button);
  return GTK_BUTTON(button);
}

// Leaves the label empty and returns it through `label`. Long texts wrap, breaking inside a word
// if needed, so they do not widen the window.
GtkButton* command_button(GtkWidget* parent, const char* css_class, int icon, GtkLabel** label) {
  GtkWidget* button = gtk_button_new();
  gtk_widget_add_css_class(button, "flat");
  gtk_widget_add_css_class(button, "conflict-command");
  gtk_widget_add_css_class(button, css_class);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_box_append(GTK_BOX(box), new_glyph_image(icon, 20));
  *label = add_label(box, nullptr);
  gtk_label_set_wrap(*label, TRUE);
  gtk_label_set_wrap_mode(*label, PANGO_WRAP_WORD_CHAR);
  gtk_button_set_child(GTK_BUTTON(button), box);
  add_to(parent, button);
  return GTK_BUTTON(button);
}

// Runs `body` with the panel while it exists.
template <typename F>
void on_clicked(GtkButton* button, TwTransferPanel* panel, F body) {
  // Lives as long as the signal connection, whose destroy notify deletes it. The panel is held
  // weakly, as a strong reference from its own child would keep it alive for good.
  struct Data {
    WeakObject<TwTransferPanel> panel;
    F body;
  };
  auto* data = new Data{WeakObject<TwTransferPanel>(panel), std::move(body)};
  g_signal_connect_data(
      button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer user) {
        auto* d = static_cast<Data*>(user);
        // The strong reference lasts until the body returns, so the panel stays even if the body
        // finishes the action and takes the panel out of its window.
        Ref<TwTransferPanel> alive = d->panel.lock();
        if (!alive) {
          g_message("Failed to upgrade `panel`");
          return;
        }
        d->body(alive.get());
      }),
      data, +[](gpointer user, GClosure*) { delete static_cast<Data*>(user); }, GConnectFlags(0));
}

void refresh_title(TwTransferPanel* panel) {
  if (GtkWindow* host = TransferPanel::host(panel)) progress_window_title(TW_PROGRESS_WINDOW(host));
}


// Passes the fraction on even when no speed is known. Each call adds a sample to the graph, so it
// belongs to refreshes and not to mere repainting.
void feed_graph(PanelState& s) {
  std::optional<std::pair<std::uint64_t, std::string>> speed;
  if (s.rates && s.rates->speed) speed = std::pair{*s.rates->speed, speed_text(*s.rates->speed)};
  SpeedGraph::set_progress(s.c.graph, speed, s.fraction);
}

// The bar and the details exchange places while the progress window is expanded.
void show_progress_parts(TwTransferPanel* panel) {
  PanelState& s = state_of(panel);
  // A failure page has details of its own, and only those follow the toggle.
  if (s.failure_page != nullptr) {
    // The bar and the speed details stay as begin_asking() left them, hidden, for as long as a
    // failure page shows.
    if (s.failure_details != nullptr) gtk_widget_set_visible(s.failure_details, s.details_shown);
    return;
  }
  // Shown details put the speed graph in the bar's place, also under the free-space question;
  // the name-conflict question takes their place.
  const bool conflict_question = gtk_widget_get_visible(GTK_WIDGET(s.c.question));
  // Collapsed and not asking, only the bar shows; expanded, only the details. While the conflict
  // question is up neither does, because asking hides the bar and the question hides the details.
  gtk_widget_set_visible(GTK_WIDGET(s.c.progress_bar), !s.asking && !s.details_shown);
  gtk_widget_set_visible(s.c.details, s.details_shown && !conflict_question);
}


// A button showing the administrator shield before its label.
GtkWidget* glyph_label_button(const std::string& text) {
  GtkWidget* button = gtk_button_new();
  GtkWidget* inner = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_widget_set_halign(inner, GTK_ALIGN_CENTER);
  gtk_box_append(GTK_BOX(inner), new_glyph_image(kIconShield, 16));
  gtk_box_append(GTK_BOX(inner), gtk_label_new(text.c_str()));
  gtk_button_set_child(GTK_BUTTON(button), inner);
  // The button's child is a box and not plain text, so the accessible name is set on the button
  // itself.
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
  return button;
}

// Escape without modifiers gives `answer` to the panel's page while the panel exists.
GtkEventController* make_escape_controller(TwTransferPanel* panel, std::uint8_t answer) {
  // The action owns the weak reference, the shortcut the action and the controller the shortcut;
  // the caller passes the controller to a widget. It reacts while the focus is inside that widget.
  GtkEventController* keys = gtk_shortcut_controller_new();
  auto* weak = new WeakObject<TwTransferPanel>(panel);
  GtkShortcut* escape = gtk_shortcut_new(
      gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0)),
      gtk_callback_action_new(
          +[](GtkWidget*, GVariant* args, gpointer data) -> gboolean {
            Ref<TwTransferPanel> alive = static_cast<WeakObject<TwTransferPanel>*>(data)->lock();
            if (!alive) {
              g_message("Failed to upgrade `panel`");
              return FALSE;
            }
            // The answer travels as the shortcut's byte argument, so the callback itself needs
            // nothing but the panel.
            TransferPanel::answer_question(alive.get(), std::uint8_t(g_variant_get_byte(args)));
            return TRUE;
          },
          weak, [](gpointer data) { delete static_cast<WeakObject<TwTransferPanel>*>(data); }));
  gtk_shortcut_set_arguments(escape, g_variant_new_byte(answer));
  gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(keys), escape);
  return keys;
}

}  // namespace
}  // namespace tw

static void tw_transfer_panel_init(TwTransferPanel* self) {
  using namespace tw;
  self->state = new PanelState();
  PanelChildren& c = self->state->c;
  GtkWidget* widget = GTK_WIDGET(self);
  // Has to precede the spacing below, which casts the widget's layout manager to a box layout.
  set_part_orientation(widget, GTK_ORIENTATION_VERTICAL);
  gtk_box_layout_set_spacing(GTK_BOX_LAYOUT(gtk_widget_get_layout_manager(widget)), 6);
  gtk_widget_add_css_class(widget, "progress-action");

  c.header_label = add_label(widget, "progress-header");
  gtk_label_set_wrap(c.header_label, TRUE);
  gtk_label_set_wrap_mode(c.header_label, PANGO_WRAP_WORD_CHAR);
  // The link handler gets its own weak reference, which is deleted with the connection.
  g_signal_connect_data(c.header_label, "activate-link", G_CALLBACK(open_panel_link), new WeakObject<TwTransferPanel>(self),
                        +[](gpointer data, GClosure*) { delete static_cast<WeakObject<TwTransferPanel>*>(data); },
                        GConnectFlags(0));

  c.progress_row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  add_to(widget, c.progress_row);
  // A status: screen readers announce the percent and the question as they change.
  c.percent_label = GTK_LABEL(g_object_new(GTK_TYPE_LABEL, "accessible-role", GTK_ACCESSIBLE_ROLE_STATUS, "xalign", 0.0f, nullptr));
  gtk_widget_add_css_class(GTK_WIDGET(c.percent_label), "progress-percent");
  add_to(c.progress_row, GTK_WIDGET(c.percent_label));
  gtk_widget_set_hexpand(GTK_WIDGET(c.percent_label), TRUE);
  gtk_label_set_ellipsize(c.percent_label, PANGO_ELLIPSIZE_END);
  c.pause_button = control_button(c.progress_row, "Pause", &c.pause_icon);
  c.cancel_button = control_button(c.progress_row, "Cancel", &c.cancel_icon);
  set_icon_image(c.cancel_icon, "Dismiss", 16);

  c.note_label = add_label(widget, "progress-note");
  gtk_label_set_ellipsize(c.note_label, PANGO_ELLIPSIZE_END);
  gtk_widget_set_visible(GTK_WIDGET(c.note_label), FALSE);

  // The visibility of this box is itself a piece of state: the progress window reads it for its
  // title, the details button and Escape.
  c.question = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  gtk_widget_add_css_class(c.question, "conflict-question");
  gtk_widget_set_visible(c.question, FALSE);
  add_to(widget, c.question);
  c.replace_button = command_button(c.question, "replace", kIconCheckmark, &c.replace_label);
  c.skip_button = command_button(c.question, "skip", kIconUndo, &c.skip_label);
  c.decide_button = command_button(c.question, "decide", kIconDocumentCopy, &c.decide_label);

  c.space_question = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  gtk_widget_add_css_class(c.space_question, "space-question");
  gtk_widget_set_visible(c.space_question, FALSE);
  add_to(widget, c.space_question);
  c.space_label = add_label(c.space_question, nullptr);
  c.space_drive_label = add_label(c.space_question, "space-drive");
  // Both texts can be long, so they wrap rather than stretch the window.
  for (GtkLabel* label : {c.space_label, c.space_drive_label}) {
    gtk_label_set_wrap(label, TRUE);
    gtk_label_set_wrap_mode(label, PANGO_WRAP_WORD_CHAR);
  }
  GtkWidget* space_buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_set_halign(space_buttons, GTK_ALIGN_END);
  gtk_widget_set_margin_top(space_buttons, 8);
  add_to(c.space_question, space_buttons);
  c.space_retry_button = GTK_BUTTON(gtk_button_new_with_label(translate("Try Again").c_str()));
  c.space_cancel_button = GTK_BUTTON(gtk_button_new_with_label(translate("Cancel").c_str()));
  gtk_widget_add_css_class(GTK_WIDGET(c.space_retry_button), "accent");
  gtk_widget_add_css_class(GTK_WIDGET(c.space_cancel_button), "bordered");
  for (GtkButton* button : {c.space_retry_button, c.space_cancel_button}) {
    gtk_widget_add_css_class(GTK_WIDGET(button), "file-conflicts-button");
    add_to(space_buttons, GTK_WIDGET(button));
  }

  c.progress_bar = GTK_PROGRESS_BAR(gtk_progress_bar_new());
  const std::string bar_label = translate("Operation progress");
  gtk_accessible_update_property(GTK_ACCESSIBLE(c.progress_bar), GTK_ACCESSIBLE_PROPERTY_LABEL, bar_label.c_str(), -1);
  add_to(widget, GTK_WIDGET(c.progress_bar));

  c.details = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  gtk_widget_set_visible(c.details, FALSE);
  add_to(widget, c.details);
  c.graph = SpeedGraph::create();
  add_to(c.details, GTK_WIDGET(c.graph));
  c.name_label = add_label(c.details, nullptr);
  gtk_label_set_ellipsize(c.name_label, PANGO_ELLIPSIZE_MIDDLE);
  gtk_widget_set_margin_top(GTK_WIDGET(c.name_label), 4);
  c.time_label = add_label(c.details, nullptr);
  c.items_label = add_label(c.details, nullptr);
  // Shown by refresh_details() only once there is a value for them.
  for (GtkLabel* label : {c.time_label, c.items_label}) {
    gtk_label_set_ellipsize(label, PANGO_ELLIPSIZE_END);
    gtk_widget_set_visible(GTK_WIDGET(label), FALSE);
  }

  on_clicked(c.pause_button, self, [](TwTransferPanel* p) { TransferPanel::toggle_pause(p); });
  on_clicked(c.cancel_button, self, [](TwTransferPanel* p) { TransferPanel::cancel(p); });
  // The three commands answer 0, 1 and 2 in their order on the panel; the reply function that was
  // set for the question interprets them.
  on_clicked(c.replace_button, self, [](TwTransferPanel* p) { TransferPanel::answer_question(p, 0); });
  on_clicked(c.skip_button, self, [](TwTransferPanel* p) { TransferPanel::answer_question(p, 1); });
  on_clicked(c.decide_button, self, [](TwTransferPanel* p) { TransferPanel::answer_question(p, 2); });
  // Here 1 means try again and 0 cancel, which matches the cancel value that show_space_question()
  // registers.
  on_clicked(c.space_retry_button, self, [](TwTransferPanel* p) { TransferPanel::answer_space_question(p, 1); });
  on_clicked(c.space_cancel_button, self, [](TwTransferPanel* p) { TransferPanel::answer_space_question(p, 0); });
  // Needs the pause button, its icon and the graph, so it comes after all of them are made.
  TransferPanel::show_paused(self, false);
  // The panel stays hidden until start_action() has filled it.
  gtk_widget_set_visible(widget, FALSE);
}

// The open question is answered first, while the panel's children still exist, so its asker is not
// left waiting. The reply slot and the desktop hold are both emptied as they end, so a second run
// repeats neither.
static void tw_transfer_panel_dispose(GObject* object) {
  auto* self = TW_TRANSFER_PANEL(object);
  tw::TransferPanel::close_questions(self);
  tw::end_desktop_hold(self->state->desktop_hold);
  tw::drop_part_children(GTK_WIDGET(object));
  G_OBJECT_CLASS(tw_transfer_panel_parent_class)->dispose(object);
}

static void tw_transfer_panel_finalize(GObject* object) {
  // Freed here and not in dispose, because the panel's methods can still be called between the
  // two.
  delete TW_TRANSFER_PANEL(object)->state;
  G_OBJECT_CLASS(tw_transfer_panel_parent_class)->finalize(object);
}

static void tw_transfer_panel_class_init(TwTransferPanelClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_transfer_panel_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_transfer_panel_finalize;
  tw::init_part_widget_class(GTK_WIDGET_CLASS(klass), "transferpanel");
  gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), GTK_ACCESSIBLE_ROLE_GROUP);
}

namespace tw {

void TransferPanel::refresh_percent(TwTransferPanel* panel) {
  PanelState& s = state_of(panel);
  // While the panel asks, this label holds the question's text and must keep it. end_asking()
  // refreshes it again afterwards.
  if (!s.asking) gtk_label_set_text(s.c.percent_label, TransferPanel::percent_text(panel).c_str());
  feed_graph(s);
}

void TransferPanel::refresh_details(TwTransferPanel* panel) {
  PanelState& s = state_of(panel);
  feed_graph(s);
  // A remaining time needs a known total; without one the row is hidden.
  const bool time_shown = s.rates && s.rates->total_known;
  gtk_widget_set_visible(GTK_WIDGET(s.c.time_label), time_shown);
  if (time_shown) gtk_label_set_text(s.c.time_label, remaining_time_text(s.rates->remaining_time).c_str());
  gtk_widget_set_visible(GTK_WIDGET(s.c.items_label), s.counts.has_value());
  if (s.counts) {
    const auto [done, total] = *s.counts;
    // The comparison guards the unsigned subtraction: 12 done of 10 gives 0 remaining and not a
    // huge number.
    gtk_label_set_text(s.c.items_label, items_remaining_text(total > done ? total - done : 0, s.rates).c_str());
  }
}

void TransferPanel::refresh_note(TwTransferPanel* panel) {
  PanelState& s = state_of(panel);
  // Both notes can apply at once: verifying with a limit of 20 gives "Verifying… · Limited to 20
  // MB/s". A limit of 0 means none.
  std::string text;
  if (s.verifying) text = translate("Verifying…");
  if (s.speed_limit != 0) {
    if (!text.empty()) text += " · ";
    text += translate_format("Limited to {speed} MB/s", {{"speed", std::to_string(s.speed_limit)}});
  }
  gtk_label_set_text(s.c.note_label, text.c_str());
  // The text is set even while the panel asks, but the label stays hidden then; end_asking() calls
  // this again to show it.
  gtk_widget_set_visible(GTK_WIDGET(s.c.note_label), !text.empty() && !s.asking);
}

gboolean open_panel_link(GtkLabel*, const char* uri, gpointer data) {
  Ref<TwTransferPanel> panel = static_cast<WeakObject<TwTransferPanel>*>(data)->lock();
  if (!panel) {
    g_message("Failed to upgrade `panel`");
    return TRUE;
  }
  // The new window opens through the browser window's own context and application. Without a
  // window or a context the link does nothing, and TRUE still keeps GTK from opening it.
  Ref<GtkWindow> window = adopt(TransferPanel::window(panel.get()));
  if (window && TW_IS_BROWSER_WINDOW(window.get())) {
    BrowserWindow& browser = BrowserWindow::of(TW_BROWSER_WINDOW(window.get()));
    if (TwAppContext* context = browser.context())
      AppContext::of(context).new_window(gtk_window_get_application(window.get()), std::string(uri));
  }
  return TRUE;
}

TwTransferPanel* TransferPanel::create(GtkWindow* window) {
  // A new widget has a floating reference, which its first parent or owner takes over.
  auto* panel = TW_TRANSFER_PANEL(g_object_new(TW_TYPE_TRANSFER_PANEL, nullptr));
  panel->state->window = WeakObject<GtkWindow>(window);
  return panel;
}

// Returns a reference that the caller must take over, for example with adopt(), or null when the
// window has gone.
GtkWindow* TransferPanel::window(TwTransferPanel* panel) { return state_of(panel).window.lock().release(); }

bool TransferPanel::shows_action(TwTransferPanel* panel) {
  return panel != nullptr && state_of(panel).cancellable.get() != nullptr;
}

// Borrowed, for comparing or for asking whether it is cancelled; null when no action runs.
GCancellable* TransferPanel::action_key(TwTransferPanel* panel) { return state_of(panel).cancellable.get(); }

PanelActionKind TransferPanel::kind(TwTransferPanel* panel) { return state_of(panel).kind; }

bool TransferPanel::start_action(TwTransferPanel* panel, PanelActionKind kind, const std::string& caption,
                                 GCancellable* cancellable, PauseFlag paused) {
  PanelState& s = state_of(panel);
  // A busy panel refuses and changes nothing. The caller must check the result, because a false
  // means that its action is not shown here.
  if (s.cancellable) return false;
  s.kind = kind;
  s.cancellable = Ref<GCancellable>::share(cancellable);
  // Without a flag from the caller the panel makes one, because toggle_pause() reads it without a
  // null check.
  s.paused = paused ? std::move(paused) : std::make_shared<std::atomic<bool>>(false);
  // cancel() disables both buttons, so they have to be enabled again for the next action.
  gtk_widget_set_sensitive(GTK_WIDGET(s.c.cancel_button), TRUE);
  // Only a transfer offers a pause.
  gtk_widget_set_visible(GTK_WIDGET(s.c.pause_button), kind == PanelActionKind::Transfer);
  gtk_widget_set_sensitive(GTK_WIDGET(s.c.pause_button), TRUE);
  show_paused(panel, false);
  s.meter.reset();
  s.rates.reset();
  s.counts.reset();
  s.job_info.reset();
  // Has to be set directly, since set_fraction() ignores any value that is not larger than the
  // last.
  s.fraction = 0.0;
  s.byte_based = false;
  s.verifying = false;
  s.speed_limit = 0;
  gtk_widget_set_visible(GTK_WIDGET(s.c.note_label), FALSE);
  SpeedGraph::reset(s.c.graph);
  gtk_widget_set_visible(GTK_WIDGET(s.c.time_label), FALSE);
  gtk_widget_set_visible(GTK_WIDGET(s.c.items_label), FALSE);
  // The caption is plain text at this point, and a "&" or "<" in it must not be read as markup.
  // register_job() replaces it with a marked-up one.
  gtk_label_set_use_markup(s.c.header_label, FALSE);
  gtk_label_set_text(s.c.header_label, caption.c_str());
  gtk_progress_bar_set_fraction(s.c.progress_bar, 0.0);
  refresh_percent(panel);
  Ref<GtkWindow> window = s.window.lock();
  if (window) {
    // The panel joins the list before the first update, so the title counts it from the start.
    if (TwProgressWindow* host = ProgressWindow::for_browser_window(window.get())) ProgressWindow::add_panel(host, panel);
  }
  // The new hold is taken before the old one ends, so logout and suspend stay inhibited without a
  // gap. After finish() the slot is empty and nothing is left to end.
  std::optional<DesktopHold> previous = std::exchange(
      s.desktop_hold, take_desktop_hold(window ? GTK_WIDGET(window.get()) : GTK_WIDGET(panel)));
  end_desktop_hold(previous);
  // The first update shows the caption as the current item until real progress arrives. Its
  // fraction of 0 is not larger than the stored 0, so the bar does not move.
  ProgressUpdate first;
  first.item_text = caption;
  first.fraction = 0.0;
  first.fraction_ignored = false;
  apply_progress(panel, first);
  gtk_widget_set_visible(GTK_WIDGET(panel), TRUE);
  return true;
}

void TransferPanel::register_job(TwTransferPanel* panel, const RunningJob& job) {
  PanelState& s = state_of(panel);
  s.job_info = job;
  // The job's caption is markup, in contrast to the plain one that start_action() set.
  gtk_label_set_markup(s.c.header_label, transfer_action_caption(job).c_str());
  // Counts may have arrived before the job was known; the caption catches up here.
  if (s.counts) update_caption_count(panel, s.counts->second);
  refresh_title(panel);
}

void TransferPanel::update_caption_count(TwTransferPanel* panel, std::uint64_t total) {
  PanelState& s = state_of(panel);
  // Rewrites the caption only when the total really changes: a job registered with 3 items and
  // then reported with 120 gets one new caption, and later updates with 120 return here. A total
  // of 0 is taken as not yet known.
  if (!s.job_info || !s.job_info->counted || total == 0 || total == s.job_info->count) return;
  s.job_info->count = total;
  gtk_label_set_markup(s.c.header_label, transfer_action_caption(*s.job_info).c_str());
}

// Three sources can move the bar, bytes before counts before the plain fraction. 50 of 200 bytes
// give 0.25; counts of 9 of 10 in the same update are then ignored, and a plain fraction counts
// only once it reaches 1.0.
void TransferPanel::apply_progress(TwTransferPanel* panel, const ProgressUpdate& update) {
  PanelState& s = state_of(panel);
  ++s.applied;
  // An update without bytes ends the verifying note, while the speed limit and the rates keep
  // their last values.
  s.verifying = update.bytes && update.bytes->verifying;
  if (update.bytes) {
    const ProgressUpdate::Bytes& b = *update.bytes;
    s.speed_limit = b.speed_limit;
    s.rates = s.meter.sample(b.total_known, b.total, b.done);
    // A total of 0 would divide by zero, so such an update leaves the bar to the counts or the
    // plain fraction.
    if (b.total_known && b.total > 0) {
      s.byte_based = true;
      // More bytes done than the total announced still gives no more than 1.0.
      set_fraction(panel, std::min(static_cast<double>(b.done) / static_cast<double>(b.total), 1.0));
    }
  }
  if (update.counts) {
    s.counts = update.counts;
    const auto [done, total] = *update.counts;
    update_caption_count(panel, total);
    if (total > 0 && !s.byte_based)
      set_fraction(panel, std::min(static_cast<double>(done) / static_cast<double>(total), 1.0));
  }
  // The exception for 1.0 lets an action measured in bytes fill its bar at the end, even if its
  // last byte count stayed below the total.
  if (!update.fraction_ignored && (!s.byte_based || update.fraction >= 1.0))
    set_fraction(panel, std::clamp(update.fraction, 0.0, 1.0));
  // The bar shows no item text itself, so this hands the current item to assistive technology.
  gtk_accessible_update_property(GTK_ACCESSIBLE(s.c.progress_bar), GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT,
                                 update.item_text.c_str(), -1);
  const std::string name = update.display_name
                               ? translate_format("Name: {name}", {{"name", *update.display_name}})
                               : update.item_text;
  gtk_label_set_text(s.c.name_label, name.c_str());
  refresh_details(panel);
  refresh_note(panel);
}

std::uint64_t TransferPanel::applied_updates(TwTransferPanel* panel) { return state_of(panel).applied; }

void TransferPanel::set_fraction(TwTransferPanel* panel, double fraction) {
  PanelState& s = state_of(panel);
  // The bar never runs backwards: 0.35 after 0.40 is dropped. Written as a negation, the test also
  // drops NaN, which compares false with everything.
  if (!(fraction > s.fraction)) return;
  s.fraction = fraction;
  gtk_progress_bar_set_fraction(s.c.progress_bar, fraction);
  if (s.desktop_hold) publish_launcher_progress(*s.desktop_hold, true, fraction);
  refresh_percent(panel);
  refresh_title(panel);
}

std::string TransferPanel::percent_text(TwTransferPanel* panel) {
  PanelState& s = state_of(panel);
  // A cancelled action keeps its panel until it has really ended, and this text takes the place of
  // a percent that no longer matters.
  if (s.cancellable && g_cancellable_is_cancelled(s.cancellable.get())) return translate("Cancelling…");
  // Rounds down, so 0.999 still reads 99% and 100% appears only with a full bar.
  const int percent = static_cast<int>(std::floor(std::clamp(s.fraction, 0.0, 1.0) * 100.0));
  return translate_format("{percent}% complete", {{"percent", std::to_string(percent)}});
}

void TransferPanel::toggle_pause(TwTransferPanel* panel) {
  PanelState& s = state_of(panel);
  // Once cancelled, an action can be neither paused nor resumed.
  if (!s.cancellable || g_cancellable_is_cancelled(s.cancellable.get())) return;
  const bool was_paused = s.paused->load();
  if (was_paused) {
    // The flag tells the work and the meter is told along with it; both have to change in the same
    // step for the rates to match the work.
    s.paused->store(false);
    s.meter.resume();
  } else {
    s.paused->store(true);
    s.meter.pause();
  }
  show_paused(panel, !was_paused);
}

// Changes the look alone; neither the flag nor the meter is touched. That is why init and
// start_action() can use it to put the button back to "Pause".
void TransferPanel::show_paused(TwTransferPanel* panel, bool paused) {
  PanelState& s = state_of(panel);
  set_icon_image(s.c.pause_icon, paused ? kIconPlay : kIconPause, 16);
  const std::string text = translate(paused ? "Resume" : "Pause");
  tw::set_tooltip_text(GTK_WIDGET(s.c.pause_button), text.c_str());
  gtk_accessible_update_property(GTK_ACCESSIBLE(s.c.pause_button), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
  // The stylesheet can colour the graph's probes by this class, so the graph has to be rendered
  // anew after it changes.
  if (paused) gtk_widget_add_css_class(GTK_WIDGET(panel), "paused");
  else gtk_widget_remove_css_class(GTK_WIDGET(panel), "paused");
  // The paused colours at once.
  if (s.c.graph != nullptr) SpeedGraph::mark_dirty(s.c.graph);
}

// Only requests the end. The panel stays listed and shows "Cancelling…" until finish() is called.
void TransferPanel::cancel(TwTransferPanel* panel) {
  PanelState& s = state_of(panel);
  if (!s.cancellable) return;
  // Comes before the questions are closed, so whoever receives the cancel answer already finds the
  // action cancelled.
  g_cancellable_cancel(s.cancellable.get());
  gtk_widget_set_sensitive(GTK_WIDGET(s.c.cancel_button), FALSE);
  gtk_widget_set_sensitive(GTK_WIDGET(s.c.pause_button), FALSE);
  close_questions(panel);
  refresh_percent(panel);
  refresh_title(panel);
}

void TransferPanel::close_questions(TwTransferPanel* panel) {
  PanelState& s = state_of(panel);
  // The slot is emptied before the call, so the reply may ask a new question or come back here
  // without being run twice.
  if (auto reply = std::exchange(s.reply, nullptr)) reply(s.reply_cancel);
  // The reference is taken out first as well, so the window is told to finish just once. It is
  // destroyed only if finish() returns true.
  if (Ref<GtkWindow> open = std::exchange(s.conflict_window, {}).lock()) {
    if (FileConflictWindow::finish(TW_FILE_CONFLICT_WINDOW(open.get()), std::nullopt)) gtk_window_destroy(open.get());
  }
}

std::string TransferPanel::job_source_folder(TwTransferPanel* panel) {
  const PanelState& s = state_of(panel);
  // Empty until register_job() has been called for the action.
  return s.job_info ? s.job_info->source : std::string();
}

void TransferPanel::set_conflict_window(TwTransferPanel* panel, GtkWindow* window) {
  state_of(panel).conflict_window = WeakObject<GtkWindow>(window);
}

void TransferPanel::set_pending_question(TwTransferPanel* panel, std::function<void(std::uint8_t)> reply,
                                         std::uint8_t cancel_value) {
  PanelState& s = state_of(panel);
  // One question at a time: an earlier one gets its cancel answer. This has to precede the
  // assignment, or the new reply would be the one that is answered and lost.
  close_questions(panel);
  s.reply = std::move(reply);
  s.reply_cancel = cancel_value;
}

void TransferPanel::answer_question(TwTransferPanel* panel, std::uint8_t answer) {
  PanelState& s = state_of(panel);
  // Without an open question nothing happens, so a second click or a late Escape has no effect.
  if (auto reply = std::exchange(s.reply, nullptr)) reply(answer);
}

void TransferPanel::finish(TwTransferPanel* panel) {
  PanelState& s = state_of(panel);
  // Open questions are answered while the action's key is still set, so a reply can still tell
  // which action it belongs to.
  close_questions(panel);
  // From here on shows_action() is false and start_action() accepts a new action.
  s.cancellable = {};
  s.paused.reset();
  end_desktop_hold(s.desktop_hold);
  // The replies of the failure page and the space question end the asking themselves; this covers
  // a question whose reply did not.
  if (s.asking) end_asking(panel);
  release_focus(panel, GTK_WIDGET(panel));
  gtk_widget_set_visible(GTK_WIDGET(panel), FALSE);
  gtk_widget_remove_css_class(GTK_WIDGET(panel), "paused");
  // Comes last, because removing the last panel destroys the progress window.
  if (GtkWindow* host = TransferPanel::host(panel)) ProgressWindow::remove_panel(TW_PROGRESS_WINDOW(host), panel);
}

// Puts the question into the percent label and hides everything that tells of progress. The Cancel
// button is settled by the title refresh at the end, which knows whether other panels are listed.
void TransferPanel::begin_asking(TwTransferPanel* panel, const std::string& text) {
  PanelState& s = state_of(panel);
  s.asking = true;
  gtk_label_set_text(s.c.percent_label, text.c_str());
  gtk_label_set_wrap(s.c.percent_label, TRUE);
  // A label that shortens its text does not wrap onto more lines, so the ellipsis is switched off
  // along with turning wrapping on.
  gtk_label_set_ellipsize(s.c.percent_label, PANGO_ELLIPSIZE_NONE);
  gtk_widget_set_visible(GTK_WIDGET(s.c.pause_button), FALSE);
  gtk_widget_set_visible(GTK_WIDGET(s.c.note_label), FALSE);
  gtk_widget_set_visible(GTK_WIDGET(s.c.progress_bar), FALSE);
  gtk_widget_set_visible(s.c.details, FALSE);
  gtk_widget_add_css_class(GTK_WIDGET(panel), "asking");
  refresh_title(panel);
}

void TransferPanel::end_asking(TwTransferPanel* panel) {
  PanelState& s = state_of(panel);
  // Cleared first, because the refreshes below leave the percent and the note alone while it is
  // set.
  s.asking = false;
  s.failure_details = nullptr;
  // The pointers are cleared before the page is unparented, so nothing called on the way finds a
  // page that is being removed.
  if (GtkWidget* page = std::exchange(s.failure_page, nullptr)) {
    release_focus(panel, page);
    gtk_widget_unparent(page);
  }
  release_focus(panel, s.c.question);
  release_focus(panel, s.c.space_question);
  gtk_widget_set_visible(GTK_WIDGET(s.c.cancel_button), TRUE);
  gtk_widget_set_visible(s.c.question, FALSE);
  gtk_widget_set_visible(s.c.space_question, FALSE);
  gtk_label_set_wrap(s.c.percent_label, FALSE);
  gtk_label_set_ellipsize(s.c.percent_label, PANGO_ELLIPSIZE_END);
  gtk_widget_set_visible(GTK_WIDGET(s.c.pause_button), s.kind == PanelActionKind::Transfer);
  gtk_widget_remove_css_class(GTK_WIDGET(panel), "asking");
  // Follows the hiding of the question, whose visibility decides whether the details may show.
  show_progress_parts(panel);
  refresh_details(panel);
  refresh_percent(panel);
  refresh_note(panel);
  refresh_title(panel);
}

bool TransferPanel::is_asking(TwTransferPanel* panel) { return state_of(panel).asking; }

// Call it before hiding or removing `widget`, so that the window's focus does not rest on
// something that is gone. A focus elsewhere is left alone, so the user's place in another panel is
// kept.
void TransferPanel::release_focus(TwTransferPanel* panel, GtkWidget* widget) {
  GtkWindow* host = TransferPanel::host(panel);
  if (host == nullptr) return;
  GtkWidget* focus = gtk_window_get_focus(host);
  if (focus != nullptr && (focus == widget || gtk_widget_is_ancestor(focus, widget))) gtk_window_set_focus(host, nullptr);
}

void TransferPanel::set_details_shown(TwTransferPanel* panel, bool shown) {
  state_of(panel).details_shown = shown;
  show_progress_parts(panel);
}

void TransferPanel::update_cancel_button(TwTransferPanel* panel, bool several) {
  PanelState& s = state_of(panel);
  // A lone asking panel hides its own Cancel, as the question brings its own answers. Among
  // several panels the button stays.
  gtk_widget_set_visible(GTK_WIDGET(s.c.cancel_button), several || !s.asking);
}

GtkWidget* TransferPanel::failure_page(TwTransferPanel* panel) { return state_of(panel).failure_page; }
GtkWidget* TransferPanel::failure_details(TwTransferPanel* panel) { return state_of(panel).failure_details; }

void TransferPanel::show_failure(TwTransferPanel* panel, FailurePagePrompt prompt,
                                 std::function<void(FailurePageAnswer)> done) {
  PanelState& s = state_of(panel);
  begin_asking(panel, prompt.question);
  GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_widget_add_css_class(page, "failure-question");
  GtkLabel* message = add_label(page, nullptr);
  gtk_label_set_text(message, prompt.message.c_str());
  gtk_label_set_wrap(message, TRUE);
  gtk_label_set_wrap_mode(message, PANGO_WRAP_WORD_CHAR);
  // The page takes over the widget, which then goes with the page.
  if (prompt.item_widget != nullptr) gtk_box_append(GTK_BOX(page), prompt.item_widget);
  GtkWidget* details = nullptr;
  if (!prompt.details.empty()) {
    // The rows of a properties window: a long location wraps whole.
    PropertyGrid grid = new_property_grid();
    details = GTK_WIDGET(grid.grid);
    gtk_grid_set_column_spacing(grid.grid, 12);
    gtk_widget_add_css_class(details, "failure-details");
    for (const auto& [name, value] : prompt.details)
      gtk_label_set_selectable(add_property_grid_row(grid, name, value), FALSE);
    // A panel without a progress window has no toggle to unfold the rows, so they start hidden
    // there.
    gtk_widget_set_visible(details, s.details_shown && host(panel) != nullptr);
    gtk_box_append(GTK_BOX(page), details);
  }
  GtkWidget* for_all = nullptr;
  if (prompt.offer_for_all) {
    for_all = gtk_check_button_new_with_label(translate("Do this for all current items").c_str());
    gtk_box_append(GTK_BOX(page), for_all);
  }
  GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_set_halign(buttons, GTK_ALIGN_END);
  gtk_widget_set_margin_top(buttons, 4);
  // The answer is copied into each button's handler. 0, 1 and 2 are the values that the reply
  // below turns into a FailureChoice.
  const auto add_button = [&](const std::string& text, const char* style, std::uint8_t answer, bool admin) {
    GtkWidget* button = admin ? glyph_label_button(text) : gtk_button_new_with_label(text.c_str());
    gtk_widget_add_css_class(button, "file-conflicts-button");
    gtk_widget_add_css_class(button, style);
    gtk_box_append(GTK_BOX(buttons), button);
    on_clicked(GTK_BUTTON(button), panel, [answer](TwTransferPanel* p) { TransferPanel::answer_question(p, answer); });
    return button;
  };
  // Held weakly because the page may be gone by the time its first button should get the focus.
  WeakObject<GtkWidget> first_button(add_button(prompt.primary_label, "accent", 0, prompt.admin));
  if (prompt.second_label) add_button(*prompt.second_label, "bordered", 1, false);
  if (prompt.offer_cancel) add_button(translate("Cancel"), "bordered", 2, false);
  gtk_box_append(GTK_BOX(page), buttons);
  // Escape answers Cancel, or the second choice without one.
  const std::uint8_t escape_answer = prompt.offer_cancel ? 2 : 1;
  gtk_widget_add_controller(page, make_escape_controller(panel, escape_answer));
  // Sets the parent and the place in one step: the page stands after the space question and so
  // above the bar and the details.
  gtk_widget_insert_after(page, GTK_WIDGET(panel), s.c.space_question);
  // Empty when the check box is not offered; the reply then leaves `for_all` at its default.
  WeakObject<GtkWidget> check(for_all);
  // Any earlier question is answered first; then this page is the panel's.
  close_questions(panel);
  s.failure_page = page;
  s.failure_details = details;
  set_pending_question(
      panel,
      [panel_ref = WeakObject<TwTransferPanel>(panel), check, done = std::move(done)](std::uint8_t answer) {
        FailurePageAnswer out;
        out.choice = answer <= 2 ? FailureChoice(answer) : FailureChoice::Cancel;
        // The box is read before end_asking(), which unparents the page and with it the box.
        if (Ref<GtkWidget> box = check.lock()) out.for_all = gtk_check_button_get_active(GTK_CHECK_BUTTON(box.get()));
        // The panel leaves its asking state before `done` runs, so `done` can put up the next
        // question at once.
        if (Ref<TwTransferPanel> alive = panel_ref.lock()) TransferPanel::end_asking(alive.get());
        if (done) done(out);
      },
      2);
  refresh_title(panel);
  // An action that is already cancelled gets its answer without the window being shown, unless the
  // prompt says that it stays.
  GCancellable* key = s.cancellable.get();
  if (key != nullptr && g_cancellable_is_cancelled(key) && !prompt.stays_when_cancelled)
    return answer_question(panel, 2);
  if (GtkWindow* shown_in = host(panel)) {
    ProgressWindow::show_now(TW_PROGRESS_WINDOW(shown_in));
    // The focus is taken after show_now(), which clears it, and only if this page is still the
    // current one.
    if (Ref<GtkWidget> button = first_button.lock(); button && s.failure_page == page) gtk_widget_grab_focus(button.get());
  }
}

void TransferPanel::show_space_question(TwTransferPanel* panel, const std::string& title, const std::string& message,
                                        const std::vector<std::string>& facts, std::function<void(std::uint8_t)> done) {
  PanelState& s = state_of(panel);
  // Any earlier question is answered first; then this one is the panel's.
  close_questions(panel);
  begin_asking(panel, title);
  gtk_label_set_text(s.c.space_label, message.c_str());
  std::string joined;
  // One fact per line: "a" and "b" become "a", a line break and "b". With no facts the label is
  // hidden instead of leaving an empty line.
  for (const std::string& fact : facts) joined += (joined.empty() ? "" : "\n") + fact;
  gtk_label_set_text(s.c.space_drive_label, joined.c_str());
  gtk_widget_set_visible(GTK_WIDGET(s.c.space_drive_label), !facts.empty());
  gtk_widget_set_visible(s.c.space_question, TRUE);
  set_pending_question(
      panel,
      [weak = WeakObject<TwTransferPanel>(panel), done = std::move(done)](std::uint8_t answer) {
        // As with the failure page, the panel is back in its progress state before the asker
        // learns the answer. The panel may be gone, and the asker is still told.
        if (Ref<TwTransferPanel> alive = weak.lock()) TransferPanel::end_asking(alive.get());
        if (done) done(answer);
      },
      0);
  GCancellable* key = s.cancellable.get();
  // A cancelled action is not asked: the reply gets 0, the same answer as the Cancel button, and
  // the window does not come forward.
  if (key != nullptr && g_cancellable_is_cancelled(key)) return answer_space_question(panel, 0);
  if (GtkWindow* shown_in = host(panel)) {
    ProgressWindow::show_now(TW_PROGRESS_WINDOW(shown_in));
    // Follows show_now(), which clears the focus. With the focus here, Enter tries again.
    gtk_widget_grab_focus(GTK_WIDGET(s.c.space_retry_button));
  }
}

void TransferPanel::answer_space_question(TwTransferPanel* panel, std::uint8_t answer) { answer_question(panel, answer); }

GtkWindow* TransferPanel::host(TwTransferPanel* panel) {
  Ref<GtkWindow> host = state_of(panel).host.lock();
  return host.get();  // the host holds the panel, so it outlives this call
}

void TransferPanel::set_host(TwTransferPanel* panel, GtkWindow* host) {
  // A null host empties the reference; refresh_title() and release_focus() then do nothing.
  state_of(panel).host = WeakObject<GtkWindow>(host);
}

// Looks a child up by its field name and returns it borrowed. The progress window asks for
// "question" and passes the result straight to GTK, so that name has to stay in step with it.
GtkWidget* TransferPanel::child(TwTransferPanel* panel, std::string_view name) {
  const PanelChildren& c = state_of(panel).c;
  const std::pair<std::string_view, GtkWidget*> table[] = {
      {"header_label", GTK_WIDGET(c.header_label)},   {"percent_label", GTK_WIDGET(c.percent_label)},
      {"pause_button", GTK_WIDGET(c.pause_button)},   {"cancel_button", GTK_WIDGET(c.cancel_button)},
      {"note_label", GTK_WIDGET(c.note_label)},       {"question", c.question},
      {"replace_button", GTK_WIDGET(c.replace_button)}, {"replace_label", GTK_WIDGET(c.replace_label)},
      {"skip_button", GTK_WIDGET(c.skip_button)},     {"skip_label", GTK_WIDGET(c.skip_label)},
      {"decide_button", GTK_WIDGET(c.decide_button)}, {"decide_label", GTK_WIDGET(c.decide_label)},
      {"progress_bar", GTK_WIDGET(c.progress_bar)},   {"details", c.details},
      {"space_question", c.space_question},           {"space_label", GTK_WIDGET(c.space_label)},
      {"space_drive_label", GTK_WIDGET(c.space_drive_label)},
      {"space_retry_button", GTK_WIDGET(c.space_retry_button)},
      {"space_cancel_button", GTK_WIDGET(c.space_cancel_button)},
      {"graph", GTK_WIDGET(c.graph)},
      {"name_label", GTK_WIDGET(c.name_label)},       {"time_label", GTK_WIDGET(c.time_label)},
      {"items_label", GTK_WIDGET(c.items_label)},
  };
  for (const auto& [id, widget] : table)
    if (id == name) return widget;
  // An unknown name gives null, so callers must spell it exactly as in the table.
  return nullptr;
}

}  // namespace tw
