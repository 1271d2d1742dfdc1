/*
 * Builds the settings page: a category list with a search field beside a stack that holds the
 * categories, their sub-pages and the search results. The template is set up with the object, but
 * the pages wait for build_pages, which runs on the first map or earlier when a method needs a
 * built part. Everything the methods share lies in the page's state: the bound context, the
 * current target and query, the value refreshers and the signal connections. Values come in
 * through reload_values, and edits go out through the context's functions, which report failed
 * saves back as a message. bind has to come before the first map, since reloading the values stops
 * the program when there is no context.
 */
#include "tw-app/settings_page/settings_page.hpp"

#include "tw-app/settings_page/page_state.hpp"

#include <new>
#include <string>
#include <utility>

#include "tw-app/i18n/widget_texts.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/settings_page/category_row.hpp"
#include "tw-app/settings_page/instant_search_group.hpp"
#include "tw-app/settings_page/search_status_card.hpp"
#include "tw-app/settings_page/section.hpp"
#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_page/settings_search.hpp"
#include "tw-app/settings_page/status_card.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/base/main_context.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

G_DEFINE_FINAL_TYPE(TwSettingsPage, tw_settings_page, GTK_TYPE_BOX)

namespace {
enum { SIGNAL_BACK_TO_FILES, SIGNAL_MESSAGE, SIGNAL_FINISHED, N_SIGNALS };
// Filled once in class_init and indexed by the enum above, whose last entry serves only as the
// size.
guint signals[N_SIGNALS];

}  // namespace

// Runs before constructed. The state is allocated here by hand and freed in finalize, so it
// outlives dispose.
static void tw_settings_page_init(TwSettingsPage* self) {
  self->state = new tw::SettingsPageState();
  gtk_widget_init_template(GTK_WIDGET(self));
  // The code reaches these children by name; a template that lost one is a fault found at once.
  const struct {
    const char* name;
    gpointer child;
    GType type;
  } children[] = {
      {"subtitle", self->subtitle, GTK_TYPE_LABEL},         {"search_entry", self->search, GTK_TYPE_SEARCH_ENTRY},
      {"category_list", self->category_list, GTK_TYPE_LIST_BOX}, {"back_button", self->back, GTK_TYPE_BUTTON},
      {"back_glyph", self->back_glyph, GTK_TYPE_IMAGE},     {"pages", self->views, GTK_TYPE_STACK},
  };
  // g_error ends the program, so a child that is missing or of another type shows up with the
  // first page created, not at a later use of the pointer.
  for (const auto& c : children)
    if (c.child == nullptr || !G_TYPE_CHECK_INSTANCE_TYPE(c.child, c.type))
      g_error("settings-page.ui: %s must be a %s", c.name, g_type_name(c.type));
}

namespace {

// The search field's own icons give way to the program's glyphs.
void use_glyph(GtkWidget* child, const char* glyph) {
  // The two icons are inner children of GTK's search entry, found only by position. If that
  // position holds something other than an image, it is left as it is.
  if (GTK_IS_IMAGE(child)) tw::set_icon_image(GTK_IMAGE(child), glyph, 16);
}

// Escape without modifiers steps back: from a sub-page to its category, out of a search.
gboolean on_page_key(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) {
  // Any of these held keys or buttons makes the Escape pass on untouched: Shift+Escape is not a
  // step back, nor is Escape during a drag with the first mouse button.
  constexpr auto kHeld = GdkModifierType(GDK_SHIFT_MASK | GDK_LOCK_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK |
                                         GDK_SUPER_MASK | GDK_HYPER_MASK | GDK_META_MASK | GDK_BUTTON1_MASK |
                                         GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK);
  if (keyval != GDK_KEY_Escape || (state & kHeld) != 0) return FALSE;
  // The answer is turned round: true from back lets the key travel on to the surrounding widgets,
  // false stops it here.
  return tw::SettingsNavigation::back(TW_SETTINGS_PAGE(data)) ? FALSE : TRUE;
}

}  // namespace

