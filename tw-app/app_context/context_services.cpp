// The long-lived services the context builds for the windows: the standard folders and their
// lookup, the index tick with the search cache, previous versions and folder relocation.
#include "tw-app/app_context/app_context.hpp"
#include "tw-app/app_context/index_tick.hpp"
#include "tw-app/app_context/item_services.hpp"
#include "tw-app/app_context/known_folders.hpp"

namespace tw {

void AppContext::start_item_services() {
  known_folders = standard_quick_access_folders();
  set_known_folder_lookup(known_folders);
  // The first handler of the context's own signal, so later handlers see the fresh lookup.
  connect_places_changed([this] { set_known_folder_lookup(known_folders); });
  watch_known_folders();

  versions = std::make_shared<VersionsService>(config_folder());
  folder_relocation = make_folder_relocation(config_folder());

  search_cache = std::make_shared<SearchCache>();
  std::vector<SeedPlace> seeds;
  for (auto& [name, path] : known_folders_seed(settings()->copy_data(), known_folders))
    seeds.push_back({std::move(name), std::move(path)});
  start_index_tick(search_cache, std::move(seeds), default_index_opener());
}

}  // namespace tw
