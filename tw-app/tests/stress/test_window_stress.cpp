// Windows opened, navigated and closed while another thread fills and empties the folders they
// show: listings, folder watches, thumbnails, the index and the windows' own teardown all run
// at once.
// `make check` runs a few seconds of it; TW_STRESS_SECONDS asks for longer (sanitizer builds).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testing::uri_of;
using testing::wait_for;

// A 1x1 PNG: enough for the thumbnailer to have work.
constexpr unsigned char kPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00,
    0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff,
    0x89, 0x99, 0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

void write_file(const fs::path& path, const void* bytes, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (::write(fd, bytes, size) < 0) {
    // A full disk only slows the churn.
  }
  ::close(fd);
}

// Creates and removes files (pictures among them) and a folder, as fast as it can, with at
// most a few hundred of its own files at any time.
class Churn {
 public:
  explicit Churn(std::vector<fs::path> folders)
      : folders_(std::move(folders)), thread_([this](std::stop_token stop) { run(stop); }) {}
  Churn(const Churn&) = delete;
  Churn& operator=(const Churn&) = delete;
  ~Churn() { stop(); }
  void stop() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
  }
  [[nodiscard]] std::uint64_t made() const { return made_.load(); }

 private:
  void run(std::stop_token stop) {
    pthread_setname_np(pthread_self(), "tw-test-churn");
    std::uint64_t n = 0;
    constexpr std::uint64_t kAlive = 300;
    while (!stop.stop_requested()) {
      for (std::size_t f = 0; f < folders_.size(); ++f) {
        const fs::path& folder = folders_[f];
        const std::string name = (n % 4 == 0 ? "p" : "f") + std::to_string(n) + (n % 4 == 0 ? ".png" : ".txt");
        if (n % 4 == 0) write_file(folder / name, kPng, sizeof kPng);
        else write_file(folder / name, name.data(), name.size());
        if (n >= kAlive) {
          const std::uint64_t old = n - kAlive;
          std::error_code ignored;
          fs::remove(folder / ((old % 4 == 0 ? "p" : "f") + std::to_string(old) + (old % 4 == 0 ? ".png" : ".txt")),
                     ignored);
        }
        if (n % 64 == 0) {
          std::error_code ignored;
          fs::create_directory(folder / "come-and-go", ignored);
          fs::remove_all(folder / "come-and-go", ignored);
        }
      }
      ++n;
      made_.store(n * folders_.size());
    }
  }

  std::vector<fs::path> folders_;
  std::atomic<std::uint64_t> made_{0};
  std::jthread thread_;
};

double stress_seconds() {
  const char* asked = std::getenv("TW_STRESS_SECONDS");
  const double seconds = asked != nullptr ? std::atof(asked) : 0.0;
  return seconds > 0 ? seconds : 3.0;
}

class WindowStress : public WindowFixture {};

struct Watched {
  GWeakRef ref;
  bool gone = false;
  GThread* thread = nullptr;
  static void noted(gpointer data, GObject*) {
    auto* seen = static_cast<Watched*>(data);
    seen->gone = true;
    seen->thread = g_thread_self();
  }
};