static void tw_settings_page_constructed(GObject* object) {
  G_OBJECT_CLASS(tw_settings_page_parent_class)->constructed(object);
  auto* self = TW_SETTINGS_PAGE(object);
  // The walk over the template's texts comes before the subtitle is set, so it does not meet text
  // that is already translated.
  tw::translate_widget_tree(GTK_WIDGET(self), "settings-page.ui", tw::translate_template_text);
  gtk_label_set_text(self->subtitle, tw::translate("Your explorer, your way.").c_str());
  tw::set_icon_image(self->back_glyph, "Back", 16);
  use_glyph(gtk_widget_get_first_child(GTK_WIDGET(self->search)), "Search");
  use_glyph(gtk_widget_get_last_child(GTK_WIDGET(self->search)), "Cancel");
  // The column keeps its width however the page is resized.
  gtk_widget_set_size_request(GTK_WIDGET(self->navigation), 260, -1);
  // Typing anywhere on the page lands in the search field, unless the focused widget handles the
  // key itself.
  gtk_search_entry_set_key_capture_widget(self->search, GTK_WIDGET(self));
  g_signal_connect_swapped(self->back, "clicked", G_CALLBACK(+[](GtkWidget* page) {
    g_signal_emit(page, signals[SIGNAL_BACK_TO_FILES], 0);
  }), self);
  // The controller stays in the default bubble phase, so the focused widget sees Escape first. In
  // the search field it therefore becomes "stop-search", which build_pages connects. The page
  // takes ownership of the controller.
  GtkEventController* keys = gtk_event_controller_key_new();
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_page_key), self);
  gtk_widget_add_controller(GTK_WIDGET(self), keys);
}

namespace {

// Shift and Caps Lock are left out on purpose of the test below: Shift+Tab has to reach it, and
// Tab should work the same with Caps Lock on.
constexpr auto kAccelModifiers =
    GdkModifierType(GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK | GDK_HYPER_MASK | GDK_META_MASK);

void on_category_selected(GtkListBox*, GtkListBoxRow* row, gpointer data) {
  // The list also reports a cleared selection, with no row; the target then stays as it was.
  if (row == nullptr) return;
  auto* page = TW_SETTINGS_PAGE(data);
  if (!TW_IS_CATEGORY_ROW(row)) g_error("CategoryRow::new sets the category");
  const tw::SettingsCategory category = tw::CategoryRow::category(TW_CATEGORY_ROW(row));
  if (tw::search_active(page)) {
    // Picking a category ends the search, which then shows the new target.
    page->state->target = tw::SettingsTarget{category};
    // Clearing the field emits "changed" before this call returns, so on_search_changed runs with
    // the empty text right here. The target has to be stored before it, or the ended search would
    // return to the old category.
    gtk_editable_set_text(GTK_EDITABLE(page->search), "");
    return;
  }
  // Selecting the category that the target already belongs to does nothing, so a selection made in
  // code after the target was stored does not start a second show.
  if (page->state->target.category() != category) tw::SettingsNavigation::show(page, tw::SettingsTarget{category});
}

// Tab leaves the list for "Back to files" (or the page), Shift+Tab for the search field.
gboolean on_category_key(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) {
  auto* page = TW_SETTINGS_PAGE(data);
  if ((state & kAccelModifiers) != 0) return FALSE;
  const bool shift = (state & GDK_SHIFT_MASK) != 0;
  if ((keyval == GDK_KEY_Tab || keyval == GDK_KEY_KP_Tab) && !shift) {
    GtkWidget* back = GTK_WIDGET(page->back);
    // The button can be hidden, insensitive or refuse the focus; in each case Tab goes on to the
    // shown page instead of getting stuck in the list.
    if (gtk_widget_get_visible(back) && gtk_widget_is_sensitive(back) && gtk_widget_get_focusable(back) &&
        gtk_widget_grab_focus(back))
      return TRUE;
    tw::SettingsNavigation::focus_shown_page(page);
    return TRUE;
  }
  // Many keyboards send ISO_Left_Tab for Shift+Tab. A plain Tab has already returned above, so a
  // Tab that gets here has Shift held.
  if (keyval == GDK_KEY_ISO_Left_Tab || keyval == GDK_KEY_Tab || keyval == GDK_KEY_KP_Tab) {
    gtk_widget_grab_focus(GTK_WIDGET(page->search));
    return TRUE;
  }
  return FALSE;
}

// Runs on each change of the text, whether typed or set by code; the other methods clear or fill
// the field and rely on this handler to start or end the search.
void on_search_changed(GtkEditable* field, gpointer data) {
  auto* page = TW_SETTINGS_PAGE(data);
  tw::SettingsSearch::run(page, gtk_editable_get_text(field));
  tw::SettingsSearch::show_outcome(page);
  tw::SettingsSearch::keep_field_focus(page->search);
}

void add_results_pages(TwSettingsPage* self) {
  auto& state = *self->state;
  GtkWidget* none = gtk_label_new(tw::translate("No settings match your search.").c_str());
  gtk_widget_set_valign(none, GTK_ALIGN_START);
  gtk_widget_add_css_class(none, "settings-no-matches");
  gtk_stack_add_named(self->views, none, "no-matches");
  // A second call would add stack children under names already taken and leave the first results
  // box without anyone who fills it.
  if (state.results_box != nullptr || state.match_count != nullptr) g_error("the navigation is built once");
  // The accessible role cannot be changed once set, so the label is made with it. The status role
  // marks the count as a text whose changes are worth announcing.
  auto* count = GTK_WIDGET(g_object_new(GTK_TYPE_LABEL, "xalign", 0.0f, "accessible-role", GTK_ACCESSIBLE_ROLE_STATUS, nullptr));
  gtk_widget_add_css_class(count, "settings-match-count");
  gtk_widget_set_visible(count, FALSE);
  GtkWidget* results = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_add_css_class(results, "settings-results");
  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_add_css_class(content, "settings-content");
  gtk_box_append(GTK_BOX(content), count);
  gtk_box_append(GTK_BOX(content), results);
  GtkWidget* scroller = gtk_scrolled_window_new();
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), content);
  gtk_stack_add_named(self->views, scroller, "search-results");
  state.results_box = GTK_BOX(results);
  state.match_count = GTK_LABEL(count);
}

}  // namespace

