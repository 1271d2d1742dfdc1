// The long-lived services the context builds for the windows: the standard folders and their
// lookup, the search cache, previous versions and folder relocation.
#include "tw-app/app_context/app_context.hpp"
#include "tw-app/app_context/item_services.hpp"
#include "tw-app/app_context/known_folders.hpp"
#include "tw-app/app_context/saved_searches.hpp"
#include "tw-app/icons/picture_set.hpp"
#include "tw-app/icons/user_glyphs.hpp"
#include "tw-app/icons/user_icon_loader.hpp"
#include "tw-app/network/mount_prompts.hpp"
#include "tw-app/search/cache.hpp"
#include "tw-app/theme/stylesheets.hpp"
#include "tw-core/network/shadow_copies.hpp"

namespace tw {

void AppContext::start_item_services() {
  known_folders = standard_quick_access_folders();
  set_known_folder_lookup(known_folders);
  // The first handler of the context's own signal, so later handlers see the fresh lookup.
  connect_places_changed([this] { set_known_folder_lookup(known_folders); });
  watch_known_folders();

  // Shadow copies sign in with the same saved passwords as the windows' mounts.
  versions = std::make_shared<VersionsService>(config_folder(),
                                               std::make_shared<SmbShadowCopies>(shared_credential_service()));
  folder_relocation = make_folder_relocation(config_folder());

  search_cache = std::make_shared<SearchCache>();
  start_search_cache();
  load_saved_searches(owner_);
}

void AppContext::follow_icon_files() {
  set_icon_file_hooks({[] {
                         const IconFileState& files = icon_file_state();
                         restart_user_icon_set(files.generation, files.files.has_value());
                       },
                       [](const std::vector<std::string>& files, const std::filesystem::path& cache,
                          unsigned generation) { load_user_icon_set_task({generation, files, cache}); }});
  const Preferences preferences = preferences_copy();
  apply_icon_files(preferences.use_icon_files, preferences.icon_files);
  // The Explorer pictures follow the same switch, in the variant of the appearance.
  follow_icon_appearance();
  std::optional<std::string> pictures = preferences.use_icon_files ? preferences.explorer_icons : std::nullopt;
  if (pictures && pictures->empty()) pictures.reset();
  if (const PictureFolderChange change = set_explorer_folder(pictures); change.changed && pictures)
    load_explorer_icon_set_task(*pictures, change.generation);
  // So do the glyphs of the chosen symbol font; the skin's own text is what their stylesheet
  // renames.
  apply_symbol_font(preferences.use_icon_files, preferences.symbol_font,
                    stylesheet_text(Stylesheet::MainSkin) + "\n" + icon_stylesheet());
}

namespace {

IndexTickSettings tick_settings_of(const Preferences& preferences) {
  return {.interval = std::chrono::seconds(preferences.network_interval), .paused = !preferences.auto_index};
}

}  // namespace

void AppContext::start_search_cache() {
  if (search_cache->service) return;
  SettingsData data = settings()->copy_data();
  IndexTickStart start;
  start.settings = tick_settings_of(data.preferences);
  start.pins = known_folders_list(data, known_folders);
  data.pins.clear();
  start.standard = known_folders_list(data, known_folders);
  tw::start_search_cache(search_cache, std::move(start));
  // Subscribed whether or not the service runs: a pin change then says why it is not indexed.
  connect_places_changed([this, weak = std::weak_ptr<SearchCache>(search_cache)] {
    auto cache = weak.lock();
    if (!cache) {
      g_debug("Failed to upgrade `cache`");
      return;
    }
    SettingsData now = settings()->copy_data();
    cache->apply_places_change(known_folders_list(now, known_folders), tick_settings_of(now.preferences));
  });
}

}  // namespace tw
