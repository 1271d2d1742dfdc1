/*
 * Builds the modal options window over a browser window and ties its rows to the stored
 * preferences. open_folder_options creates the form and gives the window a change probe; when the
 * probe is told to apply, apply_folder_options turns the changed rows into a patch, queues it as a
 * settings transaction and passes the outcome back through `done`. The folder views buttons skip
 * that path: they ask a question and then act on the browser window directly. The window owns the
 * form through its object data, while the lasting callbacks hold form and windows weakly and lock
 * them when they run.
 */
#include "tw-app/window/folder_options/folder_options_window.hpp"

#include <memory>
#include <string>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/properties/properties_window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/startup_trace/crash_log.hpp"
#include "tw-app/window/actions/selection.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/folder_options/folder_options_form.hpp"
#include "tw-app/window/pane_view/pane_view.hpp"
#include "tw-app/window/search_box/clear_history.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/search_box/search_box.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/page_kind.hpp"

namespace tw {
namespace {

constexpr int kWidth = 380;

// The context's "places-changed" handler of one options window.
using PlacesHandler = std::pair<WeakObject<TwAppContext>, gulong>;

// Both windows held weakly: a click after either went does nothing.
struct WeakPair {
  WeakObject<TwBrowserWindow> browser;
  WeakObject<GtkWindow> options;
};

// Shared by both folder views buttons: `apply_view` true spreads the active pane's view, false
// resets all folders. `question` is the untranslated text; it is translated here.
void start_folder_views_task(const WeakPair& weak, const char* question, bool apply_view) {
  Ref<TwBrowserWindow> browser = weak.browser.lock();
  Ref<GtkWindow> options = weak.options.lock();
  if (!browser || !options) return;
  // The task holds both windows until the question is answered.
  confirm_folder_views(options.get(), translate(question), [browser, options, apply_view] {
    BrowserWindow& window = BrowserWindow::of(browser.get());
    TwAppContext* context = window.context();
    if (context == nullptr) program_fault("BrowserWindow::new sets the context");
    // A reset needs no pane, so it leaves before the active pane is looked up and also works when
    // there is none.
    if (!apply_view) return AppContext::of(context).reset_all_folder_views(browser.get());
    // The pane is looked up once "Yes" has come, not at the click, so the view that spreads is the
    // one the active pane has at that moment.
    TwFolderPane* pane = active_pane(window);
    if (pane == nullptr) return;
    AppContext::of(context).apply_view_to_all_folders(pane_view_properties(pane), browser.get());
  });
}

GtkBox* page_box() {
  GtkBox* box = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 8));
  gtk_widget_set_margin_top(GTK_WIDGET(box), 8);
  gtk_widget_set_margin_bottom(GTK_WIDGET(box), 8);
  gtk_widget_set_margin_start(GTK_WIDGET(box), 8);
  gtk_widget_set_margin_end(GTK_WIDGET(box), 8);
  return box;
}

// Whether "Apply to Folders" can be pressed is settled by `apply_allowed` when the group is built;
// nothing here changes it afterwards.
GtkWidget* folder_views_group(const WeakPair& weak, bool apply_allowed) {
  auto [group, column] = options_group(translate("Folder views"), "View");
  GtkLabel* text = GTK_LABEL(gtk_label_new(translate("You can apply this view (such as Details or Icons) to all folders.").c_str()));
  gtk_label_set_xalign(text, 0);
  gtk_label_set_wrap(text, TRUE);
  gtk_label_set_wrap_mode(text, PANGO_WRAP_WORD_CHAR);
  // With wrapping on, a requested width of one character keeps the label's minimum width small, so
  // the long sentence breaks into lines and does not push against the window's fixed width.
  gtk_label_set_width_chars(text, 1);
  gtk_widget_set_hexpand(GTK_WIDGET(text), TRUE);
  gtk_box_append(column, GTK_WIDGET(text));
  GtkBox* buttons = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8));
  gtk_widget_add_css_class(GTK_WIDGET(buttons), "options-folder-views-buttons");
  GtkButton* apply = properties_button(translate("Apply to F_olders"));
  GtkButton* reset = properties_button(translate("_Reset Folders"));
  gtk_widget_set_sensitive(GTK_WIDGET(apply), apply_allowed);
  // The button sits inside the options window, so a strong reference in its handler would make a
  // cycle in which the window keeps itself alive. The weak pair avoids that.
  connect(apply, "clicked", [weak](GtkButton*) {
    start_folder_views_task(weak, "Do you want all folders to match this folder's view settings?", true);
  }).release();
  connect(reset, "clicked", [weak](GtkButton*) {
    start_folder_views_task(weak, "Do you want to reset all folders to their default view settings?", false);
  }).release();
  gtk_box_append(buttons, GTK_WIDGET(apply));
  gtk_box_append(buttons, GTK_WIDGET(reset));
  gtk_box_append(column, GTK_WIDGET(buttons));
  return group;
}

}  // namespace