static void tw_settings_page_map(GtkWidget* widget) {
  auto* self = TW_SETTINGS_PAGE(widget);
  // The pages go in before the parent class maps the widget, so the new children are mapped along
  // with it. On later maps this returns at once.
  tw::SettingsPage::build_pages(self);
  GTK_WIDGET_CLASS(tw_settings_page_parent_class)->map(widget);
  // Done on every map, not just the first, so the controls show current values each time the page
  // appears. The hooks run after it and find the controls up to date.
  tw::SettingsPage::reload_values(self);
  // A hook may add another; those added now run from the next map on.
  const std::size_t hooks = self->state->map_hooks.size();
  for (std::size_t i = 0; i < hooks && i < self->state->map_hooks.size(); ++i) self->state->map_hooks[i]();
}

// GObject may run dispose more than once; the lists are emptied here, so a second pass has nothing
// left to disconnect.
static void tw_settings_page_dispose(GObject* object) {
  auto* self = TW_SETTINGS_PAGE(object);
  // The sources can outlive the page, so their handlers are taken off one by one. Disconnecting
  // also frees the weak reference that bind gave to each of its handlers.
  for (auto& [source, handler] : self->state->connections) g_signal_handler_disconnect(source.get(), handler);
  self->state->connections.clear();
  // Emptied while the controls still exist, so each refresher withdraws its weak references here
  // and is not called back as the template's children go away.
  self->state->refreshers.clear();
  self->state->map_hooks.clear();
  // Nothing is built into a page that has dropped its children.
  self->state->built = true;
  gtk_widget_dispose_template(GTK_WIDGET(object), TW_TYPE_SETTINGS_PAGE);
  G_OBJECT_CLASS(tw_settings_page_parent_class)->dispose(object);
}

static void tw_settings_page_finalize(GObject* object) {
  // The counterpart of the new in init. It waits for finalize because calls between dispose and
  // this point still read the state.
  delete TW_SETTINGS_PAGE(object)->state;
  G_OBJECT_CLASS(tw_settings_page_parent_class)->finalize(object);
}

