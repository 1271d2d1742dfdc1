#include "tw-app/window/session/session_file.hpp"

#include <algorithm>
#include <bit>
#include <functional>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "tw-core/base/handoff.hpp"
#include "tw-app/app_context/app_context.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/navigation/navigation.hpp"
#include "tw-app/window/session/restore_tabs.hpp"
#include "tw-core/location/page_kind.hpp"
#include "tw-core/private_storage/private_storage.hpp"

namespace tw {

namespace {

constexpr const char* kLastTextKey = "tw-last-session-text";
// What the last text was made from, in a form that costs a few words per tab: the 3-second
// check compares it first and builds the text only when something changed.
constexpr const char* kLastPrintKey = "tw-last-session-print";
using SessionPrint = std::vector<std::uint64_t>;
// The window texts of a session, shared and never changed once made: the check keeps and
// compares them, and the writer copies them on its own thread.
using SharedText = std::shared_ptr<const std::string>;
using SessionTexts = std::vector<SharedText>;

bool same_texts(const SessionTexts& a, const SessionTexts& b) {
  return std::ranges::equal(a, b, [](const SharedText& x, const SharedText& y) { return x == y || *x == *y; });
}

const SessionTexts* last_text_of(BrowserWindow& window) {
  return static_cast<const SessionTexts*>(g_object_get_data(G_OBJECT(window.widget()), kLastTextKey));
}

void set_last_text(BrowserWindow& window, std::optional<SessionTexts> texts) {
  if (!texts) {
    g_object_set_data(G_OBJECT(window.widget()), kLastTextKey, nullptr);
    g_object_set_data(G_OBJECT(window.widget()), kLastPrintKey, nullptr);
    return;
  }
  g_object_set_data_full(G_OBJECT(window.widget()), kLastTextKey, new SessionTexts(std::move(*texts)),
                         +[](gpointer data) { delete static_cast<SessionTexts*>(data); });
}

std::vector<BrowserWindow*> browser_windows_of(BrowserWindow& window) {
  std::vector<BrowserWindow*> out;
  GtkApplication* application = gtk_window_get_application(GTK_WINDOW(window.widget()));
  for (GList* l = application ? gtk_application_get_windows(application) : nullptr; l != nullptr; l = l->next)
    if (TwBrowserWindow* each = BrowserWindow::from(GTK_WINDOW(l->data))) out.push_back(&BrowserWindow::of(each));
  return out;
}

// What the active pane shows now, when it shows this tab's place and nothing waits for its list.
bool pane_shows(BrowserWindow& window, const TabState& tab) {
  if (window.tabs().active() != tab.id || tab.pending_scroll || !tab.selection.empty()) return false;
  TwFolderPane* pane = active_pane(window);
  return pane != nullptr && FolderPane::of(pane).listed_address() == tab.history.current().address;
}

std::uint64_t hash_text(std::string_view text) { return std::hash<std::string_view>{}(text); }
std::uint64_t bits_of(double value) { return std::bit_cast<std::uint64_t>(value); }

// Everything of a pane that its saved record is made from, but the history only by its change
// counter, length, position and current entry.
void print_pane(SessionPrint& print, const TabState& pane) {
  const History& history = pane.history;
  print.insert(print.end(), {history.generation(), history.entries().size(), history.index(),
                             hash_text(history.current().address), history.current().search_step ? 1u : 0u,
                             pane.pending_scroll ? 1u : 0u, bits_of(pane.pending_scroll.value_or(pane.scroll)),
                             pane.selection.size()});
  for (const std::string& address : pane.selection) print.push_back(hash_text(address));
}

TabRecord live_record(BrowserWindow& window, const TabState& tab) {
  TabRecord record = tab_record_of(tab);
  if (pane_shows(window, tab)) {
    FolderPane& pane = FolderPane::of(active_pane(window));
    record.selection = pane.selected_uris();
    if (record.selection.size() > kRecordSelectionLimit) record.selection.resize(kRecordSelectionLimit);
    record.scroll = std::clamp(pane.scroll_position(), 0.0, kRecordScrollLimit);
  }
  return record;
}

// The task holds the window weakly and is no GTask source: its last reference may go on
// the pool thread, and the window must never be torn down there.
struct SaveTask {
  SessionTexts texts;
  std::uint64_t generation = 0;
  std::filesystem::path folder;
  WeakObject<TwBrowserWindow> window;
};

void on_save_written(GObject*, GAsyncResult* result, gpointer) {
  GTask* task = G_TASK(result);
  auto* save = static_cast<SaveTask*>(g_task_get_task_data(task));
  GError* error = nullptr;
  gpointer value = g_task_propagate_pointer(task, &error);
  std::optional<std::string> failure;
  if (error != nullptr) {
    failure = error->message;
    g_error_free(error);
  } else if (value == nullptr) {
    failure = "the saving thread stopped";
  } else {
    auto* outcome = static_cast<std::optional<std::string>*>(value);
    failure = *outcome;
    delete outcome;
  }
  if (!failure) return;
  g_warning("The open tabs could not be saved: %s", failure->c_str());
  // The next check writes again when this was the window's last text.
  if (const Ref<TwBrowserWindow> widget = save->window.lock()) {
    BrowserWindow& window = BrowserWindow::of(widget.get());
    if (const SessionTexts* last = last_text_of(window); last != nullptr && same_texts(*last, save->texts))
      set_last_text(window, std::nullopt);
  }
}

}  // namespace

bool should_save_session(BrowserWindow& window) {
  if (window.serves_file_chooser()) return false;
  if (TwAppContext* context = window.context(); context != nullptr && AppContext::of(context).scripted_scene) return false;
  if (restoring_saved_windows(gtk_window_get_application(GTK_WINDOW(window.widget())))) return false;
  return window.preferences_snapshot().restore_session && window.presented_restored() &&
         gtk_widget_get_visible(GTK_WIDGET(window.widget()));
}

TabRecord tab_record_of(const TabState& pane) {
  std::vector<std::string> kept;
  std::size_t current = 0;
  const auto& entries = pane.history.entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const bool repeat = entries[i].search_step && !kept.empty() && kept.back() == entries[i].address;
    if (!repeat) kept.push_back(entries[i].address);
    if (i == pane.history.index()) current = kept.size() - 1;
  }
  const std::size_t start = current + 1 > kRecordHistoryLimit ? current + 1 - kRecordHistoryLimit : 0;
  const std::size_t end = std::min(kept.size(), start + kRecordHistoryLimit);
  TabRecord record;
  record.history.assign(kept.begin() + static_cast<std::ptrdiff_t>(start), kept.begin() + static_cast<std::ptrdiff_t>(end));
  record.index = current - start;
  record.uri = pane.history.current().address;
  record.history[record.index] = record.uri;
  record.selection = pane.selection;
  if (record.selection.size() > kRecordSelectionLimit) record.selection.resize(kRecordSelectionLimit);
  // A tab restored and never shown keeps the place it was restored to.
  const double scroll = pane.pending_scroll.value_or(pane.scroll);
  record.scroll = std::isfinite(scroll) ? std::clamp(scroll, 0.0, kRecordScrollLimit) : 0.0;
  return record;
}