TEST_F(WindowStress, WindowsComeAndGoWhileTheirFoldersChurn) {
  // Under a standard folder, so that the index walks the churn too.
  const fs::path root = fs::path(g_get_home_dir()) / "Documents" / ("churned-" + std::to_string(g_random_int()));
  const fs::path pictures = root / "pictures";
  const fs::path deep = root / "a" / "b";
  fs::create_directories(pictures);
  fs::create_directories(deep);
  for (int i = 0; i < 40; ++i) write_file(pictures / ("kept" + std::to_string(i) + ".png"), kPng, sizeof kPng);
  const std::vector<std::string> places = {uri_of(root), uri_of(pictures), uri_of(deep), uri_of(root / "a"), "tw:pc",
                                           uri_of(folder_)};
  const char* views[] = {"details", "tiles", "icons-32", "content"};

  struct Cleanup {
    fs::path path;
    ~Cleanup() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } cleanup{root};
  AppContext& context = build();
  std::vector<std::unique_ptr<Watched>> watched;
  const auto open = [&]() -> TwBrowserWindow* {
    TwBrowserWindow* window = context.new_window(app_, std::nullopt);
    if (window == nullptr) return nullptr;
    auto w = std::make_unique<Watched>();
    g_weak_ref_init(&w->ref, window);
    g_object_weak_ref(G_OBJECT(window), &Watched::noted, w.get());
    watched.push_back(std::move(w));
    gtk_window_present(GTK_WINDOW(window));
    return window;
  };
  const auto open_windows = [&] {
    std::vector<TwBrowserWindow*> out;
    for (GList* l = gtk_application_get_windows(app_); l != nullptr; l = l->next)
      if (TW_IS_BROWSER_WINDOW(l->data)) out.push_back(TW_BROWSER_WINDOW(l->data));
    return out;
  };

  std::mt19937 random(20261227);
  Churn churn({root, pictures, deep});
  // At least the given time, and at least so much work however slow the machine is.
  const gint64 end = g_get_monotonic_time() + gint64(stress_seconds() * G_USEC_PER_SEC);
  constexpr std::uint64_t kLeastSteps = 40, kLeastFiles = 2000;
  std::uint64_t steps = 0;
  while (g_get_monotonic_time() < end || steps < kLeastSteps || churn.made() < kLeastFiles) {
    std::vector<TwBrowserWindow*> windows = open_windows();
    const unsigned pick = random() % 10;
    if (windows.empty() || (pick == 0 && windows.size() < 4)) {
      if (TwBrowserWindow* window = open())
        BrowserWindow::of(window).navigate_to(places[random() % places.size()]);
    } else if (pick == 1 && windows.size() > 1) {
      gtk_window_destroy(GTK_WINDOW(windows[random() % windows.size()]));
    } else if (pick == 2) {
      gtk_widget_activate_action(GTK_WIDGET(windows[random() % windows.size()]), "win.view", "s",
                                 views[random() % std::size(views)]);
    } else {
      BrowserWindow::of(windows[random() % windows.size()]).navigate_to(places[random() % places.size()]);
    }
    // Let the listings, watches and thumbnails of this step run a little into the next.
    const gint64 until = g_get_monotonic_time() + 2000 + gint64(random() % 20000);
    while (g_get_monotonic_time() < until) {
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(500);
    }
    ++steps;
  }
  churn.stop();

  // Once the churn stops, a window shows the folder as it is.
  std::vector<TwBrowserWindow*> windows = open_windows();
  TwBrowserWindow* last = windows.empty() ? open() : windows.front();
  ASSERT_NE(last, nullptr);
  ASSERT_EQ(BrowserWindow::of(last).navigate_to(uri_of(root)), std::nullopt);
  const auto entries = [&] {
    guint n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(root)) ++n;
    return n;
  };
  const guint expected = entries();
  FolderPane& pane = FolderPane::of(BrowserWindow::of(last).parts().folder_pane);
  EXPECT_TRUE(wait_for([&] { return pane.listed_address() == uri_of(root) && pane.item_count() == expected; }, 10000))
      << "listed " << pane.item_count() << " of " << expected;

  // Every window goes, on this thread, and nothing keeps one alive.
  for (TwBrowserWindow* window : open_windows()) gtk_window_destroy(GTK_WINDOW(window));
  EXPECT_TRUE(wait_for([&] {
    for (const auto& w : watched)
      if (!w->gone) return false;
    return true;
  }, 10000));
  for (const auto& w : watched) {
    if (!w->gone) {
      if (auto* alive = static_cast<GObject*>(g_weak_ref_get(&w->ref))) {
        ADD_FAILURE() << "a window outlived its close";
        g_object_weak_unref(alive, &Watched::noted, w.get());
        g_object_unref(alive);
      }
      g_weak_ref_clear(&w->ref);
      continue;
    }
    EXPECT_EQ(w->thread, g_thread_self());
    g_weak_ref_clear(&w->ref);
  }
}

}  // namespace
}  // namespace tw
