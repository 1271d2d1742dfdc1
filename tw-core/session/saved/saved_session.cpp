#include "tw-core/session/saved/saved_session.hpp"

#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <expected>
#include <mutex>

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

}  // namespace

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

// Where the key "tabs" begins in a window's compact text {"activeTab":N,"tabs":...}; npos for
// any other shape.
std::size_t tabs_key_after_active_tab(std::string_view text) {
  constexpr std::string_view head = "{\"activeTab\":";
  if (!text.starts_with(head)) return std::string_view::npos;
  std::size_t at = head.size();
  const std::size_t digits = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  if (at == digits || text.substr(at, 8) != ",\"tabs\":") return std::string_view::npos;
  return at + 1;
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
  // The first window's object with "otherWindows" added, spliced without re-parsing, in its
  // place among the sorted keys: after "activeTab", before "tabs".
  std::string others = "\"otherWindows\":[";
  for (std::size_t i = 1; i <= kept; ++i) {
    if (i > 1) others += ',';
    others += snapshot.windows[i];
  }
  others += ']';
  std::string text;
  text.reserve(total);
  if (const std::size_t tabs = tabs_key_after_active_tab(first); tabs != std::string::npos) {
    text.append(first, 0, tabs);
    text += others;
    text += ',';
    text.append(first, tabs);
    return text;
  }
  const std::size_t close = first.rfind('}');
  text.append(first, 0, close);
  if (first.find_first_not_of(" \t\r\n{") < close) text += ',';
  text += others;
  text += '}';
  return text;
}

namespace {

// Under the process-wide lock, so that an older snapshot never replaces a newer one: true when
// the file was replaced, false when the snapshot was older than the last one written.
std::expected<bool, std::string> replace_session_file(const SessionSnapshot& snapshot,
                                                      const std::filesystem::path& folder, FolderFlush flush) {
  SessionLock& lock = session_lock();
  std::lock_guard guard(lock.mutex);
  if (snapshot.generation < lock.written) return false;
  // A folder that is already ours and private is left as it is: changing its mode on every
  // write would cost the folder flush another journal commit.
  struct stat info{};
  const bool private_already = ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
                               info.st_uid == effective_uid() && (info.st_mode & 077) == 0;
  if (!private_already)
    if (auto made = ensure_private_folder(folder); !made) return std::unexpected(made.error().message());
  const std::string text = session_json_text(snapshot);
  // The reader refuses a larger file, so the previous one is worth more than this one.
  if (text.size() > kSessionFileLimit) return std::unexpected("the session does not fit in 4 MiB");
  // The rename happens here, under the lock; the folder flush that makes it survive a crash
  // comes after, on the flusher thread or the caller's.
  auto written = write_data_file_atomically(folder / "session.json", ".session.json.", text, flush);
  if (!written) return std::unexpected(written.error().message());
  lock.written = snapshot.generation;
  return true;
}

}  // namespace

std::optional<std::string> write_session_file(const SessionSnapshot& snapshot, const std::filesystem::path& folder,
                                              FolderFlush flush) {
  const auto replaced = replace_session_file(snapshot, folder, flush == FolderFlush::Now ? FolderFlush::ByCaller : flush);
  if (!replaced) return replaced.error();
  // Outside the lock: a write on the main thread never waits for this thread's folder flush.
  if (*replaced && flush == FolderFlush::Now) flush_folder(folder);
  return std::nullopt;
}

SessionSnapshot snapshot_of(const std::vector<WindowSession>& windows) {
  SessionSnapshot snapshot;
  for (const auto& each : windows) snapshot.windows.push_back(each.to_json().dump());
  return snapshot;
}

}  // namespace tw