namespace {

// Settings pages are not saved.
bool saved_in_session(const TabState& tab) {
  return classify_location_text(tab.history.current().address) != PageKind::Settings;
}

SavedTab saved_tab_of(BrowserWindow& window, const TabState& tab) {
  SavedTab saved;
  saved.panes.push_back(live_record(window, tab));
  if (tab.other_side) {
    saved.panes.push_back(tab_record_of(*tab.other_side));
    if (tab.side == PaneSide::End) std::swap(saved.panes[0], saved.panes[1]);
    saved.active_pane = tab.side == PaneSide::End ? 1 : 0;
  }
  return saved;
}

}  // namespace

std::optional<WindowSession> collect_window_session(BrowserWindow& window) {
  WindowSession session;
  for (const auto& tab : window.tabs().tabs()) {
    if (session.tabs.size() >= kSavedTabLimit) break;
    if (!saved_in_session(*tab)) continue;
    if (window.tabs().active() == tab->id) session.active_tab = session.tabs.size();
    session.tabs.push_back(saved_tab_of(window, *tab));
  }
  if (session.tabs.empty()) return std::nullopt;
  return session;
}

namespace {

// At most twenty windows are taken; one of them that has no tab to save leaves its place empty.
std::vector<BrowserWindow*> session_windows_of(BrowserWindow& window, bool only_this) {
  std::vector<BrowserWindow*> windows{&window};
  if (!only_this)
    for (BrowserWindow* other : browser_windows_of(window))
      if (other != &window && should_save_session(*other)) windows.push_back(other);
  return windows;
}

// What one tab's record is made from.
void append_tab_print(SessionPrint& print, BrowserWindow& window, const TabState& tab) {
  print.insert(print.end(), {tab.id, static_cast<std::uint64_t>(tab.side), tab.other_side ? 1u : 0u});
  print_pane(print, tab);
  if (tab.other_side) print_pane(print, *tab.other_side);
  if (pane_shows(window, tab)) {
    FolderPane& pane = FolderPane::of(active_pane(window));
    print.push_back(bits_of(pane.scroll_position()));
    for (const std::string& address : pane.selected_uris()) print.push_back(hash_text(address));
  }
}

// What one window's record is made from.
void append_window_print(SessionPrint& print, BrowserWindow& window) {
  print.insert(print.end(), {window.tabs().size(), window.tabs().active().value_or(0)});
  for (const auto& tab : window.tabs().tabs()) append_tab_print(print, window, *tab);
}

SessionPrint session_print(BrowserWindow& window) {
  SessionPrint print;
  for (BrowserWindow* each : session_windows_of(window, false)) {
    print.push_back(reinterpret_cast<std::uintptr_t>(each));
    append_window_print(print, *each);
  }
  return print;
}

// A window's record as session.json text, made again only when its print changed, and then
// from the texts of its tabs, each made again only when its own print changed: one moved tab
// costs that tab, not its window or all of them.
constexpr const char* kWindowTextKey = "tw-session-window-text";
struct TabText {
  SessionPrint print;
  std::string text;
};
struct WindowText {
  SessionPrint print;
  SharedText text;  // none: no folder tab to save
  std::unordered_map<TabId, TabText> tabs;
};

// The same bytes as collect_window_session(window)->to_json().dump().
std::optional<std::string> window_text_from_tabs(BrowserWindow& window, std::unordered_map<TabId, TabText>& cache) {
  std::unordered_map<TabId, TabText> kept;
  std::string tabs;
  std::size_t count = 0;
  std::uint64_t active = 0;
  for (const auto& tab : window.tabs().tabs()) {
    if (count >= kSavedTabLimit) break;
    if (!saved_in_session(*tab)) continue;
    if (window.tabs().active() == tab->id) active = count;
    SessionPrint print;
    append_tab_print(print, window, *tab);
    auto known = cache.find(tab->id);
    TabText each = known != cache.end() && known->second.print == print
                       ? std::move(known->second)
                       : TabText{std::move(print), saved_tab_of(window, *tab).to_json().dump()};
    if (count++ > 0) tabs += ',';
    tabs += each.text;
    kept.emplace(tab->id, std::move(each));
  }
  cache = std::move(kept);
  if (count == 0) return std::nullopt;
  std::string text = "{\"activeTab\":" + std::to_string(active) + ",\"tabs\":[";
  text.reserve(text.size() + tabs.size() + 2);
  text += tabs;
  text += "]}";
  return text;
}

const SharedText& window_session_text(BrowserWindow& window) {
  SessionPrint print;
  append_window_print(print, window);
  auto* cached = static_cast<WindowText*>(g_object_get_data(G_OBJECT(window.widget()), kWindowTextKey));
  if (cached != nullptr && cached->print == print) return cached->text;
  if (cached == nullptr) {
    cached = new WindowText;
    g_object_set_data_full(G_OBJECT(window.widget()), kWindowTextKey, cached,
                           +[](gpointer data) { delete static_cast<WindowText*>(data); });
  }
  cached->print = std::move(print);
  std::optional<std::string> text = window_text_from_tabs(window, cached->tabs);
  cached->text = text ? std::make_shared<const std::string>(std::move(*text)) : nullptr;
  return cached->text;
}

}  // namespace

