// The gallery's listing road, the keep-top guard and the Create archive button.
#include "tw-app/gallery/gallery_loading.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <optional>

#include "tw-app/archive_view/compress.hpp"
#include "tw-app/dialog/form_fields.hpp"
#include "tw-app/dialog/layer.hpp"
#include "tw-app/folder_view/keep_top.hpp"
#include "tw-app/window/loading/pane_loading.hpp"
#include "tw-app/tests/folder_view/zip_fixture.hpp"
#include "tw-app/tests/support/press.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-core/tests/entry/fixture.hpp"
#include "tw-core/tests/support/descriptor_limit.hpp"
#include "tw-core/tests/support/log_capture.hpp"

namespace tw {
namespace {

using test::spin_until;
using test::TempFolder;

// Builds an entry with the two dates a photo can be placed by. When both are given, `taken` wins:
// photo("taken-old", 999, 10) counts as 10, not 999.
Entry photo(const std::string& name, std::optional<std::int64_t> modified, std::optional<std::uint64_t> taken = {}) {
  Entry e;
  e.uri = "file:///photos/" + name;
  e.name = name;
  e.modified = modified;
  e.meta.taken = taken;
  return e;
}

std::vector<std::string> names(const std::vector<Entry>& entries) {
  std::vector<std::string> out;
  for (const Entry& e : entries) out.push_back(e.name);
  return out;
}

// A canvas without widgets. A test sets `adjustment`, `dates` and `fills` for the loading code to
// read; `listing` and `fresh` keep the last value that code wrote, so a test can reset one and see
// whether it is written again.
struct FakeCanvas : GalleryCanvas {
  Ref<GtkAdjustment> adjustment = Ref<GtkAdjustment>::sink(gtk_adjustment_new(0, 0, 1000, 1, 10, 100));
  std::optional<VisibleDates> dates;
  bool fills = false;
  bool listing = false, fresh = false;
  GtkAdjustment* vertical_adjustment() override { return adjustment.get(); }
  int top_offset() override { return 0; }
  std::optional<VisibleDates> visible_date_range() override { return dates; }
  bool fills_visible_height() override { return fills; }
  void set_listing(bool on) override { listing = on; }
  void set_fresh(bool on) override { fresh = on; }
};

// A batch is split by date against the range on screen, and a part is handed over only where its
// rows leave the visible ones in place. Older photos go below. Newer ones go above, which is
// unseen only in a scrolled view, so at the top they wait in `held` with the undated ones and
// those inside the range.
TEST(GalleryDelivery, RowsOnScreenNeverMove) {
  FakeCanvas canvas;
  canvas.dates = VisibleDates{200, 100};  // newest visible 200, oldest 100
  // Against the range 100 to 200: 50 is older, 150 inside, 300 newer. "taken-old" was modified at
  // 999 but taken at 10, so it has to land with the old ones.
  const std::vector<Entry> batch = {photo("old", 50), photo("inside", 150), photo("new", 300),
                                    photo("undated", std::nullopt), photo("taken-old", 999, 10)};
  // `handed` is a list of parts, so the order of the calls counts too: the older part first, then
  // the newer one. `held` keeps the batch's order.
  struct Case {
    const char* what;
    double scroll;
    std::vector<std::vector<std::string>> handed;
    std::vector<std::string> held;
  } cases[] = {
      {"scrolled into the middle", 500, {{"old", "taken-old"}, {"new"}}, {"inside", "undated"}},
      {"at the top", 0, {{"old", "taken-old"}}, {"inside", "new", "undated"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gtk_adjustment_set_value(canvas.adjustment.get(), c.scroll);
    std::vector<Entry> held;
    std::vector<std::vector<std::string>> handed;
    deliver_gallery_batch(&canvas, batch, held, [&](std::vector<Entry> part) { handed.push_back(names(part)); });
    EXPECT_EQ(handed, c.handed);
    EXPECT_EQ(names(held), c.held);
  }
  // An empty gallery, or none at all, takes the whole batch at once.
  canvas.dates.reset();
  for (GalleryCanvas* target : {static_cast<GalleryCanvas*>(&canvas), static_cast<GalleryCanvas*>(nullptr)}) {
    std::vector<Entry> held;
    int parts = 0;
    deliver_gallery_batch(target, batch, held, [&](std::vector<Entry> part) {
      ++parts;
      EXPECT_EQ(part.size(), batch.size());
    });
    EXPECT_EQ(parts, 1);
    EXPECT_TRUE(held.empty());
  }
}

// The start timers on a clock of the test's own: `advance` fires what falls due, in order.
class FakeTimers {
 public:
  FakeTimers() {
    current_ = this;
    set_gallery_timer_seam({&FakeTimers::add, &FakeTimers::remove});
  }
  // Timers that never fired still have their data released, since that data may own the phase. The
  // seam is cleared first.
  ~FakeTimers() {
    set_gallery_timer_seam({});
    for (auto& [id, t] : timers_) t.release(t.data);
    current_ = nullptr;
  }
  FakeTimers(const FakeTimers&) = delete;
  FakeTimers& operator=(const FakeTimers&) = delete;
  // Moves the clock in one step, then fires the earliest due timer until none is left; equal
  // deadlines go by id. A timer armed inside a callback counts from the new time: during
  // advance(300) from 0, one armed for 50 ms is due at 350, even if the 100 ms timer armed it.
  void advance(guint ms) {
    now_ += ms;
    while (true) {
      auto due = timers_.end();
      for (auto it = timers_.begin(); it != timers_.end(); ++it)
        if (it->second.at <= now_ && (due == timers_.end() || it->second.at < due->second.at)) due = it;
      if (due == timers_.end()) return;
      // Copied and erased before it fires, so the callback can add or remove other timers without
      // upsetting the search. Its data is released only after the call that uses it. Each timer
      // fires once; the callback's return value is ignored.
      Timer t = due->second;
      timers_.erase(due);
      t.fire(t.data);
      t.release(t.data);
    }
  }
  [[nodiscard]] std::size_t pending() const { return timers_.size(); }

 private:
  struct Timer {
    guint at;
    GSourceFunc fire;
    gpointer data;
    GDestroyNotify release;
  };
  // The increment comes first, so ids start at 1 and never equal the 0 that the phase's fields
  // show when nothing is armed.
  static guint add(guint ms, GSourceFunc fire, gpointer data, GDestroyNotify release) {
    const guint id = ++current_->next_id_;
    current_->timers_[id] = Timer{current_->now_ + ms, fire, data, release};
    return id;
  }
  // An id that has already fired is gone from the map, so a phase that removes its own running
  // timer fails the test here.
  static void remove(guint id) {
    auto it = current_->timers_.find(id);
    ASSERT_NE(it, current_->timers_.end()) << "a timer removed twice or never armed";
    Timer t = it->second;
    current_->timers_.erase(it);
    t.release(t.data);
  }
  // The seam takes plain function pointers with no context, so `add` and `remove` find their
  // instance here. One FakeTimers may be alive at a time.
  static inline FakeTimers* current_ = nullptr;
  std::map<guint, Timer> timers_;
  guint now_ = 0;
  guint next_id_ = 0;
};

// The clock stops at 99, 100, 299 and 300 ms, just before and at each timer. A filled canvas ends
// the phase at 100; a sparse one only gets `hundred_mark` there and ends at 300. Ending it once
// more must change nothing, which the cleared `fresh` shows.
TEST(GalleryDelivery, ListingPhaseEndsAtTheTimersOnce) {
  struct Case {
    bool fills;
    guint ends_at_ms;
  } cases[] = {{true, 100}, {false, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fills ? "filled" : "sparse");
    FakeTimers timers;
    FakeCanvas canvas;
    canvas.listing = true;
    canvas.fills = c.fills;
    auto phase = std::make_shared<GalleryListingPhase>();
    arm_gallery_start_timers(phase, [&] { return &canvas; });
    timers.advance(99);
    EXPECT_FALSE(phase->done) << "nothing ends before the first timer";
    EXPECT_FALSE(phase->hundred_mark);
    timers.advance(1);
    EXPECT_TRUE(phase->hundred_mark);
    // Sparse galleries wait for the second timer.
    EXPECT_EQ(phase->done, c.ends_at_ms == 100);
    timers.advance(199);
    EXPECT_EQ(phase->done, c.ends_at_ms == 100);
    timers.advance(1);
    EXPECT_TRUE(phase->done);
    EXPECT_TRUE(canvas.fresh);
    EXPECT_FALSE(canvas.listing);
    EXPECT_EQ(phase->timer_100, 0u);
    EXPECT_EQ(phase->timer_300, 0u);
    EXPECT_EQ(timers.pending(), 0u) << "the phase's end takes the other timer down";
    canvas.fresh = false;
    end_gallery_listing_phase(*phase, &canvas);
    EXPECT_FALSE(canvas.fresh);
  }
}

TEST(GalleryWatchTest, ChangesInASourceFolderListTheGalleryOnce) {
  TempFolder sources;
  sources.mkdir("2024/summer");
  int relists = 0;
  GalleryWatch watch([&] { ++relists; });
  ASSERT_TRUE(watch.watcher());
  watch.restart({sources.path().string()});
  // The three watches are the source folder, `2024` and `2024/summer`. A file written before the
  // last one is set could go unseen, so the count is awaited first.
  ASSERT_TRUE(spin_until([&] { return watch.watcher()->watch_count("tree") == 3; }));
  for (int i = 0; i < 5; ++i) sources.write("2024/summer/p" + std::to_string(i) + ".jpg", "x");
  ASSERT_TRUE(spin_until([&] { return relists >= 1; }));
  // This condition never holds, so the whole wait is spent, giving a second relist time to show up
  // after the five writes.
  spin_until([] { return false; }, 1);
  EXPECT_EQ(relists, 1);
}

// A watcher that cannot be made costs only the live updates: the warning is its reason alone.
TEST(GalleryWatchTest, AWatcherThatCannotBeMadeIsLoggedWithItsReason) {
  const test::LogCapture logged("tidewell", G_LOG_LEVEL_WARNING);
  std::optional<GalleryWatch> watch;
  {
    // With a descriptor limit of 0 the watcher cannot open a descriptor of its own and fails with
    // EMFILE. The block confines the limit to the construction, and the optional lets the watch
    // outlive the block.
    testing::DescriptorLimit no_more(0);
    ASSERT_TRUE(no_more);
    watch.emplace([] {});
  }
  EXPECT_FALSE(watch->watcher());
  watch->restart({"/"});
  EXPECT_EQ(logged.holding(""),
            (std::vector<std::string>{g_strerror(EMFILE)}));
}

// The pane's owner in gallery loads. Its task is an empty LoadTask, so the tests feed batches and
// the finish by hand and decide when they come.
struct GalleryHost : QuietLoadHost {
  FakeCanvas canvas;
  std::vector<std::string> sources;
  int tasks = 0;
  std::vector<std::string> toasts;
  GalleryCanvas* gallery_canvas() override { return &canvas; }
  std::vector<std::string> gallery_sources() override { return sources; }
  std::unique_ptr<LoadTask> start_gallery_task(std::uint64_t) override {
    ++tasks;
    return std::make_unique<LoadTask>();
  }
  void show_toast(const std::string& t) override { toasts.push_back(t); }
};

// Each delivery names the generation of its load. The batch sent with `generation - 1` is like one
// arriving after its load was replaced: it is dropped, and two rows remain of the three photos
// sent.
TEST(GalleryLoading, PaneTakesBatchesOfItsOwnLoadAndDropsTheWatchElsewhere) {
  TempFolder sources, elsewhere;
  GalleryHost host;
  host.sources = {sources.path().string()};
  FolderModel model;
  PaneLoading pane(host, model);
  pane.load_location("tw:gallery", false);
  EXPECT_EQ(host.tasks, 1);
  EXPECT_TRUE(host.canvas.listing);
  ASSERT_NE(pane.gallery_watch(), nullptr);
  const std::uint64_t generation = pane.generation();
  std::vector<Entry> held;
  pane.deliver_gallery_batch(generation, {photo("a", 10), photo("b", 20)}, held);
  pane.deliver_gallery_batch(generation - 1, {photo("stale", 30)}, held);
  pane.finish_gallery_listing(generation, {});
  EXPECT_EQ(g_list_model_get_n_items(G_LIST_MODEL(pane.store())), 2u);
  EXPECT_FALSE(host.canvas.listing);
  EXPECT_EQ(host.finished, 1);
  pane.load_location(elsewhere.uri(), false);
  EXPECT_EQ(pane.gallery_watch(), nullptr);
}

// Leaving the gallery while its start timers wait takes them down with the phase they hold
// (the last owners of it), and the canvas is left alone afterwards.
TEST(GalleryLoading, LeavingTheGalleryWhileItsStartTimersWaitEndsThePhase) {
  TempFolder sources, elsewhere;
  // Declared before the pane and so destroyed after it: timers the pane takes down at its end
  // still go through the seam.
  FakeTimers timers;
  GalleryHost host;
  host.sources = {sources.path().string()};
  FolderModel model;
  PaneLoading pane(host, model);
  pane.load_location("tw:gallery", false);
  ASSERT_EQ(timers.pending(), 2u);
  pane.load_location(elsewhere.uri(), false);
  EXPECT_EQ(timers.pending(), 0u);
  host.canvas.fresh = false;
  timers.advance(1000);
  EXPECT_FALSE(host.canvas.fresh);
}

// A gallery that fills its canvas between the two timers is shown at the delivery that fills
// it, not at 300 ms; before 100 ms a filling delivery waits for the first timer.
TEST(GalleryLoading, AGalleryFilledAfterTheFirstTimerIsShownAtThatDelivery) {
  TempFolder sources;
  FakeTimers timers;
  GalleryHost host;
  host.sources = {sources.path().string()};
  FolderModel model;
  PaneLoading pane(host, model);
  pane.load_location("tw:gallery", false);
  const std::uint64_t generation = pane.generation();
  std::vector<Entry> held;
  host.canvas.fills = true;
  // 50 ms is before the first timer. The later step of 100 brings the clock to 150, past the first
  // timer and short of the second, so the phase is still open for the next batch.
  timers.advance(50);
  pane.deliver_gallery_batch(generation, {photo("a", 10)}, held);
  EXPECT_TRUE(host.canvas.listing) << "before the first timer the gallery stays hidden";
  // Turned off again for the first timer, which would otherwise end the phase at 100 ms and leave
  // the later delivery nothing to show.
  host.canvas.fills = false;
  timers.advance(100);
  EXPECT_TRUE(host.canvas.listing) << "not filled at 100 ms";
  host.canvas.fills = true;
  pane.deliver_gallery_batch(generation, {photo("b", 20)}, held);
  EXPECT_FALSE(host.canvas.listing) << "the filling delivery shows it";
  EXPECT_TRUE(host.canvas.fresh);
  EXPECT_EQ(timers.pending(), 0u) << "the 300 ms timer is taken down";
  pane.finish_gallery_listing(generation, {});
}

TEST(ArchiveLoading, PaneListsArchiveFoldersAndShowsTheirNotices) {
  TempFolder dir;
  const std::string tar = (dir.path() / "u.tar").string();
  dir.mkdir("src");
  dir.write("src/ok.txt", "ok");
  // g_spawn_sync takes a writable argument vector, hence the copies; g_free accepts the closing
  // null. `-C` keeps the member name at `src/ok.txt`, the folder the address below asks for.
  gchar* argv[] = {g_strdup("tar"), g_strdup("-cf"), g_strdup(tar.c_str()), g_strdup("-C"), g_strdup(dir.path().c_str()),
                   g_strdup("src/ok.txt"), nullptr};
  gint status = 0;
  ASSERT_TRUE(g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status,
                           nullptr));
  for (gchar* a : argv) g_free(a);
  ASSERT_EQ(status, 0);
  char* uri = g_filename_to_uri(tar.c_str(), nullptr, nullptr);
  const std::string address = collapse_slashes(ZipLocation{uri, "src/"});
  g_free(uri);
  GalleryHost host;
  FolderModel model;
  PaneLoading pane(host, model);
  pane.load_location(address, false);
  ASSERT_TRUE(spin_until([&] { return host.finished == 1; }));
  ASSERT_TRUE(pane.stored_outcome().has_value());
  EXPECT_EQ(g_list_model_get_n_items(G_LIST_MODEL(pane.store())), 1u);
  EXPECT_EQ(pane.watch(), nullptr);
  EXPECT_TRUE(host.toasts.empty());

  // A notice of the listing shows in the toast once the folder is applied.
  const std::string zip = test::write_stored_zip(dir, "u.zip", {"../evil.txt", "fine.txt"});
  char* zip_uri = g_filename_to_uri(zip.c_str(), nullptr, nullptr);
  pane.load_location(collapse_slashes(ZipLocation{zip_uri, ""}), false);
  g_free(zip_uri);
  ASSERT_TRUE(spin_until([&] { return host.finished == 2; }));
  // Of the two entries, `../evil.txt` climbs out of the archive, so it is counted in the notice
  // and left out of the rows.
  EXPECT_EQ(g_list_model_get_n_items(G_LIST_MODEL(pane.store())), 1u);
  EXPECT_EQ(host.toasts, std::vector<std::string>{"1 unsafe name or link is hidden."});
}

// A window whose model and scroll position the keep-top guard watches.
struct KeptList {
  GtkWidget* window = gtk_window_new();
  GListStore* model = g_list_store_new(G_TYPE_OBJECT);
  Ref<GtkAdjustment> adjustment = Ref<GtkAdjustment>::sink(gtk_adjustment_new(0, 0, 1000, 1, 10, 100));
  // The tests unpack this struct with a structured binding, so it has to keep exactly these four
  // data members, in this order.
  KeepTopControl control;

  KeptList() {
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
    gtk_window_set_child(GTK_WINDOW(window), gtk_label_new("rows"));
    GtkAdjustment* adjustments[] = {adjustment.get()};
    // The callback's raw pointer is good as long as this struct owns the adjustment. The
    // destructor body takes the window down while that member is still alive.
    control = install_keep_top(window, G_LIST_MODEL(model), adjustments, [a = adjustment.get()] { return a; });
  }
  ~KeptList() {
    gtk_window_destroy(GTK_WINDOW(window));
    g_object_unref(model);
  }
  void add_row() {
    GObject* o = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    g_list_store_insert(model, 0, o);
    g_object_unref(o);
  }
};

// A model change at the top arms the guard, painted frames count towards letting go, and a scroll
// tried in between is put back to 0. Each attempt to scroll to 40 therefore tells whether the
// guard still holds.
TEST(KeepTop, ListAtTheTopStaysThereWhileRowsArrive) {
  KeptList kept;
  auto& [window, model, adjustment, control] = kept;
  auto add_row = [&] { kept.add_row(); };
  // Not realized yet: the guard is armed and holds the top.
  add_row();
  gtk_adjustment_set_value(adjustment.get(), 40);
  EXPECT_EQ(gtk_adjustment_get_value(adjustment.get()), 0);
  // The deferred re-emission runs once, not over and over.
  int emissions = 0;
  gulong counter = g_signal_connect_swapped(adjustment.get(), "value-changed", G_CALLBACK(+[](int* n) { ++*n; }),
                                            &emissions);
  spin_until([] { return false; }, 1);
  EXPECT_LE(emissions, 2);
  g_signal_handler_disconnect(adjustment.get(), counter);
  gtk_window_present(GTK_WINDOW(window));
  // Two painted frames later the user may scroll again. Xvfb paints no frames of its own
  // here, so the test paints them.
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
  ASSERT_NE(clock, nullptr);
  g_signal_emit_by_name(clock, "after-paint");
  gtk_adjustment_set_value(adjustment.get(), 40);
  EXPECT_EQ(gtk_adjustment_get_value(adjustment.get()), 0);
  // Another change restarts the count.
  add_row();
  // The new row set the count back. Without that this would be the second frame, and the scroll
  // below would already stick.
  g_signal_emit_by_name(clock, "after-paint");
  gtk_adjustment_set_value(adjustment.get(), 40);
  EXPECT_EQ(gtk_adjustment_get_value(adjustment.get()), 0);
  g_signal_emit_by_name(clock, "after-paint");
  gtk_adjustment_set_value(adjustment.get(), 40);
  EXPECT_EQ(gtk_adjustment_get_value(adjustment.get()), 40);
  // Scrolled away from the top: a new row keeps the position.
  add_row();
  // The row came while the value was 40, so the guard did not arm and 60 is accepted with no frame
  // painted.
  gtk_adjustment_set_value(adjustment.get(), 60);
  EXPECT_EQ(gtk_adjustment_get_value(adjustment.get()), 60);
  EXPECT_FALSE(control.keeping());
  // An explicit scroll ends the keeping at once.
  gtk_adjustment_set_value(adjustment.get(), 0);
  add_row();
  ASSERT_TRUE(control.keeping());
  control.stop();
  EXPECT_FALSE(control.keeping());
  gtk_adjustment_set_value(adjustment.get(), 40);
  EXPECT_EQ(gtk_adjustment_get_value(adjustment.get()), 40);
}

// A held top outlasts any number of frames and changes until it is let go, then keeps two more
// frames; the user's own scrolling, clicking or typing in the widget ends it at once.
TEST(KeepTop, AHeldTopStaysUntilLetGoOrTheUserTakesTheView) {
  KeptList kept;
  auto& [window, model, adjustment, control] = kept;
  auto add_row = [&] { kept.add_row(); };
  auto scrolled_to = [&](double value) {
    gtk_adjustment_set_value(adjustment.get(), value);
    return gtk_adjustment_get_value(adjustment.get());
  };
  ASSERT_TRUE(testing::present_and_wait(window));
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
  ASSERT_NE(clock, nullptr);
  // `hold` has no frame limit. The loop paints ten frames, where two would end an ordinary
  // keeping, and rows arrive at frames 0, 3, 6 and 9.
  control.hold();
  for (int frame = 0; frame < 10; ++frame) {
    g_signal_emit_by_name(clock, "after-paint");
    if (frame % 3 == 0) add_row();
    EXPECT_EQ(scrolled_to(40), 0) << frame;
  }
  EXPECT_TRUE(control.keeping());
  control.release();
  EXPECT_EQ(scrolled_to(40), 0);
  g_signal_emit_by_name(clock, "after-paint");
  EXPECT_EQ(scrolled_to(40), 0);
  g_signal_emit_by_name(clock, "after-paint");
  EXPECT_EQ(scrolled_to(40), 40);
  EXPECT_FALSE(control.keeping());
  // Letting go of no hold changes nothing.
  control.release();
  EXPECT_EQ(scrolled_to(60), 60);

  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const std::string xid = testing::window_xid(window);
  // Three ways to take over the view: button 5 is the wheel turned down, button 1 a plain click,
  // and the key goes to the focused window.
  for (const std::string& input : {"mousemove --window " + xid + " --sync 100 100 click 5",
                                  "mousemove --window " + xid + " --sync 120 110 click 1",
                                  "windowfocus --sync " + xid + " key Page_Down"}) {
    SCOPED_TRACE(input);
    ASSERT_EQ(scrolled_to(0), 0);
    control.hold();
    ASSERT_TRUE(testing::xdotool(input));
    EXPECT_TRUE(testing::wait_for([&] { return !control.keeping(); }, 5000));
    EXPECT_EQ(scrolled_to(40), 40);
  }
}

// Halves round up: 4.5 gives 5, 4.49 gives 4. Negative values end at 0 and 1e12 at 4294967295, the
// largest 32-bit level, because converting such a double directly would be undefined.
TEST(CreateArchive, LevelFromTheScale) {
  struct Case {
    double value;
    std::uint32_t level;
  } cases[] = {{4.5, 5}, {4.49, 4}, {-3, 0}, {-0.5, 0}, {0, 0}, {9, 9}, {1e12, 4294967295u}};
  for (const Case& c : cases) EXPECT_EQ(compression_level_from_scale(c.value), c.level) << c.value;
}

// The form shown on the window as the program shows it: Create with no destination typed says so
// in the form, with one typed it starts at the scale's level.
TEST(CreateArchive, CreateReportsProblemsInTheDialogAndStartsOtherwise) {
  GtkWidget* window = gtk_window_new();
  gtk_window_set_child(GTK_WINDOW(window), gtk_label_new("Content"));
  gtk_window_set_default_size(GTK_WINDOW(window), 700, 500);
  DialogLayer::install(GTK_WINDOW(window));
  gtk_window_present(GTK_WINDOW(window));
  // The test's own reference keeps the frame and its Create button alive after the window is
  // destroyed, which the last step relies on.
  auto frame = Ref<TwDialogFrame>::share(DialogFrame::create("Create archive", FrameWidth::Normal));
  GtkEntry* where = labelled_entry(DialogFrame::of(frame.get()).body(), "Archive name:", "");
  GtkWidget* scale = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 9, 1);
  gtk_box_append(DialogFrame::of(frame.get()).body(), scale);
  gtk_range_set_value(GTK_RANGE(scale), 4.5);
  GtkButton* create = DialogFrame::of(frame.get()).add_button("Create", DialogButtonStyle::Accent);
  std::vector<std::string> destinations;
  std::vector<std::uint32_t> started;
  // The first callback reads the form and returns a destination or the sentence to show. The
  // second runs only with a destination and gets the level from the scale, here 4.5 rounded to 5.
  connect_create_archive_button<std::string>(
      create, GTK_WINDOW(window), frame.get(), GTK_RANGE(scale),
      {[&]() -> std::expected<std::string, std::string> {
         const std::string typed = gtk_editable_get_text(GTK_EDITABLE(where));
         if (typed.empty()) return std::unexpected(std::string("Enter where to create the archive."));
         return typed;
       },
       [&](GtkWindow*, std::string to, TwDialogFrame*, std::uint32_t level) {
         destinations.push_back(std::move(to));
         started.push_back(level);
       }});
  DialogLayer::show_frame(GTK_WINDOW(window), frame.get());
  ASSERT_TRUE(testing::press(GTK_WIDGET(create)));
  EXPECT_TRUE(started.empty());
  EXPECT_STREQ(gtk_label_get_text(dialog_frame_parts(frame.get()).error_label), "Enter where to create the archive.");
  ASSERT_TRUE(testing::type_into(GTK_WIDGET(where), "/tmp/out.zip"));
  ASSERT_TRUE(testing::press(GTK_WIDGET(create)));
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started.back(), 5u);
  EXPECT_EQ(destinations.back(), "/tmp/out.zip");
  // A click that comes when the window is gone (no person can make it: the form went with the
  // window) starts nothing.
  gtk_window_destroy(GTK_WINDOW(window));
  g_signal_emit_by_name(create, "clicked");
  EXPECT_EQ(started.size(), 1u);
}

}  // namespace
}  // namespace tw