static void tw_settings_page_class_init(TwSettingsPageClass* klass) {
  G_OBJECT_CLASS(klass)->constructed = tw_settings_page_constructed;
  G_OBJECT_CLASS(klass)->dispose = tw_settings_page_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_settings_page_finalize;
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  widget_class->map = tw_settings_page_map;
  // The resource has to be registered before the first page is created, as the class is set up at
  // that moment.
  gtk_widget_class_set_template_from_resource(widget_class, "/io/orvalend/Development/ui/settings-page.ui");
  gtk_widget_class_bind_template_child(widget_class, TwSettingsPage, navigation);
  gtk_widget_class_bind_template_child(widget_class, TwSettingsPage, heading);
  gtk_widget_class_bind_template_child(widget_class, TwSettingsPage, subtitle);
  // The full form is used where the template's id and the field differ, here "search_entry" for
  // the field search. FALSE means the child is not exposed as an internal one.
  gtk_widget_class_bind_template_child_full(widget_class, "search_entry", FALSE, G_STRUCT_OFFSET(TwSettingsPage, search));
  gtk_widget_class_bind_template_child(widget_class, TwSettingsPage, category_list);
  gtk_widget_class_bind_template_child_full(widget_class, "back_button", FALSE, G_STRUCT_OFFSET(TwSettingsPage, back));
  gtk_widget_class_bind_template_child(widget_class, TwSettingsPage, back_glyph);
  gtk_widget_class_bind_template_child_full(widget_class, "pages", FALSE, G_STRUCT_OFFSET(TwSettingsPage, views));
  signals[SIGNAL_BACK_TO_FILES] = g_signal_new("back-to-files", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
  signals[SIGNAL_MESSAGE] = g_signal_new("message", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr,
                                         nullptr, G_TYPE_NONE, 1, G_TYPE_STRING);
  signals[SIGNAL_FINISHED] = g_signal_new("finished", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr,
                                          nullptr, G_TYPE_NONE, 1, G_TYPE_STRING);
}

namespace tw {

GtkButton* SettingsPage::back_button(TwSettingsPage* page) { return page->back; }

// Asks the stored query, not the field's text: between a change of the text and the run that
// follows it, the two can differ.
bool search_active(TwSettingsPage* page) { return !page->state->query.empty(); }

// Does its work once. The flag is set before anything is built, so a call that comes back here
// while the pages are being made returns at once instead of building a second set.
void SettingsPage::build_pages(TwSettingsPage* page) {
  SettingsPageState& state = *page->state;
  if (std::exchange(state.built, true)) return;
  state.category_sections = build_settings_categories(page);
  for (const auto& [category, id] : kSettingsCategoryIds) {
    const auto at = static_cast<std::size_t>(category);
    // The category's enum value is its index in both arrays, so a section and its page share the
    // same position whatever the order of the id table.
    state.category_pages[at] = add_stack_page(page, std::string(id).c_str(), state.category_sections[at]);
  }
  state.subpage_sections = build_settings_subpages(page);
  for (const SettingsSubpageEntry& entry : kSettingsSubpages) {
    TwSettingsSection* section = state.subpage_sections[static_cast<std::size_t>(entry.subpage)];
    // A sub-page without a back arrow is simply added to the stack, with nothing connected.
    if (GtkButton* arrow = SettingsSection::back(section)) {
      // The page owns the arrow, so a strong reference in the arrow's handler would form a cycle
      // and keep both alive. The weak one is freed by the closure's destroy function.
      auto* weak = new WeakObject<TwSettingsPage>(page);
      // The owner travels as a number inside the pointer. An owner numbered 0 is stored as null
      // and still reads back as 0, so it needs no special case.
      g_object_set_data(G_OBJECT(arrow), "tw-owner", GINT_TO_POINTER(static_cast<int>(entry.owner)));
      g_signal_connect_data(arrow, "clicked", G_CALLBACK(+[](GtkButton* arrow, gpointer data) {
        Ref<TwSettingsPage> page = static_cast<WeakObject<TwSettingsPage>*>(data)->lock();
        if (!page) return g_debug("Failed to upgrade `settings`");
        const auto owner = static_cast<SettingsCategory>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(arrow), "tw-owner")));
        SettingsNavigation::show(page.get(), SettingsTarget{owner});
      }), weak, +[](gpointer data, GClosure*) { delete static_cast<WeakObject<TwSettingsPage>*>(data); }, GConnectFlags(0));
    }
    (void)add_stack_page(page, std::string(entry.id).c_str(), section);
  }
  for (const auto& [category, id] : kSettingsCategoryIds)
    gtk_list_box_append(page->category_list, GTK_WIDGET(CategoryRow::create(category)));
  add_results_pages(page);
  GtkEventController* keys = gtk_event_controller_key_new();
  // In the capture phase the list sees Tab before its rows and before the window's own focus
  // movement, which would otherwise step on in its usual order.
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_category_key), page);
  gtk_widget_add_controller(GTK_WIDGET(page->category_list), keys);
  g_signal_connect(page->category_list, "row-selected", G_CALLBACK(on_category_selected), page);
  g_signal_connect_swapped(page->category_list, "row-activated", G_CALLBACK(SettingsNavigation::focus_shown_page), page);
  // "changed" fires at once, while the entry's "search-changed" waits for a pause in typing. The
  // methods that set the text and then go on at once need the search to have run by then.
  g_signal_connect(page->search, "changed", G_CALLBACK(on_search_changed), page);
  g_signal_connect_swapped(page->search, "activate", G_CALLBACK(+[](TwSettingsPage* page) {
    (void)SettingsSearch::jump_to_first_match(page);
  }), page);
  // Escape in the field. Clearing the text ends the search first, so the focus moves to a category
  // list that already matches the shown page.
  g_signal_connect_swapped(page->search, "stop-search", G_CALLBACK(+[](TwSettingsPage* page) {
    gtk_editable_set_text(GTK_EDITABLE(page->search), "");
    SettingsNavigation::focus_selected_category(page);
  }), page);
  // The page can be built before or after bind. If the context is already there, the card starts
  // to follow the cache here; otherwise bind does it.
  if (state.context) SearchStatusCard::follow(state.search_status, state.context->search_cache.lock());
  // What the window handed over before the page was built.
  InstantSearchGroup::update_cache_folder_row(*state.instant_search, page, state.candidates, state.roots, state.origin);
  // A set_narrow that came before the build found no rows to arrange, only stored the flag; it
  // takes effect here.
  apply_narrow_layout(page);
  SettingsNavigation::show(page, SettingsTarget{SettingsCategory::General});
  // A text typed before the pages existed.
  if (gtk_editable_get_text(GTK_EDITABLE(page->search))[0] != '\0') {
    // The "changed" handler was connected just above, so it missed text entered earlier. The same
    // two steps are made up for here, without touching the focus.
    SettingsSearch::run(page, gtk_editable_get_text(GTK_EDITABLE(page->search)));
    SettingsSearch::show_outcome(page);
  }
}