std::vector<WindowSession> collect_session_windows(BrowserWindow& window, bool only_this) {
  const std::vector<BrowserWindow*> windows = session_windows_of(window, only_this);
  std::vector<WindowSession> out;
  // A window without a session (only Settings tabs) leaves no gap: the limit counts saved windows.
  for (BrowserWindow* each : windows) {
    if (out.size() >= kSessionWindowLimit) break;
    if (auto session = collect_window_session(*each)) out.push_back(std::move(*session));
  }
  return out;
}

namespace {

std::filesystem::path settings_folder(BrowserWindow& window) {
  TwAppContext* context = window.context();
  if (context == nullptr) g_error("BrowserWindow::new sets the context");
  return AppContext::of(context).config_folder();
}

}  // namespace

void write_session_snapshot(BrowserWindow& window, bool only_this) {
  // The file still holds the windows that are not built yet.
  if (restoring_saved_windows(gtk_window_get_application(GTK_WINDOW(window.widget())))) return;
  const auto windows = collect_session_windows(window, only_this);
  if (windows.empty()) return;
  SessionSnapshot snapshot = snapshot_of(windows);
  snapshot.generation = next_session_generation();
  if (auto failure = write_session_file(snapshot, settings_folder(window)))
    g_warning("The open tabs could not be saved: %s", failure->c_str());
}