// The tests run on the address text and the search box, without touching the disk here. An address
// that classifies as Folder is still refused when it is one of GIO's virtual places.
bool folder_views_apply_allowed(BrowserWindow& window) {
  const std::string address = window.current_location();
  if (address.empty()) return false;
  if (SearchBox::has_search_text(window.parts().search_box)) return false;
  return classify_location_text(address) == PageKind::Folder && !is_gio_virtual_location(address);
}

void confirm_folder_views(GtkWindow* options, std::string_view question, std::function<void()> answered) {
  TwDialog* dialog = Dialog::create(options, translate("Folder Views"), question);
  Dialog& d = Dialog::of(dialog);
  // Only the id of "Yes" is kept: any other answer is treated alike, so the one for "No" is not
  // needed.
  const unsigned yes = d.add_response(translate("Yes"), DialogButtonStyle::Accent);
  d.add_response(translate("No"), DialogButtonStyle::Bordered);
  d.present();
  d.focus_first_control();
  // The answer can be empty, when no button was chosen; then neither step below runs. The dialog
  // is held weakly because it may be gone by the time the answer arrives.
  d.run([shown = WeakObject<TwDialog>(dialog), yes, answered = std::move(answered)](Answer answer) {
    // A button's answer leaves the question to its asker to close.
    if (Ref<TwDialog> open = shown.lock(); answer && open) gtk_window_destroy(GTK_WINDOW(open.get()));
    // Runs after the dialog is destroyed, so the work never starts with the question still open.
    if (answer && *answer == yes) answered();
  });
}

// Walks up from the focus twice. The first walk looks for a drop-down or a "properties-tab" widget
// and lets it win over any button: the toggle button inside a GtkDropDown is itself a GtkButton,
// and the second walk alone would count it. A GtkCheckButton is no GtkButton in GTK 4, so with the
// focus on a check box the result is false and Enter goes to the default button. No focus gives
// false too.
bool focus_is_plain_button(GtkWidget* focus) {
  for (GtkWidget* w = focus; w != nullptr; w = gtk_widget_get_parent(w)) {
    if (GTK_IS_DROP_DOWN(w) || gtk_widget_has_css_class(w, "properties-tab")) return false;
    if (GTK_IS_WINDOW(w)) break;
  }
  for (GtkWidget* w = focus; w != nullptr && !GTK_IS_WINDOW(w); w = gtk_widget_get_parent(w))
    if (GTK_IS_BUTTON(w)) return true;
  return false;
}

void install_enter_activates_default(GtkWindow* window) {
  GtkEventController* keys = gtk_event_controller_key_new();
  // In the capture phase the window sees the key before the focused row does, so a row cannot use
  // up Enter first.
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed",
                   G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) -> gboolean {
                     if (keyval != GDK_KEY_Return && keyval != GDK_KEY_KP_Enter && keyval != GDK_KEY_ISO_Enter)
                       return FALSE;
                     if ((state & (GDK_CONTROL_MASK | GDK_ALT_MASK)) != 0) return FALSE;
                     auto* w = GTK_WINDOW(data);
                     // FALSE lets the key travel on, so the focused button is pressed instead of
                     // the default one.
                     if (focus_is_plain_button(gtk_window_get_focus(w))) return FALSE;
                     GtkWidget* ok = gtk_window_get_default_widget(w);
                     // With no default button, or an insensitive one, the key is left to the
                     // focused widget.
                     if (ok == nullptr || !gtk_widget_is_sensitive(ok)) return FALSE;
                     gtk_widget_activate(ok);
                     return TRUE;
                   }),
                   window);
  // The window takes ownership of the controller, which is why the handler can use the plain
  // window pointer as its data: it does not outlive the window.
  gtk_widget_add_controller(GTK_WIDGET(window), keys);
}

void apply_folder_options(BrowserWindow& window, FolderOptionsForm& form, std::function<void(bool ok)> done) {
  TwAppContext* context = window.context();
  if (context == nullptr) program_fault("BrowserWindow::new sets the context");
  AppContext& app = AppContext::of(context);
  // Must be taken before collect_patch, which makes the rows remember what they now show;
  // afterwards the old values could no longer be given back.
  const FolderOptionsForm::Remembered before = form.remembered();
  std::optional<PreferencesPatch> patch = form.collect_patch(app.preferences_copy());
  if (!patch) return done(true);
  // The write finishes later, when the window and its form may be closed. `done` is called even
  // then; only the giving back is skipped.
  std::weak_ptr<FolderOptionsForm> weak_form = form.weak_from_this();
  app.queue_settings_transaction(
      [patch = std::move(*patch)](Settings& s) -> SettingsResult {
        // An error from apply_patch becomes the result of the whole transaction; on success its
        // value is dropped and only the success goes on.
        auto applied = Settings::apply_patch(s, patch);
        if (!applied) return std::unexpected(applied.error());
        return {};
      },
      window.widget(),
      [weak_form, before, done = std::move(done)](const SettingsResult& result) {
        // A write that failed leaves the rows changed, so Apply stays lit and OK keeps the window.
        if (!result)
          if (auto alive = weak_form.lock()) alive->restore_remembered(before);
        // Comes after the rows were given back, so a caller that asks has_changes from `done`
        // already sees them as changed again.
        done(result.has_value());
      });
}

