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

// Choices of the information strip's filters: date 9, kind 6, size 8. Tags beyond "Any tag"
// come from the search options, which list none yet.
// The option at each position of its list, as the strip's lists order them.
SearchOption option_at(unsigned count, unsigned position) {
  static constexpr KindFacet kKinds[] = {KindFacet::Any,   KindFacet::Documents, KindFacet::Folders,
                                         KindFacet::Audio, KindFacet::Images,    KindFacet::Videos};
  switch (count) {
    case 6: return kKinds[position];
    case 9: return DateFacet{static_cast<DateFacet::Kind>(position), std::nullopt, std::nullopt};
    case 8: return SizeFacet{static_cast<SizeFacet::Kind>(position), 0, 0};
    default: return std::optional<ColourTag>();
  }
}

void set_filter_position(BrowserWindow& window, const ActionCall& call, unsigned count) {
  const auto text = string_parameter(call.parameter);
  if (!text) return;
  const auto position = parse_filter_position(*text, count);
  if (!position) return refuse_parameter(call, "not a position of the filter");
  set_string_state(window, call.action, *text);
  (void)set_search_option(window, option_at(count, *position));
}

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
  if (*text != "all" && *text != "current") return refuse_parameter(call, "no such search depth");
  set_string_state(window, call.action, *text);
  set_search_current_only(window, *text == "current");
}
void activate_search_date(BrowserWindow& window, const ActionCall& call) { set_filter_position(window, call, 9); }
void activate_search_kind(BrowserWindow& window, const ActionCall& call) { set_filter_position(window, call, 6); }
void activate_search_size(BrowserWindow& window, const ActionCall& call) { set_filter_position(window, call, 8); }
void activate_search_tag(BrowserWindow& window, const ActionCall& call) { set_filter_position(window, call, 1); }

void activate_gallery_collection(BrowserWindow& window, const ActionCall& call) {
  const auto text = string_parameter(call.parameter);
  if (!text) return;
  bool known = *text == "all";
  if (!known && window.context() != nullptr) {
    const auto& folders = AppContext::of(window.context()).known_folders;
    known = std::ranges::any_of(folders, [&](const KnownFolder& f) { return folder_uri(f.path) == *text; });
  }
  if (!known)
    known = std::ranges::any_of(gallery_collection_entries(window),
                                [&](const KnownFolderEntry& entry) { return entry.key == *text; });
  if (!known) return refuse_parameter(call, "not one of the known folders");
  // The gallery reloads after the state is set.
  auto* weak = new WeakObject<TwBrowserWindow>(window.widget());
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