// Each page gets its own scroller, so each keeps its own scroll position. The inner box is
// returned, not the scroller that the stack knows by name, so callers can reach the content.
GtkBox* SettingsPage::add_stack_page(TwSettingsPage* page, const char* name, TwSettingsSection* section) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_add_css_class(box, "settings-content");
  gtk_box_append(GTK_BOX(box), GTK_WIDGET(section));
  GtkWidget* scroller = gtk_scrolled_window_new();
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), box);
  gtk_stack_add_named(page->views, scroller, name);
  return GTK_BOX(box);
}
GtkSearchEntry* SettingsPage::search_entry(TwSettingsPage* page) { return page->search; }

void SettingsPage::bind(TwSettingsPage* page, SettingsContext context) {
  // A second context would leave the first one's refresh handlers connected beside the new ones,
  // so binding twice ends the program.
  if (page->state->context) g_error("a settings page is bound once");
  page->state->context = std::move(context);
  for (const auto& [source, name] : page->state->context->refresh_signals) {
    // The handler belongs to the source, which may outlive the page, so it holds the page weakly
    // and does nothing once the page is gone.
    auto* weak = new WeakObject<TwSettingsPage>(page);
    const gulong handler = g_signal_connect_data(
        source.get(), name, G_CALLBACK(+[](GObject*, gpointer data) {
          Ref<TwSettingsPage> page = static_cast<WeakObject<TwSettingsPage>*>(data)->lock();
          if (!page) return g_debug("Failed to upgrade `page`");
          reload_values(page.get());
        }),
        weak, +[](gpointer data, GClosure*) { delete static_cast<WeakObject<TwSettingsPage>*>(data); }, GConnectFlags(0));
    // The handler's id is only meaningful together with its source, so both are kept as a pair
    // until dispose.
    page->state->connections.emplace_back(source, handler);
  }
  // Pages built before the bind already have their card, which could not follow the cache without
  // a context.
  if (page->state->search_status != nullptr)
    SearchStatusCard::follow(page->state->search_status, page->state->context->search_cache.lock());
}

