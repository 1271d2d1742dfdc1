/*
 * Runs the index tick through its life on a real GTK main loop: a refused start, a working start,
 * a replaced handle, the refresh beat and work sent from another thread. The thread starter is
 * passed in as a function, so one test can refuse the start and another can note the thread's name
 * before starting it for real. Weak pointers show when shared state has been let go without
 * keeping it alive. Work sent to the main context waits there until a test iterates the loop.
 */
#include "tw-app/app_context/index_tick.hpp"
#include "tw-app/startup_trace/named_thread.hpp"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <atomic>
#include <thread>

#include "tw-core/base/gobject.hpp"

namespace tw {
namespace {

// The handler is given this object's address, so the object must stay where it was made until its
// destructor has removed the handler. Only warnings of the "tidewell" log domain are caught.
struct CapturedWarnings {
  std::vector<std::string> texts;
  guint handler = 0;
  CapturedWarnings() {
    handler = g_log_set_handler(
        "tidewell", G_LOG_LEVEL_WARNING,
        [](const gchar*, GLogLevelFlags, const gchar* message, gpointer data) {
          static_cast<CapturedWarnings*>(data)->texts.emplace_back(message);
        },
        this);
  }
  ~CapturedWarnings() { g_log_remove_handler("tidewell", handler); }
};

// The path is captured by value, so the opener stays valid after this function returns and on
// another thread.
IndexOpener file_opener(const char* name) {
  auto file = std::filesystem::path(g_get_user_cache_dir()) / name / "search-index.json";
  return [file] { return open_file_index(file); };
}

// Waits for the detached thread to let go of the shared state (it does so as it ends).
bool thread_let_go(const std::weak_ptr<IndexShared>& shared) {
  // A detached thread cannot be joined, so this polls: 2000 rounds of 5 ms give it at least ten
  // seconds.
  for (int i = 0; i < 2000 && !shared.expired(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return shared.expired();
}

TEST(IndexTickThread, AThreadThatCannotStartLeavesOneWarningAndNoTick) {
  gtk_init();
  auto cache = std::make_shared<SearchCache>();
  CapturedWarnings warnings;
  start_index_tick(cache, {}, file_opener("no-start"),
                   [](std::string, std::function<void()>) -> std::expected<void, std::string> {
                     return std::unexpected(std::string("Resource temporarily unavailable"));
                   });
  EXPECT_EQ(warnings.texts,
            std::vector<std::string>{"The search cache could not start: Resource temporarily unavailable"});
  // A failed start leaves no refresh timer or request behind either; 0 is never a valid GLib
  // source id.
  EXPECT_FALSE(cache->has_tick());
  EXPECT_EQ(cache->refresh_source, 0u);
  EXPECT_EQ(cache->refresh_requests(), 0);
}

TEST(IndexTickThread, StartingRefreshesOnceAndReplacingTheHandleEndsTheOldThread) {
  gtk_init();
  auto cache = std::make_shared<SearchCache>();
  std::string thread_name;
  auto starter = [&](std::string name, std::function<void()> body) {
    thread_name = name;
    return start_detached_thread(std::move(name), std::move(body));
  };
  start_index_tick(cache, {{"Desktop", "/home/u/Desktop"}}, file_opener("replace"), starter);
  EXPECT_EQ(thread_name, "tidewell-index-tick");
  ASSERT_TRUE(cache->has_tick());
  EXPECT_EQ(cache->refresh_requests(), 1);
  EXPECT_NE(cache->refresh_source, 0u);
  // Held weakly, because a strong pointer here would keep the state alive and thread_let_go could
  // not succeed.
  std::weak_ptr<IndexShared> first = cache->tick()->shared();
  ASSERT_EQ(first.lock()->wait_for_opening(std::chrono::seconds(30)), std::string());

  auto second = spawn_index_tick({}, {cache, std::this_thread::get_id()}, {}, file_opener("replace"));
  ASSERT_TRUE(second);
  std::weak_ptr<IndexShared> second_shared = second->shared();
  // Spawning alone leaves the cache's handle as it was. Storing the new handle drops the old one,
  // and that ends the first thread while the second keeps running.
  cache->set_tick(std::move(*second));
  EXPECT_TRUE(thread_let_go(first));
  EXPECT_FALSE(second_shared.expired());

  cache->set_tick(std::nullopt);
  EXPECT_TRUE(thread_let_go(second_shared));
  // The timer does not go with the tick handle, so it is removed here before it can fire in a
  // later test's main loop.
  g_source_remove(cache->refresh_source);
}

TEST(IndexTickThread, RefreshBeatAsksOnlyWhileAWindowShowsAndStopsWhenTheCacheIsGone) {
  gtk_init();
  auto cache = std::make_shared<SearchCache>();
  std::weak_ptr<SearchCache> weak = cache;
  // Windows that earlier tests of this program left showing would count.
  GListModel* toplevels = gtk_window_get_toplevels();
  // Hiding a window does not take it out of the toplevel list, so the indexes stay valid during
  // the loop. The model returns a new reference for each item, which adopt takes over.
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    auto widget = Ref<GtkWidget>::adopt(GTK_WIDGET(g_list_model_get_item(toplevels, i)));
    gtk_widget_set_visible(widget.get(), FALSE);
  }

  // True keeps the beat going even when it asked for nothing, so a window shown later is noticed.
  EXPECT_TRUE(search_cache_refresh_beat(weak));
  EXPECT_EQ(cache->refresh_requests(), 0);  // no window shows

  GtkWidget* window = gtk_window_new();
  gtk_window_present(GTK_WINDOW(window));
  EXPECT_TRUE(any_window_visible());
  EXPECT_TRUE(search_cache_refresh_beat(weak));
  EXPECT_EQ(cache->refresh_requests(), 1);

  gtk_widget_set_visible(window, FALSE);
  EXPECT_FALSE(any_window_visible());
  EXPECT_TRUE(search_cache_refresh_beat(weak));
  EXPECT_EQ(cache->refresh_requests(), 1);
  gtk_window_destroy(GTK_WINDOW(window));

  // This was the last strong reference, so the next beat cannot reach the cache and returns false
  // to stop.
  cache.reset();
  CapturedWarnings warnings;
  EXPECT_FALSE(search_cache_refresh_beat(weak));
  EXPECT_EQ(warnings.texts, std::vector<std::string>{"Failed to upgrade `cache`"});
}

TEST(IndexTickThread, LinkDeliversOnTheMainContextAndDropsWorkForAGoneCache) {
  gtk_init();
  auto cache = std::make_shared<SearchCache>();
  SearchCacheLink link{cache, std::this_thread::get_id()};
  std::atomic<int> delivered = 0;
  std::thread([&] {
    link.deliver([&](SearchCache& c) {
      EXPECT_EQ(std::this_thread::get_id(), link.main_thread);
      c.request_refresh();
      ++delivered;
    });
  }).join();
  EXPECT_EQ(delivered, 0);  // not run on the sending thread
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(delivered, 1);
  EXPECT_EQ(cache->refresh_requests(), 1);

  // The work is sent while the cache lives, but the cache goes before the loop runs it. Whether
  // the cache still exists is therefore decided at delivery, and the count stays at 1.
  std::thread([&] { link.deliver([&](SearchCache&) { ++delivered; }); }).join();
  cache.reset();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(delivered, 1);
}

}  // namespace
}  // namespace tw
