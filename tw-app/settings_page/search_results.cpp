/*
 * Shows search hits in a list view where category headings and hits are rows of one flat model.
 * create returns the scrolled window, which serves as the handle for the other calls: the model
 * hangs on it as object data. set swaps the model's whole content, and the text of a row is worked
 * out through texts when the row is bound. An entry without a match widget is a heading; it shows
 * in bold and does not open.
 */
#include "tw-app/settings_page/search_results.hpp"

#include <memory>
#include <utility>

#include "tw-app/settings_page/category_row.hpp"
#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_page/status_card.hpp"
#include "tw-core/i18n/catalogue.hpp"

// GListStore takes GObjects only, so an entry is wrapped in this small one.
struct _TwSettingsResult {
  GObject parent_instance;
  tw::SettingsCategory category;
  // Held, so a row that leaves its group while it is listed stays readable.
  GtkWidget* match;
};

G_DEFINE_FINAL_TYPE(TwSettingsResult, tw_settings_result, G_TYPE_OBJECT)

static void tw_settings_result_init(TwSettingsResult*) {}

static void tw_settings_result_finalize(GObject* object) {
  g_clear_object(&TW_SETTINGS_RESULT(object)->match);
  G_OBJECT_CLASS(tw_settings_result_parent_class)->finalize(object);
}

static void tw_settings_result_class_init(TwSettingsResultClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = tw_settings_result_finalize;
}

namespace tw {

namespace {

using OpenResult = std::function<void(const SearchResult&)>;

// The caller owns the returned reference.
TwSettingsResult* new_result(const SearchResult& entry) {
  auto* result = TW_SETTINGS_RESULT(g_object_new(TW_TYPE_SETTINGS_RESULT, nullptr));
  result->category = entry.category;
  result->match = entry.match != nullptr ? GTK_WIDGET(g_object_ref(entry.match)) : nullptr;
  return result;
}

SearchResult entry_of(gpointer item) {
  auto* result = TW_SETTINGS_RESULT(item);
  return {result->category, result->match};
}

// Works just for a widget made by create, which stores the model under this key.
GListStore* model_of(GtkWidget* results) {
  return G_LIST_STORE(g_object_get_data(G_OBJECT(results), "tw-results-model"));
}

// A list view scrolls by itself, so no viewport sits between the two.
GtkListView* view_of(GtkWidget* results) {
  return GTK_LIST_VIEW(gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(results)));
}

// A result is one label that never ellipsizes: measuring an ellipsized text lays it out again
// for every width asked, which cost more than the whole list on each key.
void on_setup(GtkSignalListItemFactory*, GtkListItem* item, gpointer) {
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_widget_add_css_class(label, "settings-result");
  gtk_list_item_set_child(item, label);
}

// Labels are reused for other entries as the list scrolls, so the markup is set whole on each
// bind.
void on_bind(GtkSignalListItemFactory*, GtkListItem* item, gpointer) {
  const SearchResult entry = entry_of(gtk_list_item_get_item(item));
  const auto [title, line] = SearchResults::texts(entry);
  // This printf variant escapes the texts, so "&" or "<" in a title shows as written. The doubled
  // percent sign prints as one, giving alpha 70%.
  char* markup = entry.match == nullptr ? g_markup_printf_escaped("<span weight=\"bold\" size=\"larger\">%s</span>", title.c_str())
                 : line.empty()         ? g_markup_printf_escaped("%s", title.c_str())
                                        : g_markup_printf_escaped("%s\n<span size=\"small\" alpha=\"70%%\">%s</span>",
                                                                  title.c_str(), line.c_str());
  gtk_label_set_markup(GTK_LABEL(gtk_list_item_get_child(item)), markup);
  g_free(markup);
}

// The line under a title: its first characters, so that a row stays one reading width.
std::string shortened(std::string text) {
  constexpr glong kLongest = 96;
  if (g_utf8_strlen(text.c_str(), -1) <= kLongest) return text;
  // The cut falls on a character boundary: a hundred two-byte letters end at byte 192.
  text.resize(static_cast<std::size_t>(g_utf8_offset_to_pointer(text.c_str(), kLongest) - text.c_str()));
  // Backs up to a space if one lies in the second half. In 96 one-byte characters a last space at
  // 90 cuts there; one at 40 is not past 48, and the cut stays at 96.
  if (const std::size_t space = text.find_last_of(' '); space != std::string::npos && space > text.size() / 2)
    text.resize(space);
  return text + "…";
}

}  // namespace