// A hook added while the page is on screen does not run right away; it waits for the next map.
void SettingsPage::add_map_hook(TwSettingsPage* page, std::function<void()> hook) {
  page->state->map_hooks.push_back(std::move(hook));
}

// From here on dispose disconnects the handler. The caller must not do so itself, or dispose would
// be left with an id that no longer exists.
void SettingsPage::keep_connection(TwSettingsPage* page, GObject* source, gulong handler) {
  page->state->connections.emplace_back(Ref<GObject>::share(source), handler);
}

TwStatusCard* SettingsPage::search_status_card(TwSettingsPage* page) {
  build_pages(page);
  return page->state->search_status;
}

const SettingsContext& SettingsPage::context(TwSettingsPage* page) {
  if (!page->state->context) g_error("the window binds its settings page when it is created");
  return *page->state->context;
}

void SettingsPage::spawn_context_job(TwSettingsPage* page,
                                     std::move_only_function<void(TwSettingsPage*, const SettingsContext&)> job) {
  (void)context(page);
  // The caller's context is checked before queueing, so a missing bind fails at the call and not
  // in a later turn. A page that has gone by the time the job comes up drops the job; otherwise
  // the strong reference keeps the page alive until the job returns.
  post_to_context(nullptr, [weak = WeakObject<TwSettingsPage>(page), job = std::move(job)]() mutable {
    Ref<TwSettingsPage> strong = weak.lock();
    if (!strong) {
      g_debug("Failed to upgrade `page`");
      return;
    }
    job(strong.get(), context(strong.get()));
  });
}

// A plain flag, not a counter: with nested use, the inner false also ends the outer true.
bool SettingsPage::syncing_controls(TwSettingsPage* page) { return page->state->syncing_controls; }
void SettingsPage::set_syncing_controls(TwSettingsPage* page, bool syncing) { page->state->syncing_controls = syncing; }

// Watches the controls its function touches. GObject keeps this object's address for the callback,
// so a refresher must not be moved or copied after it is made.
ValueRefresher::ValueRefresher(std::initializer_list<gpointer> controls, std::function<void(TwSettingsPage*)> show)
    : show_(std::move(show)) {
  for (gpointer control : controls) {
    controls_.push_back(G_OBJECT(control));
    g_object_weak_ref(G_OBJECT(control), forget, this);
  }
}

// Controls that died were set to null by forget and have no weak reference left to withdraw; for
// the others, GObject would later call into freed memory without this.
ValueRefresher::~ValueRefresher() {
  for (GObject* control : controls_)
    if (control != nullptr) g_object_weak_unref(control, forget, this);
}

// Called while the control is going away, so its pointer is only compared, not used. The loop
// clears every matching entry, which also covers a control listed twice.
void ValueRefresher::forget(gpointer data, GObject* gone) {
  auto* self = static_cast<ValueRefresher*>(data);
  for (GObject*& control : self->controls_)
    if (control == gone) control = nullptr;
  // One lost control is enough to silence the whole refresher: with three controls and one gone,
  // the function would still reach for all three.
  self->lost_ = true;
}

void ValueRefresher::run(TwSettingsPage* page) const {
  if (lost_) return;
  // A refresher made with controls takes the page; one made without them has only the plain
  // function.
  if (show_)
    show_(page);
  else
    run_();
}

void SettingsPage::add_value_refresher(TwSettingsPage* page, std::function<void()> refresher) {
  // Held through a pointer, so the refresher keeps its address when the list grows, even if that
  // happens while it is running.
  page->state->refreshers.push_back(std::make_unique<ValueRefresher>(std::move(refresher)));
}