void forget_other_session_texts(BrowserWindow& window) {
  for (BrowserWindow* other : browser_windows_of(window))
    if (other != &window) set_last_text(*other, std::nullopt);
}

void save_session_if_changed(BrowserWindow& window) {
  SessionPrint print = session_print(window);
  const auto* last_print = static_cast<const SessionPrint*>(g_object_get_data(G_OBJECT(window.widget()), kLastPrintKey));
  if (last_text_of(window) != nullptr && last_print != nullptr && *last_print == print) return;
  SessionTexts texts;
  for (BrowserWindow* each : session_windows_of(window, false)) {
    if (texts.size() >= kSessionWindowLimit) break;
    if (const SharedText& part = window_session_text(*each)) texts.push_back(part);
  }
  if (texts.empty()) return;
  const bool same = last_text_of(window) != nullptr && same_texts(*last_text_of(window), texts);
  if (!same) set_last_text(window, texts);
  g_object_set_data_full(G_OBJECT(window.widget()), kLastPrintKey, new SessionPrint(std::move(print)),
                         +[](gpointer data) { delete static_cast<SessionPrint*>(data); });
  if (same) return;
  forget_other_session_texts(window);
  auto* save = new SaveTask{std::move(texts), next_session_generation(), settings_folder(window),
                            WeakObject<TwBrowserWindow>(window.widget())};
  GTask* task = tw::task_new(nullptr, nullptr, on_save_written, nullptr);
  g_task_set_task_data(task, save, +[](gpointer data) { delete static_cast<SaveTask*>(data); });
  tw::task_run_in_thread(task, +[](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<SaveTask*>(data);
    SessionSnapshot snapshot;
    snapshot.generation = job->generation;
    snapshot.windows.reserve(job->texts.size());
    for (const SharedText& text : job->texts) snapshot.windows.push_back(*text);
    // A worker of its own: the folder flush is done here rather than handed to the flusher.
    auto* outcome = new std::optional<std::string>(write_session_file(snapshot, job->folder, FolderFlush::Now));
    tw::task_return_pointer(t, outcome, +[](gpointer p) { delete static_cast<std::optional<std::string>*>(p); });
  });
  g_object_unref(task);
}

bool is_first_browser_window(BrowserWindow& window) {
  const auto windows = browser_windows_of(window);
  return windows.empty() || windows.front() == &window;
}

void save_session_from_first_window(GtkApplication* application) {
  for (GList* l = gtk_application_get_windows(application); l != nullptr; l = l->next) {
    TwBrowserWindow* each = BrowserWindow::from(GTK_WINDOW(l->data));
    if (each == nullptr) continue;
    BrowserWindow& window = BrowserWindow::of(each);
    if (window.context() != nullptr && should_save_session(window)) return save_session_if_changed(window);
  }
}

}  // namespace tw
