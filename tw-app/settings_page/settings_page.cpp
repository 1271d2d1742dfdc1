#include "tw-app/settings_page/settings_page.hpp"

#include <new>
#include <string>
#include <utility>

#include "tw-app/i18n/widget_texts.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/settings_page/instant_search_group.hpp"
#include "tw-app/settings_page/search_status_card.hpp"
#include "tw-app/settings_page/section.hpp"
#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/base/main_context.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {
struct SettingsPageState {
  std::optional<SettingsContext> context;
  bool syncing_controls = false;
  std::vector<std::function<void()>> refreshers;
  std::optional<std::string> origin;
  std::vector<IndexCandidate> candidates;
  std::vector<IndexRoot> roots;
  SettingsTarget target;
  std::unique_ptr<InstantSearchGroup> instant_search;
  TwStatusCard* search_status = nullptr;
  std::vector<TwSettingsGroup*> groups;
  std::vector<std::pair<Ref<GObject>, gulong>> connections;
  bool categories_built = false;
  bool narrow = false;
};
}  // namespace tw

struct _TwSettingsPage {
  GtkBox parent_instance;
  GtkBox* navigation;
  GtkLabel* heading;
  GtkLabel* subtitle;
  GtkSearchEntry* search;
  GtkListBox* category_list;
  GtkButton* back;
  GtkImage* back_glyph;
  GtkStack* views;
  tw::SettingsPageState* state;
};

G_DEFINE_FINAL_TYPE(TwSettingsPage, tw_settings_page, GTK_TYPE_BOX)

namespace {
enum { SIGNAL_BACK_TO_FILES, SIGNAL_MESSAGE, SIGNAL_FINISHED, N_SIGNALS };
guint signals[N_SIGNALS];

void filter_groups(TwSettingsPage* page) {
  const std::string text = gtk_editable_get_text(GTK_EDITABLE(page->search));
  for (TwSettingsGroup* group : page->state->groups) tw::SettingsGroup::filter(group, text);
}
}  // namespace

static void tw_settings_page_init(TwSettingsPage* self) {
  self->state = new tw::SettingsPageState();
  gtk_widget_init_template(GTK_WIDGET(self));
}

namespace {

// The search field's own icons give way to the program's glyphs.
void use_glyph(GtkWidget* child, const char* glyph) {
  if (GTK_IS_IMAGE(child)) tw::set_icon_image(GTK_IMAGE(child), glyph, 16);
}

// Escape without modifiers steps back: from a sub-page to its category, out of a search.
gboolean on_page_key(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) {
  constexpr auto kHeld = GdkModifierType(GDK_SHIFT_MASK | GDK_LOCK_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK |
                                         GDK_SUPER_MASK | GDK_HYPER_MASK | GDK_META_MASK | GDK_BUTTON1_MASK |
                                         GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK);
  if (keyval != GDK_KEY_Escape || (state & kHeld) != 0) return FALSE;
  auto* page = TW_SETTINGS_PAGE(data);
  const tw::SettingsTarget target = page->state->target;
  if (target.is_subpage()) {
    tw::SettingsNavigation::show(page, "categories");
    return TRUE;
  }
  if (gtk_editable_get_text(GTK_EDITABLE(page->search))[0] != '\0') {
    gtk_editable_set_text(GTK_EDITABLE(page->search), "");
    return TRUE;
  }
  return FALSE;
}

}  // namespace

