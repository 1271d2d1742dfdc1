#include "tw-app/window/version_tabs/version_tabs.hpp"

#include <algorithm>

#include "tw-app/window/browser_window.hpp"

namespace tw {

std::vector<VersionTab>& version_tabs(BrowserWindow& window) {
  constexpr const char* kKey = "tw-version-tabs";
  auto* list = static_cast<std::vector<VersionTab>*>(g_object_get_data(G_OBJECT(window.widget()), kKey));
  if (list == nullptr) {
    list = new std::vector<VersionTab>();
    g_object_set_data_full(G_OBJECT(window.widget()), kKey, list,
                           +[](gpointer data) { delete static_cast<std::vector<VersionTab>*>(data); });
  }
  return *list;
}

void forget_version_tabs(BrowserWindow& window, TabId tab) {
  std::erase_if(version_tabs(window), [tab](const VersionTab& entry) { return entry.tab == tab; });
}

}  // namespace tw
