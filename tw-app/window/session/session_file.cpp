#include "tw-app/window/session/session_file.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "tw-app/app_context/app_context.hpp"
#include "tw-core/private_storage/private_storage.hpp"

namespace tw {

namespace {

std::atomic<std::uint64_t> generation_counter{0};

struct SessionLock {
  std::mutex mutex;
  std::uint64_t written = 0;
};

SessionLock& session_lock() {
  static SessionLock lock;
  return lock;
}

nlohmann::json tab_record(const std::string& address) {
  return {{"activePane", 0}, {"panes", nlohmann::json::array({{{"uri", address_without_password(address)}}})}};
}

// One pane as a tab record keeps it: the address, the back and forward list (at most the 200
// steps around the current one) and the position in it, passwords removed.
nlohmann::json pane_record(const TabState& pane) {
  constexpr std::size_t kKeptSteps = 200;
  const auto& entries = pane.history.entries();
  const std::size_t index = pane.history.index();
  const std::size_t first = index >= kKeptSteps ? index + 1 - kKeptSteps : 0;
  const std::size_t last = std::min(entries.size(), first + kKeptSteps);
  nlohmann::json history = nlohmann::json::array();
  for (std::size_t i = first; i < last; ++i) history.push_back(address_without_password(entries[i].address));
  nlohmann::json selection = nlohmann::json::array();
  for (const auto& address : pane.selection) selection.push_back(address_without_password(address));
  return {{"uri", address_without_password(pane.history.current().address)},
          {"history", std::move(history)},
          {"index", index - first},
          {"selection", std::move(selection)},
          {"scroll", pane.scroll}};
}

nlohmann::json tab_record(const TabState& tab) {
  nlohmann::json panes = nlohmann::json::array({pane_record(tab)});
  if (tab.other_side) panes.push_back(pane_record(*tab.other_side));
  return {{"activePane", 0}, {"panes", std::move(panes)}};
}

}  // namespace

bool should_save_session(BrowserWindow& window) {
  return window.preferences_snapshot().restore_session && window.presented_restored() &&
         gtk_widget_get_visible(GTK_WIDGET(window.widget()));
}

std::optional<nlohmann::json> window_session(BrowserWindow& window) {
  nlohmann::json tabs = nlohmann::json::array();
  std::size_t active = 0;
  for (const auto& tab : window.tabs().tabs()) {
    if (window.tabs().active() == tab->id) active = tabs.size();
    tabs.push_back(tab_record(*tab));
  }
  if (tabs.empty() && !window.current_location().empty()) tabs.push_back(tab_record(window.current_location()));
  if (tabs.empty()) return std::nullopt;
  return nlohmann::json{{"activeTab", active}, {"tabs", std::move(tabs)}};
}

std::uint64_t next_session_generation() { return generation_counter.fetch_add(1); }

std::string address_without_password(const std::string& address) {
  GUri* uri = g_uri_parse(address.c_str(), GUriFlags(G_URI_FLAGS_HAS_PASSWORD | G_URI_FLAGS_ENCODED), nullptr);
  if (uri == nullptr) return address;
  if (g_uri_get_password(uri) == nullptr) {
    g_uri_unref(uri);
    return address;
  }
  gchar* joined = g_uri_join(G_URI_FLAGS_ENCODED, g_uri_get_scheme(uri), g_uri_get_user(uri), g_uri_get_host(uri),
                             g_uri_get_port(uri), g_uri_get_path(uri), g_uri_get_query(uri), g_uri_get_fragment(uri));
  std::string out = joined;
  g_free(joined);
  g_uri_unref(uri);
  return out;
}

bool shrink_histories(nlohmann::json& window) {
  bool changed = false;
  auto tabs = window.find("tabs");
  if (tabs == window.end() || !tabs->is_array()) return false;
  for (auto& tab : *tabs) {
    auto panes = tab.find("panes");
    if (panes == tab.end() || !panes->is_array()) continue;
    for (auto& pane : *panes) {
      auto history = pane.find("history");
      if (history == pane.end() || !history->is_array() || history->size() < 2) continue;
      const std::size_t count = history->size();
      const std::size_t half = count / 2;
      std::size_t index = pane.value("index", std::size_t{0});
      if (index >= count) index = count - 1;
      const std::size_t drop = std::min(half, index);
      history->erase(history->begin(), history->begin() + static_cast<std::ptrdiff_t>(drop));
      index -= drop;
      const std::size_t target = std::max(count - half, index + 1);
      if (history->size() > target) history->erase(history->begin() + static_cast<std::ptrdiff_t>(target), history->end());
      pane["index"] = index;
      changed = true;
    }
  }
  return changed;
}

namespace {

void drop_selections(nlohmann::json& window) {
  auto tabs = window.find("tabs");
  if (tabs == window.end() || !tabs->is_array()) return;
  for (auto& tab : *tabs)
    if (auto panes = tab.find("panes"); panes != tab.end() && panes->is_array())
      for (auto& pane : *panes)
        if (pane.contains("selection")) pane["selection"] = nlohmann::json::array();
}

// The last resort before giving up: trailing tabs go first, the active tab stays.
bool drop_one_tab(nlohmann::json& window) {
  auto tabs = window.find("tabs");
  if (tabs == window.end() || !tabs->is_array() || tabs->size() < 2) return false;
  std::size_t active = window.value("activeTab", std::size_t{0});
  if (active >= tabs->size()) active = 0;
  if (active + 1 < tabs->size()) {
    tabs->erase(tabs->end() - 1);
  } else {
    tabs->erase(tabs->begin() + static_cast<std::ptrdiff_t>(active) - 1);
    window["activeTab"] = active - 1;
  }
  return true;
}

// The first window's text, shrunk until it fits the reader's bound when it can.
std::string bounded_first_window(const std::string& first) {
  if (first.size() <= kSessionFileLimit) return first;
  nlohmann::json window = nlohmann::json::parse(first, nullptr, false);
  if (window.is_discarded() || !window.is_object()) return first;
  std::string text = first;
  bool selections_dropped = false;
  while (text.size() > kSessionFileLimit) {
    if (shrink_histories(window)) {
    } else if (!selections_dropped) {
      drop_selections(window);
      selections_dropped = true;
    } else if (!drop_one_tab(window)) {
      break;
    }
    text = window.dump();
  }
  return text;
}

}  // namespace

std::string session_json_text(const SessionSnapshot& snapshot) {
  if (snapshot.windows.empty()) return "{}";
  const std::string first = bounded_first_window(snapshot.windows.front());
  // Other windows are kept whole while the running total fits; the first that does not
  // ends the list.
  std::size_t total = first.size() + 18;
  std::size_t kept = 0;
  for (std::size_t i = 1; i < snapshot.windows.size() && i < kSessionWindowLimit; ++i) {
    total += snapshot.windows[i].size() + (kept > 0 ? 1 : 0);
    if (total > kSessionFileLimit) break;
    ++kept;
  }
  if (kept == 0) return first;
  // The first window's object with "otherWindows" added, spliced without re-parsing.
  std::string text;
  text.reserve(total);
  const std::size_t close = first.rfind('}');
  text.append(first, 0, close);
  if (first.find_first_not_of(" \t\r\n{") < close) text += ',';
  text += "\"otherWindows\":[";
  for (std::size_t i = 1; i <= kept; ++i) {
    if (i > 1) text += ',';
    text += snapshot.windows[i];
  }
  text += "]}";
  return text;
}

std::optional<std::string> write_session_file(const SessionSnapshot& snapshot, const std::filesystem::path& folder) {
  SessionLock& lock = session_lock();
  std::lock_guard guard(lock.mutex);
  if (snapshot.generation < lock.written) return std::nullopt;
  // A folder that is already ours and private is left as it is: changing its mode on every
  // write would cost the folder flush another journal commit.
  struct stat info{};
  const bool private_already = ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
                               info.st_uid == effective_uid() && (info.st_mode & 077) == 0;
  if (!private_already)
    if (auto made = ensure_private_folder(folder); !made) return made.error().message();
  const std::string text = session_json_text(snapshot);
  // The reader refuses a larger file, so the previous one is worth more than this one.
  if (text.size() > kSessionFileLimit) return "the session does not fit in 4 MiB";
  // The rename happens here, under the lock, so an older snapshot never replaces a newer one;
  // only the folder flush that makes it survive a crash waits on the flusher thread.
  auto written = write_data_file_atomically(folder / "session.json", ".session.json.", text, FolderFlush::Background);
  if (!written) return written.error().message();
  lock.written = snapshot.generation;
  return std::nullopt;
}

void write_session_snapshot(BrowserWindow& window, bool only_this) {
  TwAppContext* context = window.context();
  if (context == nullptr) g_error("BrowserWindow::new sets the context");
  std::vector<BrowserWindow*> windows{&window};
  if (!only_this) {
    GtkApplication* application = gtk_window_get_application(GTK_WINDOW(window.widget()));
    for (GList* l = application ? gtk_application_get_windows(application) : nullptr; l != nullptr; l = l->next) {
      if (windows.size() >= kSessionWindowLimit) break;
      TwBrowserWindow* other = BrowserWindow::from(GTK_WINDOW(l->data));
      if (other == nullptr || other == window.widget()) continue;
      if (should_save_session(BrowserWindow::of(other))) windows.push_back(&BrowserWindow::of(other));
    }
  }
  SessionSnapshot snapshot;
  for (BrowserWindow* each : windows)
    if (auto record = window_session(*each)) snapshot.windows.push_back(record->dump());
  if (snapshot.windows.empty()) return;
  snapshot.generation = next_session_generation();
  if (auto failure = write_session_file(snapshot, AppContext::of(context).config_folder()))
    g_warning("The open tabs could not be saved: %s", failure->c_str());
}

}  // namespace tw