GtkWindow* open_folder_options(BrowserWindow& window) {
  TwAppContext* context = window.context();
  if (context == nullptr) program_fault("BrowserWindow::new sets the context");
  auto* options =
      GTK_WINDOW(PropertiesWindow::create(translate("Folder Options"), std::nullopt, GTK_WINDOW(window.widget())));
  gtk_window_set_transient_for(options, GTK_WINDOW(window.widget()));
  gtk_widget_add_css_class(GTK_WIDGET(options), "tw-folder-options");
  gtk_window_set_modal(options, TRUE);
  gtk_window_set_destroy_with_parent(options, TRUE);

  WeakPair weak{WeakObject<TwBrowserWindow>(window.widget()), WeakObject<GtkWindow>(options)};
  std::array<GtkBox*, 3> pages{page_box(), page_box(), page_box()};
  // Appended before the form is built, so the group stands above the View rows that build adds to
  // the same box.
  gtk_box_append(pages[1], GTK_WIDGET(folder_views_group(weak, folder_views_apply_allowed(window))));
  AppContext& app = AppContext::of(context);
  std::shared_ptr<FolderOptionsForm> form = FolderOptionsForm::build(pages, app.preferences_copy());
  PropertiesWindow::set_fixed_width(options, kWidth);
  PropertiesWindow::append_tab(options, "general", translate("General"), GTK_WIDGET(pages[0]));
  PropertiesWindow::append_tab(options, "view", translate("View"), GTK_WIDGET(pages[1]));
  PropertiesWindow::append_tab(options, "search", translate("Search"), GTK_WIDGET(pages[2]));
  // This heap copy is the reference that keeps the form alive once the function returns, and it is
  // deleted with the window's data. The rows hold plain widget pointers, so the form's life is
  // tied to the window's.
  g_object_set_data_full(G_OBJECT(options), "tw-folder-options-form", new std::shared_ptr<FolderOptionsForm>(form),
                         +[](gpointer data) { delete static_cast<std::shared_ptr<FolderOptionsForm>*>(data); });

  std::weak_ptr<FolderOptionsForm> weak_form = form;
  // The probe has two halves: one tells whether anything waits to be applied, the other applies it
  // and reports the outcome.
  PropertiesWindow::add_change_probe(
      options, ChangeProbe{[weak_form] {
                             auto alive = weak_form.lock();
                             return alive && alive->has_changes();
                           },
                           [weak_form, browser = weak.browser](std::function<void(ApplyOutcome)> done) {
                             Ref<TwBrowserWindow> alive = browser.lock();
                             auto form = weak_form.lock();
                             // `done` is called here as well, with an empty error text, so whoever
                             // asked for the apply is not left waiting.
                             if (!alive || !form) return done(std::unexpected(std::string()));
                             // The settings transaction reports a failed write itself.
                             apply_folder_options(BrowserWindow::of(alive.get()), *form,
                                                  [done = std::move(done)](bool ok) {
                                                    if (ok) return done({});
                                                    done(std::unexpected(std::string()));
                                                  });
                           }});
  // Weak again: the window keeps the form, so a strong reference from the form's callback would
  // keep the window alive.
  form->watch_changes([options_weak = weak.options] {
    if (Ref<GtkWindow> alive = options_weak.lock()) PropertiesWindow::update_apply_button(alive.get());
  });

  // Connected to the context and not to this window, so it would outlast the window unless
  // disconnected by hand; the id is kept for the "destroy" handler below.
  const gulong places = app.connect_places_changed([weak_form, context] {
    if (auto alive = weak_form.lock()) alive->refresh(AppContext::of(context).preferences_copy());
  });
  // The context outlives every window; the handler goes with this one.
  g_signal_connect_data(options, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                          auto* handler = static_cast<PlacesHandler*>(data);
                          if (Ref<TwAppContext> alive = handler->first.lock())
                            g_signal_handler_disconnect(alive.get(), handler->second);
                        }),
                        new PlacesHandler(WeakObject<TwAppContext>(context), places),
                        +[](gpointer data, GClosure*) {
                          // Frees the pair when the "destroy" connection itself goes away; the
                          // handler above only reads it, so it is deleted once.
                          delete static_cast<PlacesHandler*>(data);
                        },
                        GConnectFlags(0));

  // Acts on the browser window at once, outside the form's patch, so leaving the window without
  // Apply does not bring the history back.
  connect(form->clear_button(), "clicked", [browser = weak.browser](GtkButton*) {
    if (Ref<TwBrowserWindow> alive = browser.lock()) clear_history(BrowserWindow::of(alive.get()));
  }).release();

  install_enter_activates_default(options);
  window.dismiss_popups();
  gtk_window_present(options);
  return options;
}

}  // namespace tw
