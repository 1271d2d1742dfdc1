/*
 * Turns an index status into the two lines of a status card and keeps them current. create builds
 * the card in its off state; follow then writes the cache's present snapshot and connects a
 * handler that writes a fresh one at each signal. Both go through update, which takes its words
 * from texts. The connection is stored on the card itself, so the card's end also ends the
 * following.
 */
#include "tw-app/settings_page/search_status_card.hpp"

#include <algorithm>

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/search/cache.hpp"
#include "tw-app/settings_page/instant_search_group.hpp"
#include "tw-app/settings_page/settings_page.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/format/explorer_text.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

const char* const kOffText = "Search file names in the folders you choose, even while a share is offline.";

// Belongs to the signal closure: follow allocates it and the closure's destroy notify deletes it.
struct FollowData {
  WeakObject<TwStatusCard> card;
  std::weak_ptr<SearchCache> cache;
};

}  // namespace

// Only enabled roots count. With enabled roots updated at 100 and 250 and a root in another state
// updated at 900, folders is 2 and latest is 250. The number of names is the status's own total,
// not a sum over the counted roots.
std::pair<std::string, std::string> SearchStatusCard::texts(const std::optional<IndexStatus>& status) {
  std::uint64_t folders = 0;
  std::optional<std::uint64_t> latest;
  if (status) {
    for (const IndexRoot& root : status->roots) {
      if (root.caching != RootCaching::Enabled) continue;
      ++folders;
      // An enabled root without a time still counts as a folder; if none has a time, the "last
      // updated" part is left out.
      if (root.updated) latest = std::max(latest.value_or(0), *root.updated);
    }
  }
  // An absent status also ends here with zero folders, so status is dereferenced below only when
  // it holds a value.
  if (folders == 0) return {translate("Instant search is off"), translate(kOffText)};
  std::string title = folders == 1 ? translate("Instant search is on for 1 folder")
                                   : translate_format("Instant search is on for {folders} folders",
                                                      {{"folders", format_count(folders)}});
  std::string names = translate_format("{grouped_number} names indexed",
                                       {{"grouped_number", format_count(status->total_entries)}});
  if (latest)
    names = translate_format("{names} · last updated {when}",
                             {{"names", names}, {"when", long_time_text(true, static_cast<std::int64_t>(*latest))}});
  return {std::move(title), std::move(names)};
}

void SearchStatusCard::update(TwStatusCard* card, const std::optional<IndexStatus>& status) {
  auto [title, text] = texts(status);
  StatusCard::set_title(card, title);
  StatusCard::set_text(card, text);
}

TwStatusCard* SearchStatusCard::create(TwSettingsPage* page) {
  GtkWidget* refresh = gtk_button_new();
  gtk_button_set_child(GTK_BUTTON(refresh), new_glyph_image("Refresh", 16));
  const std::string label = translate("Refresh all");
  tw::set_tooltip_text(refresh, label.c_str());
  // The button shows only a glyph, so the tooltip's text is also its accessible name.
  gtk_accessible_update_property(GTK_ACCESSIBLE(refresh), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
  g_signal_connect_swapped(refresh, "clicked", G_CALLBACK(+[](TwSettingsPage* page) {
    IndexedFoldersPage::refresh_all(page);
  }), page);
  StatusCardSpec spec;
  spec.title = translate("Instant search");
  spec.text = translate(kOffText);
  spec.glyph = glyph_id_code("Search").value_or(-1);
  TwStatusCard* card = StatusCard::create(spec, {refresh});
  update(card, std::nullopt);
  return card;
}

// A null cache leaves the card as it is. A second call on the same card replaces the stored
// Connection, and the earlier one is deleted.
void SearchStatusCard::follow(TwStatusCard* card, const std::shared_ptr<SearchCache>& cache) {
  if (!cache) return;
  update(card, cache->roots_snapshot());
  auto* data = new FollowData{WeakObject<TwStatusCard>(card), cache};
  const gulong id = g_signal_connect_data(cache->object(), "status-changed", G_CALLBACK(+[](TwSearchCache*, gpointer raw) {
    auto* data = static_cast<FollowData*>(raw);
    Ref<TwStatusCard> card = data->card.lock();
    if (!card) {
      g_debug("Failed to upgrade `card`");
      return;
    }
    // Both locks last until the handler returns, so neither object can go away in the middle of
    // the update.
    std::shared_ptr<SearchCache> cache = data->cache.lock();
    if (!cache) {
      g_debug("Failed to upgrade `cache`");
      return;
    }
    update(card.get(), cache->roots_snapshot());
  }), data, +[](gpointer raw, GClosure*) { delete static_cast<FollowData*>(raw); }, GConnectFlags(0));
  // The handler goes with the card.
  g_object_set_data_full(G_OBJECT(card), "tw-status-follow", new Connection(cache->object(), id),
                         +[](gpointer connection) { delete static_cast<Connection*>(connection); });
}

}  // namespace tw
