/*
 * Turns the parameters of the search filter and gallery collection actions into window settings. A
 * filter action carries a menu position as text, which is parsed against the length of its list,
 * mapped to a typed search option and handed to the window; the action state follows if the option
 * took effect. Search depth sets its state first and then the search scope. The gallery action
 * accepts a known collection, sets its state and leaves the reload to an idle callback.
 */
#include "tw-app/window/actions/search_filters.hpp"

#include <algorithm>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/actions/action_params.hpp"
#include "tw-app/window/actions/handler_support.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/gallery_locations.hpp"
#include "tw-app/window/search_box/folder_search.hpp"

namespace tw {
namespace {

// The Search options menu's lists, each in the information strip's order.
enum class FilterList { Date, Kind, Size, Tag };

// The count is the bound for parsing a position, so it must stay in step with option_at: Kind's 6
// matches the six elements of kKinds, and Tag's 8 is "Any tag" plus seven colours.
unsigned entry_count(FilterList list) {
  switch (list) {
    case FilterList::Date: return 9;
    case FilterList::Kind: return 6;
    case FilterList::Size: return 8;
    case FilterList::Tag: return 8;
  }
  return 0;
}

// The position must already be below entry_count(list), since the table lookup and the casts do no
// checking of their own.
SearchOption option_at(FilterList list, unsigned position) {
  static constexpr KindFacet kKinds[] = {KindFacet::Any,   KindFacet::Documents, KindFacet::Folders,
                                         KindFacet::Audio, KindFacet::Images,    KindFacet::Videos};
  switch (list) {
    case FilterList::Kind: return kKinds[position];
    // The position is cast straight to the enum, so the menu order and the enumerators' values
    // must agree. Both optional bounds stay empty.
    case FilterList::Date: return DateFacet{static_cast<DateFacet::Kind>(position), std::nullopt, std::nullopt};
    case FilterList::Size: return SizeFacet{static_cast<SizeFacet::Kind>(position), 0, 0};
    case FilterList::Tag: break;
  }
  // "Any tag" first, then the colours in their order.
  if (position == 0) return std::optional<ColourTag>();
  // Position 0 is taken by "Any tag", hence the shift by one: position 1 gives the colour of value
  // 0, position 7 that of value 6.
  return std::optional<ColourTag>(static_cast<ColourTag>(position - 1));
}

// The state follows only a choice that took effect; a refused one leaves the menu showing what
// is in force, which the setter has synced.
void set_filter_position(BrowserWindow& window, const ActionCall& call, FilterList list) {
  const auto text = string_parameter(call.parameter);
  if (!text) return;
  const auto position = parse_filter_position(*text, entry_count(list));
  if (!position) return refuse_parameter(call, "not a position of the filter");
  if (set_search_option(window, option_at(list, *position))) set_string_state(window, call.action, *text);
}

// Gives an empty string when GLib cannot convert the path, for example a relative one.
std::string folder_uri(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = uri != nullptr ? uri : "";
  g_free(uri);
  return out;
}

}  // namespace

void activate_search_depth(BrowserWindow& window, const ActionCall& call) {
  const auto text = string_parameter(call.parameter);
  if (!text) return;
  // Only "current" limits the search to the shown folder; any other text means all subfolders.
  set_string_state(window, call.action, *text);
  set_search_current_only(window, *text == "current");
}
void activate_search_date(BrowserWindow& window, const ActionCall& call) {
  set_filter_position(window, call, FilterList::Date);
}
void activate_search_kind(BrowserWindow& window, const ActionCall& call) {
  set_filter_position(window, call, FilterList::Kind);
}
void activate_search_size(BrowserWindow& window, const ActionCall& call) {
  set_filter_position(window, call, FilterList::Size);
}
void activate_search_tag(BrowserWindow& window, const ActionCall& call) {
  set_filter_position(window, call, FilterList::Tag);
}

void activate_gallery_collection(BrowserWindow& window, const ActionCall& call) {
  const auto text = string_parameter(call.parameter);
  if (!text) return;
  bool known = *text == "all";
  if (!known && window.context() != nullptr) {
    const auto& folders = AppContext::of(window.context()).known_folders;
    known = std::ranges::any_of(folders, [&](const KnownFolder& f) { return folder_uri(f.path) == *text; });
  }
  // The window's own gallery entries are consulted only when neither "all" nor a known folder's
  // URI matched.
  if (!known)
    known = std::ranges::any_of(gallery_collection_entries(window),
                                [&](const KnownFolderEntry& entry) { return entry.key == *text; });
  if (!known) return refuse_parameter(call, "not one of the known folders");
  // The gallery reloads after the state is set.
  auto* weak = new WeakObject<TwBrowserWindow>(window.widget());
  // The callback runs from the main loop, not inside this call, so the window may be gone by then;
  // the weak reference covers that. The destroy notifier frees the holder once the source is
  // removed.
  g_idle_add_full(
      200,
      [](gpointer data) {
        Ref<TwBrowserWindow> alive = static_cast<WeakObject<TwBrowserWindow>*>(data)->lock();
        if (!alive) g_debug("Failed to upgrade `window`");
        else refresh_gallery(BrowserWindow::of(alive.get()));
        return G_SOURCE_REMOVE;
      },
      weak, [](gpointer data) { delete static_cast<WeakObject<TwBrowserWindow>*>(data); });
  set_string_state(window, call.action, *text);
}

}  // namespace tw