void SettingsPage::add_control_refresher(TwSettingsPage* page, std::initializer_list<gpointer> controls,
                                         std::function<void(TwSettingsPage*)> refresher) {
  page->state->refreshers.push_back(std::make_unique<ValueRefresher>(controls, std::move(refresher)));
}

// During a reload this gives the copy shared by all refreshers, otherwise a fresh reading. The
// reference lasts only until the next call or the end of the reload, so a caller that keeps the
// values longer has to copy them.
const Preferences& SettingsPage::preferences(TwSettingsPage* page) {
  if (page->state->reload_preferences) return *page->state->reload_preferences;
  page->state->read_preferences = context(page).preferences();
  return page->state->read_preferences;
}

void SettingsPage::reload_values(TwSettingsPage* page) {
  // A page not built yet has no controls to move; it reads the values when it is built.
  if (!page->state->built) return;
  // One copy of the preferences serves every control of a reload.
  const bool outer = !page->state->reload_preferences;
  // A refresher can cause another reload. That inner call finds the copy present, uses it and
  // leaves it in place; only the outermost call, which made the copy, resets it at the end.
  if (outer) page->state->reload_preferences = context(page).preferences();
  // By index: a refresher that adds another leaves the loop sound; the new one runs from the next reload.
  const std::size_t count = page->state->refreshers.size();
  for (std::size_t i = 0; i < count && i < page->state->refreshers.size(); ++i) page->state->refreshers[i]->run(page);
  if (outer) page->state->reload_preferences.reset();
}

void SettingsPage::emit_message(TwSettingsPage* page, const std::string& text) {
  g_signal_emit(page, signals[SIGNAL_MESSAGE], 0, text.c_str());
}

void SettingsPage::update_cache_folder_row(TwSettingsPage* page, const std::vector<IndexCandidate>& candidates,
                                           const std::vector<IndexRoot>& roots, std::optional<std::string> origin) {
  // Kept for a page built later; the window refreshes it whether or not Settings is shown.
  page->state->origin = std::move(origin);
  page->state->candidates = candidates;
  page->state->roots = roots;
  // Before the build the values are only stored; build_pages hands them to the instant search
  // group.
  if (!page->state->built) return;
  if (TwSettingsSection* sub = SettingsNavigation::subpage_section(page, SettingsSubpage::IndexedFolders))
    IndexedFoldersPage::update(sub, candidates, roots, page);
  if (page->state->instant_search)
    InstantSearchGroup::update_cache_folder_row(*page->state->instant_search, page, candidates, roots,
                                                page->state->origin);
}

std::optional<std::string> SettingsPage::origin(TwSettingsPage* page) { return page->state->origin; }
const std::vector<IndexCandidate>& SettingsPage::index_candidates(TwSettingsPage* page) { return page->state->candidates; }

void SettingsPage::change_setting(TwSettingsPage* page, PreferencesPatch patch) {
  const SettingsContext& shown = context(page);
  // A context may come without this function, in which case the edit is dropped silently.
  if (!shown.change_preferences) return;
  // The result can arrive after the page has gone. The weak reference then gives null, which
  // report_save_result accepts and ignores.
  shown.change_preferences(std::move(patch), [weak = WeakObject<TwSettingsPage>(page)](const SettingsSaveResult& result) {
    Ref<TwSettingsPage> alive = weak.lock();
    report_save_result(alive.get(), result);
  });
}

// Takes an edit function instead of a finished value, so the owner of the options applies the
// change to its own copy. The result is reported as in change_setting.
void SettingsPage::change_view_options(TwSettingsPage* page, std::function<void(ViewOptions&)> edit) {
  const SettingsContext& shown = context(page);
  if (!shown.change_view_options) return;
  shown.change_view_options(std::move(edit), [weak = WeakObject<TwSettingsPage>(page)](const SettingsSaveResult& result) {
    Ref<TwSettingsPage> alive = weak.lock();
    report_save_result(alive.get(), result);
  });
}

void SettingsPage::set_windows_mode(TwSettingsPage* page, bool on) {
  const SettingsContext& shown = context(page);
  if (!shown.set_windows_mode) return;
  shown.set_windows_mode(on, [weak = WeakObject<TwSettingsPage>(page)](const SettingsSaveResult& result) {
    Ref<TwSettingsPage> alive = weak.lock();
    report_save_result(alive.get(), result);
  });
}