static void tw_settings_page_constructed(GObject* object) {
  G_OBJECT_CLASS(tw_settings_page_parent_class)->constructed(object);
  auto* self = TW_SETTINGS_PAGE(object);
  tw::translate_widget_tree(GTK_WIDGET(self), "settings-page.ui", tw::translate_template_text);
  gtk_label_set_text(self->subtitle, tw::translate("Your explorer, your way.").c_str());
  tw::set_icon_image(self->back_glyph, "Back", 16);
  use_glyph(gtk_widget_get_first_child(GTK_WIDGET(self->search)), "Search");
  use_glyph(gtk_widget_get_last_child(GTK_WIDGET(self->search)), "Cancel");
  // The column keeps its width however the page is resized.
  gtk_widget_set_size_request(GTK_WIDGET(self->navigation), 260, -1);
  gtk_search_entry_set_key_capture_widget(self->search, GTK_WIDGET(self));
  g_signal_connect_swapped(self->back, "clicked", G_CALLBACK(+[](GtkWidget* page) {
    g_signal_emit(page, signals[SIGNAL_BACK_TO_FILES], 0);
  }), self);
  g_signal_connect_swapped(self->search, "search-changed", G_CALLBACK(filter_groups), self);
  g_signal_connect_swapped(self->search, "stop-search", G_CALLBACK(+[](TwSettingsPage* page) {
    gtk_editable_set_text(GTK_EDITABLE(page->search), "");
  }), self);
  GtkEventController* keys = gtk_event_controller_key_new();
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_page_key), self);
  gtk_widget_add_controller(GTK_WIDGET(self), keys);
}

namespace {

// The categories are made when the page is first used: a window seldom opens its settings.
void build_categories(TwSettingsPage* self) {
  if (std::exchange(self->state->categories_built, true)) return;
  GtkWidget* scroller = gtk_scrolled_window_new();
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  GtkWidget* categories = gtk_box_new(GTK_ORIENTATION_VERTICAL, 24);
  gtk_widget_add_css_class(categories, "settings-categories");
  for (GtkWidget* side : {categories}) {
    gtk_widget_set_margin_start(side, 24);
    gtk_widget_set_margin_end(side, 24);
    gtk_widget_set_margin_top(side, 18);
    gtk_widget_set_margin_bottom(side, 18);
  }
  TwSettingsSection* search = tw::SettingsSection::create(
      "Search", "Keep a private list of file names so searches in these folders are instant.", false);
  GtkBox* body = tw::SettingsSection::body(search);
  self->state->search_status = tw::SearchStatusCard::create(self);
  gtk_box_append(body, GTK_WIDGET(self->state->search_status));
  self->state->instant_search = tw::build_instant_search_group(self);
  gtk_box_append(body, GTK_WIDGET(self->state->instant_search->group));
  self->state->groups.push_back(self->state->instant_search->group);
  gtk_box_append(GTK_BOX(categories), GTK_WIDGET(search));
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), categories);
  gtk_stack_add_named(self->views, scroller, "categories");
  if (gtk_editable_get_text(GTK_EDITABLE(self->search))[0] != '\0') filter_groups(self);
  if (self->state->context)
    tw::SearchStatusCard::follow(self->state->search_status, self->state->context->search_cache.lock());
  // What the window handed over before the page was built.
  tw::InstantSearchGroup::update_cache_folder_row(*self->state->instant_search, self, self->state->candidates,
                                                  self->state->roots, self->state->origin);
  tw::SettingsPage::apply_narrow_layout(self);
}

}  // namespace

static void tw_settings_page_map(GtkWidget* widget) {
  auto* self = TW_SETTINGS_PAGE(widget);
  build_categories(self);
  GTK_WIDGET_CLASS(tw_settings_page_parent_class)->map(widget);
  tw::SettingsPage::reload_values(self);
}

static void tw_settings_page_dispose(GObject* object) {
  auto* self = TW_SETTINGS_PAGE(object);
  for (auto& [source, handler] : self->state->connections) g_signal_handler_disconnect(source.get(), handler);
  self->state->connections.clear();
  self->state->refreshers.clear();
  // Nothing is built into a page that has dropped its children.
  self->state->categories_built = true;
  gtk_widget_dispose_template(GTK_WIDGET(object), TW_TYPE_SETTINGS_PAGE);
  G_OBJECT_CLASS(tw_settings_page_parent_class)->dispose(object);
}

static void tw_settings_page_finalize(GObject* object) {
  delete TW_SETTINGS_PAGE(object)->state;
  G_OBJECT_CLASS(tw_settings_page_parent_class)->finalize(object);
}

