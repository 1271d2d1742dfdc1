/*
 * Exercises the thumbnail code from its work slots up to whole requests, and checks textures,
 * cache files and a trace log. Many answers come through callbacks, so a test starts the work and
 * then waits on a flag or counter that the callback changes. Kept results, the index, remembered
 * failures and the named slot pools outlive a single test, so tests clear or hand back what they
 * touch. Trace checks note the log's length first and read what was added. The request tests form
 * two groups, with and without a thumbnailer service, and the environment decides which one runs.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <algorithm>

#include "tw-app/tests/thumbnails/fixtures.hpp"
#include "tw-app/picture_guard/guard.hpp"
#include "tw-app/picture_guard/vector.hpp"
#include "tw-app/thumbnails/cache_index.hpp"
#include "tw-app/thumbnails/generate.hpp"
#include "tw-app/thumbnails/kept.hpp"
#include "tw-app/thumbnails/service.hpp"
#include "tw-app/thumbnails/slots.hpp"
#include "tw-app/thumbnails/thumbnails.hpp"
#include "tw-core/thumbnail_cache/cache_files.hpp"

namespace tw {
namespace {

// --- Work slots ---

TEST(ThumbnailSlots, UrgentFirstAndTokensAlwaysComeBack) {
  // With a capacity of 2 the whole queue can be followed by hand: two grants empty the pool, and
  // later requests have to wait until a guard is dropped.
  auto pool = ThumbnailSlots::create(2);
  std::vector<SlotGuard> held;
  // Asks for one slot and returns a flag that tells whether it was granted. Without an urgency
  // function the request counts as urgent, as the waiting counts below show.
  auto take = [&](std::function<bool()> urgent, GCancellable* cancel = nullptr) {
    // The grant can come long after this lambda has returned, so the flag is shared between the
    // caller and the callback instead of living on the stack.
    auto got = std::make_shared<bool>(false);
    pool->acquire(std::move(urgent), cancel, [&held, got](SlotGuard g) {
      *got = true;
      // Storing the guard keeps the token out of the pool. A guard left to go out of scope here
      // would return it at once.
      held.push_back(std::move(g));
    });
    return got;
  };
  take(nullptr);
  take(nullptr);
  EXPECT_EQ(pool->available(), 0u);
  auto third = take(nullptr);
  EXPECT_FALSE(*third);
  EXPECT_EQ(pool->urgent_waiting(), 1u);

  // While an urgent one waits, a normal one does not join the queue; it polls.
  bool wants = false;
  // The function reads wants by reference each time it is called, so a later change of the
  // variable can change this request's urgency.
  auto normal = take([&] { return wants; });
  EXPECT_EQ(pool->normal_waiting(), 0u);
  // Dropping one guard returns one token. The third request is waiting as urgent, so it comes
  // before the normal one, and its own guard is then added to held.
  held.erase(held.begin());
  ASSERT_TRUE(wait_until([&] { return *third; })) << "a returned token goes to the waiting urgent request";
  EXPECT_EQ(pool->urgent_waiting(), 0u);
  ASSERT_TRUE(wait_until([&] { return pool->normal_waiting() == 1u; })) << "it queues once no urgent one waits";

  // Up to twice the capacity of normal ones wait; the next sleeps and turns urgent meanwhile.
  std::vector<std::shared_ptr<bool>> normals{normal};
  // With the normal request already queued, three more make 4, which is twice the capacity of 2
  // and fills the normal queue.
  for (int i = 0; i < 3; ++i) normals.push_back(take([] { return false; }));
  EXPECT_EQ(pool->normal_waiting(), 4u);
  // The normal queue is full, so this request stays outside it and the count remains 4. It shares
  // wants with the first normal request.
  auto fifth = take([&] { return wants; });
  EXPECT_EQ(pool->normal_waiting(), 4u);
  // Both the first normal request and this fifth one read wants, but the urgent count becomes 1,
  // not 2: a request already in the normal queue keeps its place there.
  wants = true;
  ASSERT_TRUE(wait_until([&] { return pool->urgent_waiting() == 1u; })) << "its urgency is asked again";

  // An abandoned acquisition leaves counters and tokens as they were.
  Ref<GCancellable> cancel = adopt(g_cancellable_new());
  // With no urgency function this one joins the urgent queue behind the fifth, which gives the
  // count of 2. Cancelling it must bring the count back to 1 without using up a token.
  auto dropped = take(nullptr, cancel.get());
  EXPECT_EQ(pool->urgent_waiting(), 2u);
  g_cancellable_cancel(cancel.get());
  ASSERT_TRUE(wait_until([&] { return pool->urgent_waiting() == 1u; }));

  // Guards dropped on a worker thread hand their tokens on.
  while (!held.empty()) {
    // The guard is moved into the thread and reset there, so the release really happens away from
    // the main thread. The join makes sure it is finished before held is touched again.
    std::thread([g = std::move(held.back())]() mutable { g.reset(); }).join();
    // The emptied guard is removed before waiting callbacks get a chance to run. A grant appends
    // to held, so a later pop_back could remove the new guard instead.
    held.pop_back();
    spin(5);
  }
  ASSERT_TRUE(wait_until([&] {
    // Guards granted during the wait land in held. Clearing them on each pass hands their tokens
    // to the next in line, until nobody waits and both tokens are back.
    held.clear();
    return pool->available() == 2u && pool->normal_waiting() == 0u && pool->urgent_waiting() == 0u;
  }));
  EXPECT_TRUE(*fifth);
  for (auto& n : normals) EXPECT_TRUE(*n);
  EXPECT_FALSE(*dropped) << "an abandoned acquisition is never granted";

  // With an unknown processor count the pool gets 2 slots, the same as for 1 or 3 processors. From
  // 3 to 4 it rises to 3, and 16 processors still give 3.
  struct Case {
    std::optional<unsigned> processors;
    unsigned slots;
  } cases[] = {{std::nullopt, 2}, {1, 2}, {3, 2}, {4, 3}, {16, 3}};
  for (const Case& c : cases) EXPECT_EQ(ThumbnailSlots::local_capacity(c.processors), c.slots);

  ThumbnailRequest request;
  // These compare the pools themselves and not their sizes: two requests of the same kind must
  // share one pool, or the limit would not hold across them.
  EXPECT_EQ(ThumbnailSlots::pool_for(request), ThumbnailSlots::local());
  request.dedicated_pool = true;
  EXPECT_EQ(ThumbnailSlots::pool_for(request), ThumbnailSlots::remote());
  EXPECT_EQ(ThumbnailSlots::pool_for(request)->capacity(), 2u);
  EXPECT_NE(ThumbnailSlots::remote(), ThumbnailSlots::local()) << "network items never hold a local slot";
}

// The item views draw pictures and folder scans from two pools of two: scans that hold every
// slot of theirs leave the pictures theirs.
TEST(ThumbnailSlots, TheViewsPicturesAndScansHaveTwoSlotsEach) {
  EXPECT_EQ(ThumbnailSlots::views()->capacity(), 2u);
  EXPECT_EQ(ThumbnailSlots::view_scans()->capacity(), 2u);
  std::vector<ThumbnailSlot> scans;
  // Three scans ask for two slots. The callbacks store their slots in scans, which keeps them
  // taken.
  for (int i = 0; i < 3; ++i)
    ThumbnailSlots::acquire_scan(nullptr, nullptr, [&](ThumbnailSlot slot) { scans.push_back(std::move(slot)); });
  // A grant that must not come cannot be waited for, so the loop runs a fixed number of
  // non-blocking turns and the count is checked afterwards.
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(scans.size(), 2u) << "the third scan waits";
  ThumbnailSlot picture;
  ThumbnailSlots::acquire(nullptr, nullptr, [&](ThumbnailSlot slot) { picture = std::move(slot); });
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(picture) << "a picture does not wait for the scans";
  // Erasing the first slot returns it, which leaves one scan in the vector. The count can reach 2
  // again only if the waiting scan receives the slot.
  scans.erase(scans.begin());
  // The monotonic clock counts microseconds, so this allows five seconds before the check below
  // fails instead of hanging.
  const gint64 end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (scans.size() < 2 && g_get_monotonic_time() < end) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(2000);
  }
  EXPECT_EQ(scans.size(), 2u) << "a returned slot goes to the waiting scan";
  // Both pools outlive this test. A slot still held here would be missing for whoever uses them
  // next, so the counts are checked after the release.
  scans.clear();
  picture.reset();
  EXPECT_EQ(ThumbnailSlots::view_scans()->available(), 2u);
  EXPECT_EQ(ThumbnailSlots::views()->available(), 2u);
}

// --- Kept results ---

Ref<GdkTexture> texture(int w, int h) {
  // The pixels are left unset, as the tests look only at the size and identity of these textures.
  // With alpha at 8 bits a channel, a pixel takes 4 bytes, which the budget figures further down
  // rely on.
  Ref<GdkPixbuf> p = adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h));
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  return adopt(gdk_texture_new_for_pixbuf(p.get()));
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// Builds a request with a modification time of 1 unless told otherwise. Passing nullopt matters:
// an item without a time is refused by the index and takes a different path through a request.
ThumbnailRequest req(std::string uri, std::int32_t size, std::optional<std::int64_t> mtime = 1,
                     std::optional<std::uint64_t> bytes = std::nullopt) {
  ThumbnailRequest r;
  r.uri = std::move(uri);
  r.pixel_size = size;
  r.modified = mtime;
  r.size = bytes;
  return r;
}

// The table of kept results is one object for the process, so it is emptied before and after. The
// first half checks when an entry still fits its item, the second how the budget is held.
TEST(KeptThumbnails, StaleEntriesGoAndTheBudgetEvictsTheLeastRecent) {
  KeptThumbnails& kept = KeptThumbnails::get();
  kept.clear();
  // The time has to match on both sides, so a stored nullopt against 5 is a miss. The size counts
  // only when both sides know it: 10 against 11 misses, while nullopt against 10 is a hit.
  struct Case {
    const char* what;
    KeptStamps stored;
    std::optional<std::int64_t> mtime;
    std::optional<std::uint64_t> size;
    bool hit;
  } cases[] = {
      {"same stamps", {5, 10}, 5, 10, true},
      {"another time", {5, 10}, 6, 10, false},
      {"time on one side only", {std::nullopt, 10}, 5, 10, false},
      {"no size kept", {5, std::nullopt}, 5, 10, true},
      {"no size asked", {5, 10}, 5, std::nullopt, true},
      {"another size", {5, 10}, 5, 11, false},
  };
  for (const Case& c : cases) {
    kept.insert({"file:///a", 96}, c.stored, texture(8, 8).get());
    EXPECT_EQ(bool(kept.lookup(req("file:///a", 96, c.mtime, c.size))), c.hit) << c.what;
    if (!c.hit) {
      // The lookup itself drops the entry it finds out of date, so an old texture does not go on
      // using the budget.
      EXPECT_EQ(kept.size(), 0u) << c.what << ": a stale entry is removed";
    }
    kept.clear();
  }
  EXPECT_FALSE(kept.lookup(req("file:///a", 128))) << "another pixel size is another entry";

  // 5000 x 5000 pixels of 4 bytes are 100,000,000 bytes, more than the budget of 67,108,864.
  // Keeping it would mean evicting everything else and still being over.
  kept.insert({"file:///huge", 96}, {1, {}}, texture(5000, 5000).get());
  EXPECT_EQ(kept.size(), 0u) << "over the budget alone: not kept";

  // Four entries of 16 MiB fill the budget; a fifth evicts the least recently looked up.
  for (int i = 0; i < 4; ++i) kept.insert({"file:///" + std::to_string(i), 96}, {1, {}}, texture(2048, 2048).get());
  // 2048 x 2048 x 4 is 16,777,216 bytes, and four of them come to exactly the budget. Reaching the
  // limit is allowed; only going past it evicts.
  EXPECT_EQ(kept.total_cost(), KeptThumbnails::kBudget);
  // This lookup is also a use: it moves entry 0 to the recent end and leaves entry 1 as the
  // oldest, which is the one the next insert pushes out.
  EXPECT_TRUE(kept.lookup(req("file:///0", 96)));
  kept.insert({"file:///4", 96}, {1, {}}, texture(2048, 2048).get());
  EXPECT_TRUE(kept.lookup(req("file:///0", 96))) << "looked up lately";
  EXPECT_FALSE(kept.lookup(req("file:///1", 96))) << "the oldest went";
  // The same address now has entries at 96 and 256 pixels. forget_uri takes no size, so both have
  // to go.
  kept.insert({"file:///0", 256}, {1, {}}, texture(8, 8).get());
  kept.forget_uri("file:///0");
  EXPECT_FALSE(kept.lookup(req("file:///0", 96)));
  EXPECT_FALSE(kept.lookup(req("file:///0", 256)));
  kept.clear();
  EXPECT_EQ(kept.total_cost(), 0u);
}

// The gallery keeps its 48 latest sharp pictures; a key matches on all three parts.
TEST(KeptThumbnails, TheGalleryKeepsItsLatestSharpPictures) {
  // Clearing the kept thumbnails empties the gallery's pictures as well, which the last check of
  // this test confirms. Without it, pictures from earlier tests would count towards the 48.
  KeptThumbnails::get().clear();
  // Holding a reference to each texture keeps its address from being reused after eviction, so
  // comparing pointers below really proves that the same picture came back.
  std::vector<Ref<GdkTexture>> made;
  for (int i = 0; i < 50; ++i) {
    made.push_back(texture(4, 4));
    // 50 pictures go into 48 places, so numbers 0 and 1 are pushed out and number 2 is the oldest
    // one left.
    keep_sharp_picture({i, "file:///p" + std::to_string(i), 200}, made.back().get());
  }
  EXPECT_EQ(kept_sharp_picture_count(), kKeptSharpPictures);
  EXPECT_FALSE(kept_sharp_picture({0, "file:///p0", 200})) << "the oldest went first";
  EXPECT_FALSE(kept_sharp_picture({1, "file:///p1", 200}));
  EXPECT_EQ(kept_sharp_picture({2, "file:///p2", 200}).get(), made[2].get());
  EXPECT_EQ(kept_sharp_picture({49, "file:///p49", 200}).get(), made[49].get());
  // Each key differs from the stored {49, p49, 200} in a single part: no first value, another
  // first value, another size key, another address. One different part is enough for a miss.
  const struct {
    SharpPictureKey key;
  } misses[] = {{{std::nullopt, "file:///p49", 200}}, {{48, "file:///p49", 200}}, {{49, "file:///p49", 201}},
                {{49, "file:///p48", 200}}};
  for (const auto& m : misses) EXPECT_FALSE(kept_sharp_picture(m.key)) << m.key.uri << " " << m.key.size_key;
  KeptThumbnails::get().clear();
  EXPECT_EQ(kept_sharp_picture_count(), 0u);
}

TEST(KeptThumbnails, ReleasedAfterAQuietSpellThatActivityPostpones) {
  // Waits for a release armed by an earlier test, then runs with a short spell.
  ASSERT_TRUE(wait_until([] { return !thumbnail_release_armed(); }, 40'000));
  // The length of the spell is a setting of the whole process. It is shortened to keep the test
  // quick and put back on the last line for the tests that follow.
  set_thumbnail_release_ms(400);
  // The hook is not taken out again when the test ends, so it shares ownership of its counter
  // instead of pointing into this function's stack.
  auto hooks = std::make_shared<int>(0);
  KeptThumbnails::add_release_hook([hooks] { ++*hooks; });
  KeptThumbnails& kept = KeptThumbnails::get();
  kept.insert({"file:///spell", 96}, {1, {}}, texture(8, 8).get());
  keep_sharp_picture({1, "file:///spell", 120}, texture(8, 8).get());
  record_thumbnail_activity();
  EXPECT_TRUE(thumbnail_release_armed());
  // 250 ms is inside the 400 ms spell. Without postponement the release would come about 150 ms
  // after the second activity, and the time check below would fail.
  spin(250);
  // The clock is read before the activity is recorded, so the measured time can only be longer
  // than the spell, not shorter through the order of these two lines.
  const gint64 last = g_get_monotonic_time();
  record_thumbnail_activity();
  ASSERT_TRUE(wait_until([&] { return kept.size() == 0; }, 5000));
  EXPECT_GE(g_get_monotonic_time() - last, 400 * 1000) << "the later activity postponed the release";
  EXPECT_FALSE(thumbnail_release_armed());
  EXPECT_GE(*hooks, 1) << "the other kept pictures go too";
  EXPECT_EQ(kept_sharp_picture_count(), 0u) << "the gallery's sharp pictures with them";
  set_thumbnail_release_ms(kThumbnailIdleReleaseMs);
}

// --- The cache index ---

TEST(ThumbnailIndex, AnswersFromMemoryOnceAFolderIsListed) {
  ThumbnailIndex::reset();
  const std::string dir = make_dir();
  const std::string uri = uri_of(dir + "/big.png");
  // The picture itself does not exist; only its x-large thumbnail does. The stored time \"1\"
  // agrees with the default time of req.
  write_picture(cached_thumbnail_path(cache_home(), uri, ThumbnailSizeClass::XLarge), 8, 8, uri.c_str(), "1");
  ThumbnailRequest r = req(uri, 200);
  // The answer is false although the file is there: the question does not wait for the disk, it
  // sets off the listing and later questions get the real answer.
  EXPECT_FALSE(thumbnails::has_cached_file(r)) << "the first question starts the listing";
  // Each size class from the request's up is listed on its own; all of them answer.
  ASSERT_TRUE(wait_until([&] {
    return ThumbnailIndex::loaded(ThumbnailSizeClass::Large) && ThumbnailIndex::loaded(ThumbnailSizeClass::XLarge) &&
           ThumbnailIndex::loaded(ThumbnailSizeClass::XXLarge);
  }));
  EXPECT_TRUE(thumbnails::has_cached_file(r)) << "a large request finds the x-large file";
  EXPECT_FALSE(thumbnails::has_cached_file(req(uri, 200, std::nullopt))) << "no modification time";
  // 600 pixels need the xx-large class. The x-large file is smaller than that, so it must not
  // count as an answer.
  EXPECT_FALSE(thumbnails::has_cached_file(req(uri, 600))) << "an xx-large request never looks lower";

  // A thumbnail recorded while its folder is still listed stays known.
  ThumbnailIndex::reset();
  const std::string fresh = uri_of(dir + "/fresh.png");
  EXPECT_FALSE(has_indexed_thumbnail(cache_home(), fresh, ThumbnailSizeClass::Normal));
  // No file is written for this address, so the listing cannot find it. It stays known only if the
  // note made during the listing is merged with the listing's result.
  note_written_thumbnail(fresh, ThumbnailSizeClass::Normal);
  ASSERT_TRUE(wait_until([&] { return ThumbnailIndex::loaded(ThumbnailSizeClass::Normal); }));
  EXPECT_TRUE(has_indexed_thumbnail(cache_home(), fresh, ThumbnailSizeClass::Normal));
  // This class is fully listed by now, so a recorded key is visible to the next question at once.
  ThumbnailIndex::record(ThumbnailSizeClass::Normal, *thumbnail_uri_key("file:///later"));
  EXPECT_TRUE(has_indexed_thumbnail(cache_home(), "file:///later", ThumbnailSizeClass::Normal));
  ThumbnailIndex::reset();
  ThumbnailIndex::record(ThumbnailSizeClass::Normal, *thumbnail_uri_key("file:///unlisted"));
  EXPECT_FALSE(has_indexed_thumbnail(cache_home(), "file:///unlisted", ThumbnailSizeClass::Normal))
      << "a class never looked at records nothing";
}

// Returns the whole trace log as it is now, or an empty string if it cannot be opened. Callers
// keep the size from before a step and cut there, so that lines from earlier steps do not count.
// The variable is set in main before the tests run.
std::string read_trace() {
  std::ifstream in(g_getenv("TW_THUMBNAIL_TRACE"));
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(ThumbnailCarryOver, ARenamedItemKeepsItsThumbnailUnderTheNewName) {
  ThumbnailIndex::reset();
  // Marks each size class as listed and empty, so whatever the index knows about the new name at
  // the end was put there by the carry-over.
  for (ThumbnailSizeClass c : kThumbnailSizeClasses) ThumbnailIndex::install_scan(c, {});
  const std::string dir = make_dir();
  const std::string before = dir + "/before.png", after = dir + "/after.png";
  write_picture(before, 20, 20);
  const std::string old_uri = uri_of(before), new_uri = uri_of(after);
  // The thumbnail carries the old address and the picture's real modification time. Renaming a
  // file leaves that time unchanged, so the time still fits under the new name.
  write_picture(cached_thumbnail_path(cache_home(), old_uri, ThumbnailSizeClass::Normal), 20, 20, old_uri.c_str(),
                std::to_string(mtime_of(before)));
  KeptThumbnails::get().insert({old_uri, 96}, {mtime_of(before), {}}, texture(8, 8).get());
  KeptThumbnails::get().insert({old_uri, 200}, {mtime_of(before), {}}, texture(8, 8).get());
  // The rename comes first: carry_over is told about a move that has already happened on disk.
  ASSERT_EQ(rename(before.c_str(), after.c_str()), 0);
  // The optional tells \"not answered yet\" from an answer with an empty list.
  std::optional<std::vector<std::pair<std::string, std::string>>> carried;
  Thumbnails::carry_over({{before, after}}, cache_home(), [&](auto pairs) { carried = std::move(pairs); });
  ASSERT_TRUE(wait_until([&] { return carried.has_value(); }));
  ASSERT_EQ(carried->size(), 1u);
  EXPECT_EQ(KeptThumbnails::get().size(), 0u) << "the old address's kept results went, at every size";
  // Only the normal class had a file, yet the new name has to be found in the index for each
  // class.
  for (ThumbnailSizeClass c : kThumbnailSizeClasses)
    EXPECT_TRUE(ThumbnailIndex::contains(c, *thumbnail_uri_key(new_uri), cache_home())) << int(c);
  EXPECT_NE(read_trace().find(" moved " + new_uri), std::string::npos);
}

// The size comes from the header of a local regular file; anything else has none, and a FIFO
// named like a picture does not hold the caller.
TEST(PictureProbes, SizesFromTheHeadersOfLocalFilesOnly) {
  const std::string dir = make_dir();
  write_picture(dir + "/wide.png", 30, 20);
  const unsigned char empty_png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                     0,    0,   0,   0,   0,    0,    0,    0,    8, 2, 0, 0,  0,  0,   0,   0,   0, 0, 0};
  std::ofstream(dir + "/empty.png", std::ios::binary).write(reinterpret_cast<const char*>(empty_png), sizeof empty_png);
  // Nothing opens the other end of this pipe, so an ordinary blocking open for reading would wait
  // for a writer and the test would hang.
  ASSERT_EQ(mkfifo((dir + "/pipe.png").c_str(), 0600), 0);
  std::ofstream(dir + "/text.png") << "not a picture";
  using Size = std::optional<std::pair<std::int32_t, std::int32_t>>;
  const struct {
    std::string uri;
    Size size;
  } cases[] = {
      {uri_of(dir + "/wide.png"), Size{{30, 20}}}, {uri_of(dir + "/empty.png"), std::nullopt},
      {uri_of(dir + "/pipe.png"), std::nullopt},    {uri_of(dir + "/text.png"), std::nullopt},
      {uri_of(dir + "/missing.png"), std::nullopt}, {uri_of(dir), std::nullopt},
      {"http://example.invalid/x.png", std::nullopt},
  };
  // The value is compared straight after the call, so the probe answers its caller directly,
  // without a callback.
  for (const auto& c : cases) EXPECT_EQ(probe_picture_size(c.uri), c.size) << c.uri;
}

// A picture decoded in the background becomes the image's paintable while the image lives; once
// the image is gone, the texture is simply dropped.
TEST(PictureImages, ADecodedPictureFillsTheImageWhileItLives) {
  const std::string path = make_dir() + "/shown.png";
  write_picture(path, 24, 12);
  // A new widget starts with a floating reference. Sinking it makes the reference ours, and adopt
  // then takes it over without adding another.
  Ref<GtkImage> image = Ref<GtkImage>::adopt(GTK_IMAGE(g_object_ref_sink(gtk_image_new())));
  // The path is captured by value because the decoding runs in the background. The picture is 24
  // wide and fits within 64, so its width stays 24.
  fill_picture_image(image.get(), [path](GCancellable* c) { return decode_file_texture(path, 64, c); });
  ASSERT_TRUE(wait_until([&] { return gtk_image_get_paintable(image.get()) != nullptr; }));
  EXPECT_EQ(gdk_paintable_get_intrinsic_width(gtk_image_get_paintable(image.get())), 24);

  // Both flags are used by the test and by the background work, hence atomic. They are captured by
  // reference, so the wait at the end also keeps them alive long enough.
  std::atomic<bool> release{false}, dropped{false};
  // Held as a plain pointer so that the test can give up the last reference at a chosen moment.
  GtkImage* gone = GTK_IMAGE(g_object_ref_sink(gtk_image_new()));
  // The decoding is held back until release is set, which happens after the image has been given
  // up. The texture is therefore certain to arrive with no image left to show it.
  fill_picture_image(gone, [&](GCancellable*) {
    while (!release.load()) g_usleep(1000);
    Ref<GdkTexture> made = texture(4, 4);
    // The weak reference calls back when the texture is destroyed, so dropped shows that no one
    // kept a reference to it.
    g_object_weak_ref(G_OBJECT(made.get()), [](gpointer flag, GObject*) { static_cast<std::atomic<bool>*>(flag)->store(true); },
                      &dropped);
    return made;
  });
  g_object_unref(gone);
  release.store(true);
  EXPECT_TRUE(wait_until([&] { return dropped.load(); })) << "the texture goes with nothing to show it";
}

// --- Cached reads ---

struct Reads {
  // Collects the answers of several cached reads, one place per read in the order asked. An empty
  // reply means that the read has not been answered. The callbacks keep a pointer to this object,
  // so it must stay where it is until they have run.
  std::vector<std::optional<CachedReadReply::Kind>> replies;
  std::vector<int> widths;  // of each reply's texture, 0 without one
  std::vector<Ref<GCancellable>> cancels;
  void ask(const std::string& uri, std::int64_t mtime, std::int32_t size, bool shared_failures = true) {
    // The callback remembers the index and not an address, since later calls grow the vectors and
    // may move their elements.
    const std::size_t i = replies.size();
    replies.emplace_back();
    widths.push_back(0);
    cancels.push_back(adopt(g_cancellable_new()));
    CachedThumbnailRead read;
    read.uri = uri;
    read.modified = std::uint64_t(mtime);
    read.pixel_size = size;
    // The folder to look in follows from the size asked for: 96 pixels lead to the normal class
    // and 200 to the large one.
    read.size_class = size_class_for_pixels(size);
    read.honour_shared_failures = shared_failures;
    read_cached_thumbnail(cache_home(), std::move(read), cancels.back().get(),
                          [this, i](CachedReadReply reply) {
                            replies[i] = reply.kind;
                            if (reply.texture) widths[i] = gdk_texture_get_width(reply.texture.get());
                          });
  }
};

// Counts the places where needle starts, overlapping ones included, as the search goes on one
// character after each match: \"aa\" is found twice in \"aaa\".
int count_of(const std::string& text, const std::string& needle) {
  int n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

TEST(CachedReads, BatchesOfOneSizeAnsweredOnceEach) {
  const std::string dir = make_dir();
  const std::size_t before = read_trace().size();
  Reads reads;
  for (int i = 0; i < 30; ++i) {
    const std::string uri = uri_of(dir + "/p" + std::to_string(i) + ".png");
    // Each third picture gets no cache file, so 20 of the 30 reads find a thumbnail and 10 are
    // reported missing. The missing ones still take a place in a batch.
    if (i % 3 != 2) write_picture(cached_thumbnail_path(cache_home(), uri, ThumbnailSizeClass::Normal), 128, 96, uri.c_str(), "7");
    reads.ask(uri, 7, 96);
  }
  const std::string other = uri_of(dir + "/other.png");
  write_picture(cached_thumbnail_path(cache_home(), other, ThumbnailSizeClass::Large), 256, 256, other.c_str(), "7");
  reads.ask(other, 7, 200);
  const std::string gone = uri_of(dir + "/gone.png");
  reads.ask(gone, 7, 96);
  // Cancelled before the main loop has run again, so this read is still waiting and can be left
  // out of its batch.
  g_cancellable_cancel(reads.cancels.back().get());
  ASSERT_TRUE(wait_until([&] {
    // The last read is the cancelled one. It is skipped here, as waiting for its answer would use
    // up the whole time limit.
    for (std::size_t i = 0; i + 1 < reads.replies.size(); ++i)
      if (!reads.replies[i]) return false;
    return true;
  }));
  // Leaves time for a wrong answer to the cancelled read to arrive before its reply is checked to
  // be empty.
  spin();
  for (int i = 0; i < 30; ++i)
    EXPECT_EQ(reads.replies[std::size_t(i)], i % 3 != 2 ? CachedReadReply::Kind::Thumbnail : CachedReadReply::Kind::Missing) << i;
  EXPECT_EQ(reads.replies[30], CachedReadReply::Kind::Thumbnail);
  EXPECT_FALSE(reads.replies[31]) << "a dropped read is not answered";
  const std::string trace = read_trace().substr(before);
  // The 30 live reads of 96 pixels split into 12, 12 and 6; counting the cancelled one would give
  // 7. The line break in the search text keeps \"cache-batch 1\" from also matching \"cache-batch
  // 12\".
  EXPECT_EQ(count_of(trace, " cache-batch 12\n"), 2) << trace;
  EXPECT_EQ(count_of(trace, " cache-batch 6\n"), 1);
  EXPECT_EQ(count_of(trace, " cache-batch 1\n"), 1) << "the other size has its own batch";
  EXPECT_EQ(trace.find(gone), std::string::npos) << "the dropped read is never made";
}

// Two sizes asked in turn: each batch holds one size (decoded into that size's box), the first
// size's overflow is a batch of its own, and every read is answered once.
TEST(CachedReads, TwoSizesInTurnAreBatchedApart) {
  const std::string dir = make_dir();
  const std::size_t before = read_trace().size();
  Reads reads;
  for (int i = 0; i < 28; ++i) {
    // Even numbers ask for 96 pixels and odd ones for 200, so each size gets 14 reads: one batch
    // of 12 and one of 2.
    const bool large = i % 2 == 1;
    const std::string uri = uri_of(dir + "/t" + std::to_string(i) + ".png");
    write_picture(cached_thumbnail_path(cache_home(), uri, large ? ThumbnailSizeClass::Large : ThumbnailSizeClass::Normal),
                  large ? 256 : 128, large ? 256 : 128, uri.c_str(), "7");
    reads.ask(uri, 7, large ? 200 : 96);
  }
  ASSERT_TRUE(wait_until([&] { return std::ranges::all_of(reads.replies, [](const auto& r) { return r.has_value(); }); }));
  for (std::size_t i = 0; i < reads.replies.size(); ++i) {
    EXPECT_EQ(reads.replies[i], CachedReadReply::Kind::Thumbnail) << i;
    // The files are 128 and 256 wide, so a width of 96 or 200 shows that each one was scaled for
    // its own request and not for a neighbour's.
    EXPECT_EQ(reads.widths[i], i % 2 == 1 ? 200 : 96) << i;
  }
  const std::string trace = read_trace().substr(before);
  EXPECT_EQ(count_of(trace, " cache-batch 12\n"), 2) << trace;
  EXPECT_EQ(count_of(trace, " cache-batch 2\n"), 2) << trace;
}

TEST(CachedReads, FailureRecordsAndWhatIsNotUsed) {
  const std::string dir = make_dir();
  auto uri = [&](const char* name) { return uri_of(dir + "/" + name); };
  // This record is the program's own. The read below asks with shared failures switched off and
  // must still find it.
  ASSERT_TRUE(write_failure_record(cache_home(), {uri("own.jpg"), 3, std::nullopt}));
  const ThumbnailSubject shared{uri("shared.jpg"), 3, std::nullopt};
  // Builds by hand the record another program would leave: a minimal PNG whose text names the item
  // and its time, stored under the hash of the address.
  auto png = insert_png_text_chunks(minimal_failure_png(), write_thumbnail_png_text(shared, std::nullopt));
  ASSERT_TRUE(write_cache_file_atomically(
      failure_folder(cache_home(), "gnome-thumbnail-factory") + "/" + thumbnail_uri_hash(shared.uri) + ".png", *png));
  // The text says time 2 and the read asks for 3, so the thumbnail belongs to an earlier state of
  // the picture.
  write_picture(cached_thumbnail_path(cache_home(), uri("stale.png"), ThumbnailSizeClass::Normal), 64, 64,
                uri("stale.png").c_str(), "2");
  // 1025 x 1024 is 1,049,600 pixels, just over the limit, while its time 3 is right. Its size is
  // thus the reason it is passed over.
  write_picture(cached_thumbnail_path(cache_home(), uri("huge.png"), ThumbnailSizeClass::Normal), 1025, 1024,
                uri("huge.png").c_str(), "3");
  Reads reads;
  // Each read differs in what it meets: the own record, the shared record with and without
  // permission to use it, the stale file and the oversized one.
  reads.ask(uri("own.jpg"), 3, 96, false);
  reads.ask(uri("shared.jpg"), 3, 96, true);
  reads.ask(uri("shared.jpg"), 3, 96, false);
  reads.ask(uri("stale.png"), 3, 96);
  reads.ask(uri("huge.png"), 3, 96);
  ASSERT_TRUE(wait_until([&] { return std::ranges::all_of(reads.replies, [](auto& r) { return r.has_value(); }); }));
  using K = CachedReadReply::Kind;
  EXPECT_EQ(reads.replies, (std::vector<std::optional<K>>{K::FailedBefore, K::FailedBefore, K::Missing, K::Missing, K::Missing}))
      << "the desktop's records count when asked; a stale file and one of more than 1,048,576 pixels are not used";
}

// A cache file GIO points at is decoded within the cache's own limit, at the asked size.
TEST(CachedReads, GioCacheFilesDecodedWithinTheCacheLimit) {
  const std::string dir = make_dir();
  // 256 x 128 asked at 128 has a longer side of 128. 1024 x 1024 is exactly 1,048,576 pixels and
  // still allowed; one more column makes 1,049,600 and is refused, whatever size is asked for.
  struct Case {
    int width, height, asked;
    std::optional<int> got;  // the longer side, none when refused
  } cases[] = {{256, 128, 128, 128}, {1024, 1024, 256, 256}, {1025, 1024, 256, std::nullopt}, {2048, 2048, 256, std::nullopt}};
  for (const Case& c : cases) {
    const std::string path = dir + "/" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".png";
    // The address in the text belongs to no real item. The decoder gets just a path and a size, so
    // it has no item to compare the text with.
    write_picture(path, c.width, c.height, "file:///x.png", "1");
    Ref<GdkTexture> texture = decode_cached_thumbnail(path, c.asked);
    if (!c.got) {
      EXPECT_FALSE(texture) << path;
      continue;
    }
    ASSERT_TRUE(texture) << path;
    EXPECT_EQ(std::max(gdk_texture_get_width(texture.get()), gdk_texture_get_height(texture.get())), *c.got) << path;
  }
  EXPECT_FALSE(decode_cached_thumbnail(dir + "/missing.png", 128));
}

TEST(MountCheckWaiters, OneAnswerPerKeyAndClosedChannelsOtherwise) {
  using Got = std::vector<std::optional<bool>>;
  // Declared outside the inner block so that they outlive the guards: a guard that goes away
  // unanswered still calls its waiters, and those write into these vectors.
  Got first, second, dropped, late;
  const std::vector<std::string> key{"file:///a", "file:///b"}, other{"file:///c"};
  // An empty optional stands for a closed channel, as opposed to an answer of true or false.
  // Storing each call shows double answers as well as missing ones.
  auto record = [](Got& into) { return [&into](std::optional<bool> answer) { into.push_back(answer); }; };
  {
    MountCheckWaiters::Guard old = MountCheckWaiters::open(key);
    MountCheckWaiters::wait(key, record(first));
    // A second check of the same key: the earlier waiter is told none, only the later one answered.
    MountCheckWaiters::Guard check = MountCheckWaiters::open(key);
    MountCheckWaiters::wait(key, record(second));
    MountCheckWaiters::wait(key, record(second));
    EXPECT_TRUE(MountCheckWaiters::waiting(key));
    // Both waiters of the later check get the same answer, and the key is free afterwards, so
    // waiting returns false.
    MountCheckWaiters::finish(check, true);
    EXPECT_FALSE(MountCheckWaiters::waiting(key));
    MountCheckWaiters::finish(check, false);  // a finished guard does nothing
    // The old guard goes out of scope without its key: nothing happens to later checks.
    MountCheckWaiters::Guard unanswered = MountCheckWaiters::open(other);
    MountCheckWaiters::wait(other, record(dropped));
  }
  MountCheckWaiters::wait(other, record(late));
  // Exactly one entry: neither the finished later check nor the end of the old guard may tell this
  // waiter a second time.
  EXPECT_EQ(first, (Got{std::nullopt}));
  EXPECT_EQ(second, (Got{true, true}));
  EXPECT_EQ(dropped, (Got{std::nullopt})) << "a guard dropped without an answer closes its waiters";
  EXPECT_EQ(late, (Got{std::nullopt})) << "no check running: told at once";
}

TEST(PictureTypes, ImageTypesAndWhatTheSetHolds) {
  const std::unordered_set<std::string> set{"application/pdf", "image/x-odd"};
  // The prefix has to be \"image/\" with its slash, so \"image\" and \"imagex/png\" are refused
  // while any subtype passes. Other types count only if the set names them, as with PDF.
  struct Case {
    const char* type;
    bool with_set, without;
  } cases[] = {{"image/png", true, true},         {"image/anything", true, true}, {"application/pdf", true, false},
               {"application/x-zip", false, false}, {"image", false, false},        {"", false, false},
               {"imagex/png", false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(is_picture_content_type(c.type, set), c.with_set) << c.type;
    EXPECT_EQ(is_picture_content_type(c.type, {}), c.without) << c.type;
  }
}

TEST(CoverCrop, FillsTheBoxFromTheMiddleAndNeverEnlarges) {
  // The scale is the larger of the two box ratios, held at 1, and what sticks out is cut. 300 x
  // 600 becomes 100 x 200 and is cut to 100 x 100. 1000 x 10 would need to grow fivefold, so it
  // keeps its scale and is cut to 50 x 10.
  struct Case {
    int w, h, box_w, box_h;
    int out_w, out_h;
  } cases[] = {{400, 300, 200, 200, 200, 200}, {100, 50, 200, 200, 100, 50}, {300, 600, 100, 100, 100, 100},
               {1000, 10, 50, 50, 50, 10}};
  for (const Case& c : cases) {
    Ref<GdkPixbuf> p = adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, c.w, c.h));
    gdk_pixbuf_fill(p.get(), 0);
    // A marker column in the middle shows which part was kept.
    Ref<GdkPixbuf> out = cover_crop_pixbuf(p.get(), c.box_w, c.box_h);
    ASSERT_TRUE(out);
    EXPECT_EQ(gdk_pixbuf_get_width(out.get()), c.out_w) << c.w << "x" << c.h;
    EXPECT_EQ(gdk_pixbuf_get_height(out.get()), c.out_h) << c.w << "x" << c.h;
    // A plain cut could be a view into the source's memory. The result must have its own pixels
    // even where nothing was scaled, as with 100 x 50.
    EXPECT_NE(gdk_pixbuf_get_pixels(out.get()), gdk_pixbuf_get_pixels(p.get())) << "owns its pixels";
  }
  // 400 x 300 into 200 x 200: scaled to 267 x 200, cut from x = 33.
  Ref<GdkPixbuf> marked = adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 400, 300));
  gdk_pixbuf_fill(marked.get(), 0xffffffff);
  // A sub-pixbuf shares its pixels with its parent, so filling it paints the left 40 columns of
  // marked black.
  Ref<GdkPixbuf> left = adopt(gdk_pixbuf_new_subpixbuf(marked.get(), 0, 0, 40, 300));
  gdk_pixbuf_fill(left.get(), 0x000000ff);
  Ref<GdkPixbuf> out = cover_crop_pixbuf(marked.get(), 200, 200);
  const guchar* first = gdk_pixbuf_get_pixels(out.get());
  EXPECT_GT(first[0], 128) << "the dark left edge (0..40 of 400, 0..27 after scaling) was cut away";
}

// --- Generation and the production chain ---

class Production : public ::testing::Test {
 protected:
  void SetUp() override {
    // One set-up matches the variable and the other does not, so each test runs in just one of
    // them. without_service is set in the derived constructor, which runs before SetUp.
    if (bool(g_getenv("TW_TEST_NO_THUMBNAILER")) != without_service) GTEST_SKIP() << "runs in the other set-up";
    // Failures, kept textures and the index stay in memory between tests. Left in place, they
    // could answer a request before it reaches the step under test.
    Thumbnails::forget_failures();
    KeptThumbnails::get().clear();
    ThumbnailIndex::reset();
    dir = make_dir();
  }
  // Makes one request and waits up to 30 seconds for its answer. A null texture is a valid answer,
  // meaning no thumbnail, so a separate flag records that the callback ran.
  Ref<GdkTexture> ask(ThumbnailRequest r, GCancellable* cancel = nullptr) {
    bool answered = false;
    Ref<GdkTexture> out;
    Thumbnails::request(std::move(r), cancel, [&](Ref<GdkTexture> t) {
      answered = true;
      out = std::move(t);
    });
    EXPECT_TRUE(wait_until([&] { return answered; }, 30'000));
    return out;
  }
  ThumbnailRequest picture(const std::string& name, int w, int h, std::int32_t size) {
    const std::string path = dir + "/" + name;
    write_picture(path, w, h);
    // The time is read after the file has been written, so the request describes the file as it
    // now is on disk.
    ThumbnailRequest r = req(uri_of(path), size, mtime_of(path));
    r.content_type = "image/png";
    return r;
  }
  std::string dir;
  bool without_service = false;
};

// The same with no thumbnailer service on the bus: the program makes thumbnails itself.
class WithoutService : public Production {
 protected:
  WithoutService() { without_service = true; }
};

TEST_F(WithoutService, APictureIsMadeInTheProgram) {
  ThumbnailRequest r = picture("photo.png", 4000, 3000, 96);
  // Calls the producer directly, past slots, kept results and cache lookups, so the whole outcome
  // can be examined.
  GenerationResult direct = generate_thumbnail(cache_home(), r, ThumbnailSizeClass::Normal, nullptr);
  ASSERT_TRUE(std::holds_alternative<GeneratedThumbnail>(direct));
  const GeneratedThumbnail& g = std::get<GeneratedThumbnail>(direct);
  EXPECT_EQ(g.path, cached_thumbnail_path(cache_home(), r.uri, ThumbnailSizeClass::Normal));
  // One run gives two sizes: the texture fits the request, 96 x 72, and the stored file fits its
  // class, 128 x 96, since 128 / 4000 x 3000 is 96.
  EXPECT_EQ(gdk_texture_get_width(g.texture.get()), 96);
  EXPECT_EQ(gdk_texture_get_height(g.texture.get()), 72);
  Ref<GdkPixbuf> stored = adopt(gdk_pixbuf_new_from_file(g.path.c_str(), nullptr));
  ASSERT_TRUE(stored);
  EXPECT_EQ(gdk_pixbuf_get_width(stored.get()), 128);
  EXPECT_EQ(gdk_pixbuf_get_height(stored.get()), 96);
  auto text = read_thumbnail_png_text(*read_small_regular_file(g.path));
  EXPECT_EQ(text->uri, r.uri);
  EXPECT_EQ(text->mtime, std::to_string(*r.modified));
  EXPECT_EQ(text->mimetype, "image/png");
  // The outside checker is optional; where it is not installed, this step is left out.
  if (g_find_program_in_path("pngcheck")) {
    EXPECT_EQ(system(("pngcheck -q '" + g.path + "' >/dev/null").c_str()), 0);
  }
  Ref<GCancellable> cancel = adopt(g_cancellable_new());
  g_cancellable_cancel(cancel.get());
  // With a request cancelled beforehand the task form returns nothing, whereas the direct form
  // names the reason. A caller can so tell a dropped request from a failed one.
  EXPECT_FALSE(generate_thumbnail_task(cache_home(), r, ThumbnailSizeClass::Normal, cancel.get())) << "no result at all";
  EXPECT_EQ(std::get<ThumbnailFailure>(generate_thumbnail(cache_home(), r, ThumbnailSizeClass::Normal, cancel.get())),
            ThumbnailFailure::Cancelled);

  // 150 pixels is above the normal class, so this one is stored as large, the class the index is
  // asked about below.
  ThumbnailRequest through = picture("through.png", 300, 200, 150);
  const std::size_t before = read_trace().size();
  Ref<GdkTexture> t = ask(through);
  ASSERT_TRUE(t);
  EXPECT_EQ(gdk_texture_get_width(t.get()), 150);
  const std::string trace = read_trace().substr(before);
  EXPECT_NE(trace.find(" generate " + through.uri), std::string::npos) << trace;
  EXPECT_EQ(trace.find(" service "), std::string::npos) << "no service to ask";
  // An index that has not finished listing the class cannot answer yet, so that case is accepted
  // too. What must not happen is a listed class that lacks the new file.
  EXPECT_TRUE(has_indexed_thumbnail(cache_home(), through.uri, ThumbnailSizeClass::Large) ||
              !ThumbnailIndex::loaded(ThumbnailSizeClass::Large))
      << "the index learns what was written";
}

TEST_F(WithoutService, ADamagedPictureLeavesAFailureRecord) {
  // A damaged picture gets a failure record, which a later run honours.
  const std::string path = dir + "/broken.png";
  write_picture(path, 64, 64);
  {
    std::string bytes;
    std::ifstream(path, std::ios::binary) >> std::noskipws >> bytes;
    std::ifstream in(path, std::ios::binary);
    bytes.assign((std::istreambuf_iterator<char>(in)), {});
    // Cutting the file to half its length leaves a picture that cannot be decoded completely.
    bytes.resize(bytes.size() / 2);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  // Built after the file was cut, so the request carries the damaged file's time. The failure
  // record is tied to that time.
  ThumbnailRequest broken = req(uri_of(path), 96, mtime_of(path));
  broken.content_type = "image/png";
  EXPECT_FALSE(ask(broken));
  const ThumbnailSubject subject{broken.uri, std::uint64_t(*broken.modified), std::nullopt};
  // The answer can arrive before the record is on disk, hence a wait instead of a direct check.
  ASSERT_TRUE(wait_until([&] { return has_failure_record(cache_home(), subject, {"tidewell"}); }));
  // Clears the failures remembered in memory, as a new start of the program would. The next
  // request can then learn of the failure only from the record on disk.
  Thumbnails::forget_failures();
  const std::size_t before = read_trace().size();
  EXPECT_FALSE(ask(broken));
  std::string trace = read_trace().substr(before);
  EXPECT_NE(trace.find(" fail-hit " + broken.uri), std::string::npos) << trace;
  EXPECT_EQ(trace.find(" generate "), std::string::npos) << "not decoded again";

}


TEST_F(Production, APictureIsMadeStoredAndThenReadFromTheCache) {
  ThumbnailRequest r = picture("photo.png", 400, 300, 96);
  Ref<GdkTexture> made = ask(r);
  ASSERT_TRUE(made);
  EXPECT_EQ(gdk_texture_get_width(made.get()), 96);
  EXPECT_EQ(gdk_texture_get_height(made.get()), 72);
  const std::string stored = cached_thumbnail_path(cache_home(), r.uri, ThumbnailSizeClass::Normal);
  auto bytes = read_small_regular_file(stored);
  ASSERT_TRUE(bytes) << "written into the shared cache";
  // A file in the right place is not enough: its text must name this address and this time, or
  // later reads would pass over it.
  auto found = find_valid_cached_thumbnail(cache_home(), {r.uri, std::uint64_t(*r.modified), std::nullopt},
                                           ThumbnailSizeClass::Normal);
  ASSERT_TRUE(found) << "with text that makes it valid for the item";
  Ref<GdkPixbuf> back = adopt(gdk_pixbuf_new_from_file(stored.c_str(), nullptr));
  ASSERT_TRUE(back);
  EXPECT_EQ(gdk_pixbuf_get_width(back.get()), 128) << "stored at its class's size";
  EXPECT_EQ(gdk_pixbuf_get_height(back.get()), 96);
  struct stat st {};
  ASSERT_EQ(stat(stored.c_str(), &st), 0);
  // Only the owner may read or write the file, since a thumbnail shows what is in a possibly
  // private picture.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  if (g_find_program_in_path("pngcheck")) {
    EXPECT_EQ(system(("pngcheck -q '" + stored + "' >/dev/null").c_str()), 0);
  }
  EXPECT_TRUE(ask(r)) << "kept";
  // The request above was answered from memory. Emptying that store makes the next one go on to
  // the file in the cache.
  KeptThumbnails::get().clear();
  const std::size_t before = read_trace().size();
  EXPECT_TRUE(ask(r)) << "from the cache";
  const std::string trace = read_trace().substr(before);
  EXPECT_NE(trace.find(" cache-read " + r.uri), std::string::npos) << trace;
  EXPECT_EQ(trace.find(" generate "), std::string::npos) << "not made again";

  // At 40 x 30 the picture is already smaller than the 96 asked for, so it comes back at its own
  // width.
  ThumbnailRequest small = picture("small.png", 40, 30, 96);
  Ref<GdkTexture> s = ask(small);
  ASSERT_TRUE(s);
  EXPECT_EQ(gdk_texture_get_width(s.get()), 40) << "never enlarged";
}

TEST_F(Production, ThumbnailsOfThumbnailsTypesWithoutAProducerAndSmallOfficeIcons) {
  const std::string made = dir + "/made.png";
  write_picture(made, 8, 8);
  // Inside the cache: never a thumbnail of a thumbnail.
  ThumbnailRequest inside = req(uri_of(cached_thumbnail_path(cache_home(), uri_of(made), ThumbnailSizeClass::Normal)), 96, 1);
  inside.content_type = "image/png";
  // Puts a readable picture at the address inside the cache, so the refusal is due to where it
  // lies and not to a missing file.
  write_picture(g_filename_from_uri(inside.uri.c_str(), nullptr, nullptr), 8, 8);
  EXPECT_FALSE(ask(inside));

  // Not a picture the program reads, and no desktop thumbnailer: nothing, tried again next time.
  const std::string text = dir + "/notes.txt";
  std::ofstream(text) << "words";
  ThumbnailRequest notes = req(uri_of(text), 96, mtime_of(text));
  notes.content_type = "text/plain";
  EXPECT_FALSE(ask(notes));

  // An office document at 39 pixels or less is refused at once.
  ThumbnailRequest sheet = req("file:///nowhere/My%20Budget.ods", 32, 1);
  sheet.content_type = "application/vnd.oasis.opendocument.spreadsheet";
  EXPECT_TRUE(is_office_item(sheet));
  EXPECT_FALSE(ask(sheet));
  // The name is judged decoded; a malformed escape stays as it is and the others still decode.
  const struct {
    const char* uri;
    bool office;
  } names[] = {
      {"file:///nowhere/report%ZZ.d%6Fcx", true},
      {"file:///nowhere/100%.docx", true},
      {"file:///nowhere/My%20Budget%2.ods", true},
      {"file:///nowhere/notes%ZZ.txt", false},
      {"file:///nowhere/a%2Edocx%ZZ", false},
  };
  for (const auto& n : names) {
    ThumbnailRequest r = req(n.uri, 32, 1);
    // A type that says nothing about the content leaves the decision to the name.
    r.content_type = "application/octet-stream";
    EXPECT_EQ(is_office_item(r), n.office) << n.uri;
    bool answered = false;
    Thumbnails::request(r, nullptr, [&](Ref<GdkTexture>) { answered = true; });
    // Checked before the main loop gets a turn, so a true value means that the callback ran inside
    // the request call. The other names are answered later.
    EXPECT_EQ(answered, n.office) << n.uri << ": an office document is refused before the request returns";
    ASSERT_TRUE(wait_until([&] { return answered; }));
  }
}

TEST_F(Production, IdenticalRequestsShareOneProductionAndADroppedLeaderHandsOver) {
  ThumbnailRequest r = picture("shared.png", 300, 300, 96);
  Ref<GCancellable> first = adopt(g_cancellable_new());
  int answers = 0;
  bool first_answered = false;
  Ref<GdkTexture> a, b;
  // The first request leads the shared production and the next two join it, as address and size
  // are the same.
  Thumbnails::request(r, first.get(), [&](Ref<GdkTexture>) { first_answered = true; });
  Thumbnails::request(r, nullptr, [&](Ref<GdkTexture> t) {
    ++answers;
    a = std::move(t);
  });
  Thumbnails::request(r, nullptr, [&](Ref<GdkTexture> t) {
    ++answers;
    b = std::move(t);
  });
  // The leader goes away before the loop has run, so one of the others must take over; otherwise
  // both would wait for ever.
  g_cancellable_cancel(first.get());
  ASSERT_TRUE(wait_until([&] { return answers == 2; }, 30'000));
  spin();
  EXPECT_FALSE(first_answered) << "a dropped request answers nothing";
  ASSERT_TRUE(a);
  // The same pointer, not just an equal picture: one production served both requests.
  EXPECT_EQ(a.get(), b.get()) << "one texture for both";
  ThumbnailRequest other = r;
  other.pixel_size = 200;
  Ref<GdkTexture> large = ask(other);
  ASSERT_TRUE(large);
  EXPECT_EQ(gdk_texture_get_width(large.get()), 200) << "another size is produced on its own";
}

TEST_F(Production, RemoteItemsAndItemsWithoutAModificationTime) {
  ThumbnailRequest remote = picture("far.png", 64, 64, 96);
  // The file is local, but this flag makes the request treat it as remote. Together with
  // local_only it is refused before anything is produced.
  remote.assume_remote = true;
  remote.local_only = true;
  EXPECT_FALSE(ask(remote)) << "a remote item for a caller that stays local";
  ThumbnailRequest sftp = req("sftp://host/x.png", 96, 1);
  sftp.content_type = "image/png";
  sftp.local_only = true;
  EXPECT_FALSE(ask(sftp));
  // The request leaves behind what it learned about the address, and a later caller can look that
  // up without asking again.
  EXPECT_EQ(Thumbnails::remembered_remote("sftp://host/x.png"), true);
  ThumbnailRequest here = picture("near.png", 64, 64, 96);
  EXPECT_TRUE(ask(here));
  EXPECT_EQ(Thumbnails::remembered_remote(here.uri), false);

  // Without a modification time only a thumbnail GIO knows of is used, never one made here.
  ThumbnailRequest timeless = picture("timeless.png", 64, 64, 96);
  timeless.modified.reset();
  EXPECT_FALSE(ask(timeless));
  // A null answer alone could also mean that a thumbnail was made and then not returned, so the
  // cache is checked for a file as well.
  EXPECT_FALSE(read_small_regular_file(cached_thumbnail_path(cache_home(), timeless.uri, ThumbnailSizeClass::Normal)));
}

// A thumbnail GIO knows of, for an item without a modification time, is decoded when its turn
// comes; a request dropped while it waited for that turn leaves the file unread.
TEST_F(Production, AGioThumbnailIsNotReadForARequestDroppedBeforeItsTurn) {
  ThumbnailRequest r = picture("known.png", 64, 64, 96);
  const std::string thumb = cached_thumbnail_path(cache_home(), r.uri, ThumbnailSizeClass::Normal);
  // The file gets the picture's real time so that GIO accepts it. The time is removed from the
  // request only afterwards, as it is still needed here.
  write_picture(thumb, 96, 96, r.uri.c_str(), std::to_string(*r.modified));
  r.modified.reset();
  Ref<GdkTexture> known = ask(r);
  ASSERT_TRUE(known) << "GIO's thumbnail is used";
  EXPECT_EQ(gdk_texture_get_width(known.get()), 96);
  KeptThumbnails::get().clear();

  // Every slot for stored thumbnails is busy: the request waits for one.
  std::shared_ptr<ThumbnailSlots> stored = ThumbnailSlots::stored();
  std::vector<SlotGuard> held;
  // The pool is idle, so each slot is granted inside the call, which the count right below
  // confirms without running the loop.
  for (unsigned i = 0; i < stored->capacity(); ++i)
    stored->acquire(nullptr, nullptr, [&](SlotGuard g) { held.push_back(std::move(g)); });
  ASSERT_EQ(held.size(), stored->capacity());
  Ref<GCancellable> cancel = adopt(g_cancellable_new());
  bool answered = false;
  Thumbnails::request(r, cancel.get(), [&](Ref<GdkTexture>) { answered = true; });
  // Once the request shows up in the queue, it has got past the earlier steps and waits for
  // nothing but a slot.
  ASSERT_TRUE(wait_until([&] { return stored->urgent_waiting() == 1; }));
  const std::size_t before = read_trace().size();
  // A slot comes free and, before the waiting read runs, its request is dropped.
  held.clear();
  // No turn of the loop lies between the release and this cancel, so the slot may already be on
  // its way to the request while its read has not begun.
  g_cancellable_cancel(cancel.get());
  // The slot must come back even though the request that was to get it is gone; otherwise the pool
  // would shrink with each dropped request.
  ASSERT_TRUE(wait_until([&] { return stored->available() == stored->capacity() && stored->urgent_waiting() == 0; }));
  spin();
  // For a thumbnail found through GIO the trace names the path of the file, not the address of the
  // item.
  EXPECT_EQ(read_trace().substr(before).find(" cache-read " + thumb), std::string::npos) << read_trace().substr(before);
  EXPECT_FALSE(answered) << "a dropped request answers nothing";
}

}  // namespace
}  // namespace tw

int main(int argc, char** argv) {
  // A new folder for each run, so the trace starts empty and runs at the same time do not write
  // into each other's log.
  tw::GLibPtr<char> dir{g_dir_make_tmp("thumbs-trace-XXXXXX", nullptr)};
  const std::string trace = std::string(dir.get()) + "/trace.log";
  // The environment is set before GTK starts and before there are worker threads, as changing it
  // while another thread reads it is not safe.
  g_setenv("TW_THUMBNAIL_TRACE", trace.c_str(), TRUE);
  // No session bus at all: the thumbnailer service cannot be reached.
  if (g_getenv("TW_TEST_NO_THUMBNAILER") != nullptr) g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", TRUE);
  // Pictures are decoded in helper processes of the built program, as the program itself does.
  if (const char* program = g_getenv("TW_PROGRAM")) tw::use_helper_program(program);
  // Comes after the bus address has been set, so that whatever connects to the session bus from
  // here on uses it. Without a display GTK ends the program at this point.
  gtk_init();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