void SettingsPage::report_save_result(TwSettingsPage* page, const SettingsSaveResult& result) {
  // Success is silent, since the controls already show the new value; only a failed save on a
  // living page gives a message.
  if (result || page == nullptr) return;
  emit_message(page, translate_format("Changed for this window, but could not be saved: {error}",
                                      {{"error", result.error().display_text()}}));
}

void SettingsPage::emit_finished(TwSettingsPage* page, const std::string& text) {
  g_signal_emit(page, signals[SIGNAL_FINISHED], 0, text.c_str());
}


void SettingsPage::set_narrow(TwSettingsPage* page, bool narrow) {
  // Stored before the layout runs, because apply_narrow_layout reads the flag from the state and
  // not from an argument.
  page->state->narrow = narrow;
  if (narrow)
    gtk_widget_add_css_class(GTK_WIDGET(page), "narrow");
  else
    gtk_widget_remove_css_class(GTK_WIDGET(page), "narrow");
  apply_narrow_layout(page);
}

// Walks the widget tree below the stack with a list of its own instead of recursion. Pages that
// are not showing are children of the stack too, so they are arranged as well. Rows added later
// keep their layout until the next call.
void SettingsPage::apply_narrow_layout(TwSettingsPage* page) {
  std::vector<GtkWidget*> pending{GTK_WIDGET(page->views)};
  while (!pending.empty()) {
    GtkWidget* widget = pending.back();
    pending.pop_back();
    if (TW_IS_SETTING_ROW(widget)) {
      SettingRow::set_narrow(TW_SETTING_ROW(widget), page->state->narrow);
      // The walk does not go into a row, as the row arranges its own controls.
      continue;
    }
    // A status card puts its actions under its texts.
    if (TW_IS_STATUS_CARD(widget)) {
      gtk_orientable_set_orientation(GTK_ORIENTABLE(widget),
                                     page->state->narrow ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL);
      continue;
    }
    // The last child added is visited first; the order does not matter, since each row and card is
    // set independently of the others.
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c)) pending.push_back(c);
  }
}

bool SettingsPage::narrow(TwSettingsPage* page) { return page->state->narrow; }

void SettingsPage::open(TwSettingsPage* page, std::optional<SettingsTarget> target) {
  build_pages(page);
  if (target) {
    // The search is ended before the target is shown, because clearing the text runs the search
    // code, which could otherwise replace the page just shown. Without a target, both the page and
    // the search stay as they are.
    gtk_editable_set_text(GTK_EDITABLE(page->search), "");
    SettingsNavigation::show(page, *target);
  }
  // The keyboard goes to the categories; a page that shows with its tab takes it on the next turn.
  SettingsNavigation::focus_selected_category(page);
  post_to_context(nullptr, [weak = WeakObject<TwSettingsPage>(page)] {
    Ref<TwSettingsPage> alive = weak.lock();
    // A page that is still hidden after this turn must not pull the keyboard away from what the
    // user sees.
    if (!alive || !gtk_widget_get_mapped(GTK_WIDGET(alive.get()))) return;
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(alive.get()));
    GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
    // When a category row already has the focus, it is left there. The list itself does not count
    // as its own ancestor, so focus on the bare list is moved to the selected row.
    if (focus == nullptr || !gtk_widget_is_ancestor(focus, GTK_WIDGET(alive->category_list)))
      SettingsNavigation::focus_selected_category(alive.get());
  });
}

void SettingsPage::set_search_text(TwSettingsPage* page, const std::string& text) {
  // Building first connects the "changed" handler, so setting the text starts the search at once.
  build_pages(page);
  gtk_editable_set_text(GTK_EDITABLE(page->search), text.c_str());
}

SettingsTarget SettingsPage::target(TwSettingsPage* page) { return page->state->target; }
InstantSearchGroup* SettingsPage::instant_search(TwSettingsPage* page) {
  build_pages(page);
  // The page keeps ownership of the group; the pointer is good only as long as the page's state.
  return page->state->instant_search.get();
}

}  // namespace tw