static void tw_settings_page_class_init(TwSettingsPageClass* klass) {
  G_OBJECT_CLASS(klass)->constructed = tw_settings_page_constructed;
  G_OBJECT_CLASS(klass)->dispose = tw_settings_page_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_settings_page_finalize;
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  widget_class->map = tw_settings_page_map;
  gtk_widget_class_set_template_from_resource(widget_class, "/io/orvalend/Development/ui/settings-page.ui");
  gtk_widget_class_bind_template_child(widget_class, TwSettingsPage, navigation);
  gtk_widget_class_bind_template_child(widget_class, TwSettingsPage, heading);
  gtk_widget_class_bind_template_child(widget_class, TwSettingsPage, subtitle);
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
GtkSearchEntry* SettingsPage::search_entry(TwSettingsPage* page) { return page->search; }

void SettingsPage::bind(TwSettingsPage* page, SettingsContext context) {
  if (page->state->context) g_error("a settings page is bound once");
  page->state->context = std::move(context);
  for (const auto& [source, name] : page->state->context->refresh_signals) {
    auto* weak = new WeakObject<TwSettingsPage>(page);
    const gulong handler = g_signal_connect_data(
        source.get(), name, G_CALLBACK(+[](GObject*, gpointer data) {
          Ref<TwSettingsPage> page = static_cast<WeakObject<TwSettingsPage>*>(data)->lock();
          if (!page) return g_debug("Failed to upgrade `page`");
          reload_values(page.get());
        }),
        weak, +[](gpointer data, GClosure*) { delete static_cast<WeakObject<TwSettingsPage>*>(data); }, GConnectFlags(0));
    page->state->connections.emplace_back(source, handler);
  }
  if (page->state->search_status != nullptr)
    SearchStatusCard::follow(page->state->search_status, page->state->context->search_cache.lock());
}

TwStatusCard* SettingsPage::search_status_card(TwSettingsPage* page) {
  build_categories(page);
  return page->state->search_status;
}

const SettingsContext& SettingsPage::context(TwSettingsPage* page) {
  if (!page->state->context) g_error("the window binds its settings page when it is created");
  return *page->state->context;
}

void SettingsPage::spawn_context_job(TwSettingsPage* page,
                                     std::move_only_function<void(TwSettingsPage*, const SettingsContext&)> job) {
  (void)context(page);
  post_to_context(nullptr, [weak = WeakObject<TwSettingsPage>(page), job = std::move(job)]() mutable {
    Ref<TwSettingsPage> strong = weak.lock();
    if (!strong) {
      g_warning("Failed to upgrade `page`");
      return;
    }
    job(strong.get(), context(strong.get()));
  });
}

bool SettingsPage::syncing_controls(TwSettingsPage* page) { return page->state->syncing_controls; }
void SettingsPage::set_syncing_controls(TwSettingsPage* page, bool syncing) { page->state->syncing_controls = syncing; }

void SettingsPage::add_value_refresher(TwSettingsPage* page, std::function<void()> refresher) {
  page->state->refreshers.push_back(std::move(refresher));
}

void SettingsPage::reload_values(TwSettingsPage* page) {
  // A page not built yet has no controls to move; it reads the values when it is built.
  if (!page->state->categories_built) return;
  for (const auto& refresher : page->state->refreshers) refresher();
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
  if (!page->state->categories_built) return;
  if (GtkWidget* sub = SettingsNavigation::existing_sub_page(page, kIndexedFoldersPage))
    IndexedFoldersPage::update(sub, candidates, roots, page);
  if (page->state->instant_search)
    InstantSearchGroup::update_cache_folder_row(*page->state->instant_search, page, candidates, roots,
                                                page->state->origin);
}

std::optional<std::string> SettingsPage::origin(TwSettingsPage* page) { return page->state->origin; }
const std::vector<IndexCandidate>& SettingsPage::index_candidates(TwSettingsPage* page) { return page->state->candidates; }

void SettingsPage::change_setting(TwSettingsPage* page, PreferencesPatch patch) {
  const SettingsContext& shown = context(page);
  if (!shown.change_preferences) return;
  shown.change_preferences(std::move(patch), [weak = WeakObject<TwSettingsPage>(page)](const SettingsSaveResult& result) {
    Ref<TwSettingsPage> alive = weak.lock();
    report_save_result(alive.get(), result);
  });
}

void SettingsPage::report_save_result(TwSettingsPage* page, const SettingsSaveResult& result) {
  if (result || page == nullptr) return;
  emit_message(page, translate_format("Changed for this window, but could not be saved: {error}",
                                      {{"error", result.error().display_text()}}));
}

void SettingsPage::emit_finished(TwSettingsPage* page, const std::string& text) {
  g_signal_emit(page, signals[SIGNAL_FINISHED], 0, text.c_str());
}

void SettingsPage::build_pages(TwSettingsPage* page) { build_categories(page); }

void SettingsPage::set_narrow(TwSettingsPage* page, bool narrow) {
  page->state->narrow = narrow;
  if (narrow)
    gtk_widget_add_css_class(GTK_WIDGET(page), "narrow");
  else
    gtk_widget_remove_css_class(GTK_WIDGET(page), "narrow");
  apply_narrow_layout(page);
}

void SettingsPage::apply_narrow_layout(TwSettingsPage* page) {
  std::vector<GtkWidget*> pending{GTK_WIDGET(page->views)};
  while (!pending.empty()) {
    GtkWidget* widget = pending.back();
    pending.pop_back();
    if (TW_IS_SETTING_ROW(widget)) {
      SettingRow::set_narrow(TW_SETTING_ROW(widget), page->state->narrow);
      continue;
    }
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c)) pending.push_back(c);
  }
}