GtkWidget* SearchResults::create(std::function<void(const SearchResult&)> open) {
  GListStore* model = g_list_store_new(TW_TYPE_SETTINGS_RESULT);
  GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
  g_signal_connect(factory, "setup", G_CALLBACK(on_setup), nullptr);
  g_signal_connect(factory, "bind", G_CALLBACK(on_bind), nullptr);
  // The list view takes over the factory and the selection, and the selection takes the extra
  // model reference; the first one goes to the scroller below.
  GtkWidget* view =
      gtk_list_view_new(GTK_SELECTION_MODEL(gtk_no_selection_new(G_LIST_MODEL(g_object_ref(model)))), factory);
  gtk_widget_add_css_class(view, "settings-results");
  gtk_list_view_set_single_click_activate(GTK_LIST_VIEW(view), TRUE);
  // The callback lives on the heap and is deleted with the signal's closure.
  g_signal_connect_data(view, "activate", G_CALLBACK(+[](GtkListView* view, guint position, gpointer data) {
    GListModel* items = G_LIST_MODEL(gtk_list_view_get_model(view));
    gpointer item = g_list_model_get_item(items, position);
    if (item == nullptr) return;
    const SearchResult entry = entry_of(item);
    g_object_unref(item);
    if (entry.match != nullptr) (*static_cast<OpenResult*>(data))(entry);
  }), new OpenResult(std::move(open)), +[](gpointer data, GClosure*) { delete static_cast<OpenResult*>(data); },
                        GConnectFlags(0));
  GtkWidget* scroller = gtk_scrolled_window_new();
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
  gtk_widget_set_vexpand(scroller, TRUE);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), view);
  g_object_set_data_full(G_OBJECT(scroller), "tw-results-model", model, g_object_unref);
  return scroller;
}

void SearchResults::set(GtkWidget* results, const std::vector<SearchResult>& entries) {
  GListStore* model = model_of(results);
  std::vector<gpointer> items;
  items.reserve(entries.size());
  for (const SearchResult& entry : entries) items.push_back(new_result(entry));
  // One splice replaces the old rows in a single change signal; with no entries it just empties
  // the list.
  g_list_store_splice(model, 0, g_list_model_get_n_items(G_LIST_MODEL(model)), items.data(),
                      static_cast<guint>(items.size()));
  // The store holds its own references by now.
  for (gpointer item : items) g_object_unref(item);
}

std::vector<SearchResult> SearchResults::entries(GtkWidget* results) {
  GListModel* model = G_LIST_MODEL(model_of(results));
  std::vector<SearchResult> out;
  for (guint i = 0; i < g_list_model_get_n_items(model); ++i) {
    gpointer item = g_list_model_get_item(model, i);
    out.push_back(entry_of(item));
    g_object_unref(item);
  }
  return out;
}

void SearchResults::scroll_to_top(GtkWidget* results) {
  gtk_adjustment_set_value(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(results)), 0);
}

// Looks for the category's heading, not its hits. Without a heading for it, the list stays where
// it is.
void SearchResults::scroll_to_category(GtkWidget* results, SettingsCategory category) {
  const std::vector<SearchResult> all = entries(results);
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].match != nullptr || all[i].category != category) continue;
    gtk_list_view_scroll_to(view_of(results), static_cast<guint>(i), GTK_LIST_SCROLL_NONE, nullptr);
    return;
  }
}

// The texts are read from the widget at the time of the call. A widget of another type gives two
// empty strings.
std::pair<std::string, std::string> SearchResults::texts(const SearchResult& entry) {
  if (entry.match == nullptr) return {translate(CategoryRow::name(entry.category)), ""};
  if (TW_IS_SETTING_ROW(entry.match)) {
    auto* row = TW_SETTING_ROW(entry.match);
    return {SettingRow::title(row), shortened(SettingRow::description(row))};
  }
  if (TW_IS_STATUS_CARD(entry.match)) {
    auto* card = TW_STATUS_CARD(entry.match);
    return {gtk_label_get_text(StatusCard::title_label(card)), shortened(gtk_label_get_text(StatusCard::text_label(card)))};
  }
  return {"", ""};
}

}  // namespace tw