bool SettingsPage::narrow(TwSettingsPage* page) { return page->state->narrow; }

void SettingsPage::open(TwSettingsPage* page, std::optional<SettingsTarget> target) {
  build_categories(page);
  if (!target) return;
  gtk_editable_set_text(GTK_EDITABLE(page->search), "");
  page->state->target = *target;
  // Sub-pages made on demand are made now; every category lies in the one categories view.
  if (target->target == SettingsTarget{SettingsSubpage::IndexedFolders}.target) {
    (void)SettingsNavigation::sub_page(page, kIndexedFoldersPage, [page] { return IndexedFoldersPage::create(page); });
    SettingsNavigation::show(page, kIndexedFoldersPage);
  } else {
    SettingsNavigation::show(page, "categories");
  }
}

void SettingsPage::set_search_text(TwSettingsPage* page, const std::string& text) {
  build_categories(page);
  gtk_editable_set_text(GTK_EDITABLE(page->search), text.c_str());
}

SettingsTarget SettingsPage::target(TwSettingsPage* page) { return page->state->target; }
InstantSearchGroup* SettingsPage::instant_search(TwSettingsPage* page) {
  build_categories(page);
  return page->state->instant_search.get();
}

void SettingsNavigation::show(TwSettingsPage* page, const char* name) {
  build_categories(page);
  gtk_stack_set_visible_child_name(page->views, name);
  // The target follows, so that a tab moved elsewhere shows the same place.
  SettingsTarget& target = page->state->target;
  if (auto shown = SettingsTarget::from_id(name))
    target = *shown;
  else if (target.is_subpage())
    target = SettingsTarget{target.category()};
}

std::string SettingsNavigation::shown(TwSettingsPage* page) {
  build_categories(page);
  const char* name = gtk_stack_get_visible_child_name(page->views);
  return name != nullptr ? name : "";
}

GtkWidget* SettingsNavigation::existing_sub_page(TwSettingsPage* page, const char* name) {
  build_categories(page);
  return gtk_stack_get_child_by_name(page->views, name);
}

GtkWidget* SettingsNavigation::sub_page(TwSettingsPage* page, const char* name, const std::function<GtkWidget*()>& make) {
  if (GtkWidget* existing = existing_sub_page(page, name)) return existing;
  GtkWidget* made = make();
  gtk_stack_add_named(page->views, made, name);
  SettingsPage::apply_narrow_layout(page);
  return made;
}

}  // namespace tw
