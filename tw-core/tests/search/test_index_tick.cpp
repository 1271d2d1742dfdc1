/*
 * Runs the tick routine, seed_index_roots_from_pins, against two fake indexes and the index kept
 * in a file, and checks what it logs, which options its passes get and when it ends. A run goes
 * through the opener, the migrations and then a pass for each wait that ends or message that
 * comes, until the channel closes, the opening fails or something throws. The fakes are built
 * inside the opener and owned by the routine, so the tests see them only through raw pointers and
 * the sinks. The last tests use real files under the user cache folder and clear it before use.
 */
#include "tw-core/search/index_tick.hpp"

#include <gtest/gtest.h>

#include <glib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tw {
namespace {

// Passes answer from a script; once it runs out, the sender is dropped so the routine ends.
struct ScriptedIndex final : TickIndex {
  // One answer for each pass, in order; next is the place of the coming one and stops at
  // script.size(). A script of three answers therefore gives four passes: three from the script
  // and one that finds it used up and calls on_exhausted.
  std::vector<std::expected<void, std::string>> script;
  std::size_t next = 0;
  std::vector<IndexOptions> seen;
  std::vector<std::string> migrations;
  std::function<void()> on_exhausted;

  // No migration ever counts as done, so the routine has to try both at the start of each run.
  bool migration_done(std::string_view) override { return false; }
  std::expected<void, std::string> run_migration(std::string_view name,
                                                 std::span<const SeedPlace>) override {
    // The name is kept before the failure is returned, so an attempt leaves a trace even though it
    // changes nothing.
    migrations.emplace_back(name);
    return std::unexpected(std::string("disk full"));
  }
  std::expected<void, std::string> upkeep_frequent_folders() override { return {}; }
  std::expected<void, std::string> pass(const IndexOptions& options) override {
    seen.push_back(options);
    if (next >= script.size()) {
      if (on_exhausted) on_exhausted();
      return {};
    }
    return script[next++];
  }
  std::size_t root_count() const override { return 0; }
};

struct TickRun {
  std::vector<std::string> warnings;
  std::vector<IndexOptions> seen;
};

// Runs the whole routine on the calling thread and returns once it has ended. That works only
// because the index itself drops the last sender from inside a pass; with a sender left alive the
// loop would go on ticking every millisecond.
TickRun run_script(std::vector<std::expected<void, std::string>> script) {
  auto [sender, receiver] = tick_channel();
  auto shared = std::make_shared<IndexShared>();
  ScriptedIndex* raw = nullptr;
  // The opener and the index both need to reach the sender, and a std::function must be copyable
  // while the sender is moved, so it sits in a shared optional. Resetting the optional destroys
  // the sender and so closes the channel, even though holder itself is still in scope here.
  auto holder = std::make_shared<std::optional<TickSender>>(std::move(sender));
  shared->opener = [&]() -> std::expected<std::unique_ptr<TickIndex>, std::string> {
    auto index = std::make_unique<ScriptedIndex>();
    index->script = script;
    index->on_exhausted = [holder] { holder->reset(); };
    // The unique_ptr leaves with the return, so raw is good only while the routine keeps the
    // index. It stays null if the opener is never called, which is why the status sink tests it.
    raw = index.get();
    return index;
  };
  TickRun run;
  std::vector<IndexOptions>* seen_out = &run.seen;
  IndexTickSinks sinks;
  sinks.warn = [&](const std::string& text) { run.warnings.push_back(text); };
  sinks.wait = std::chrono::milliseconds(1);
  // Copies the options out during the run, while the index is still there to be read; after the
  // routine returns raw must not be followed.
  sinks.status = [&](const TickStatus&) {
    if (raw) *seen_out = raw->seen;
  };
  seed_index_roots_from_pins(std::move(receiver), {}, shared, sinks);
  return run;
}

TEST(IndexTick, RepeatedPassFailureIsLoggedOnceUntilAPassSucceeds) {
  using R = std::expected<void, std::string>;
  const std::string pins = "Could not index the pinned folders: disk full";
  // A warning is written when its text differs from the last one logged, and a success forgets
  // that text. So locked three times gives one line, locked, success, locked gives two, and a, b,
  // a gives three, because the second a follows b and not another a.
  struct Case {
    std::vector<R> script;
    std::vector<std::string> pass_warnings;
  } cases[] = {
      {{std::unexpected("locked"), std::unexpected("locked"), std::unexpected("locked")},
       {"The search index could not update: locked"}},
      {{std::unexpected("locked"), R{}, std::unexpected("locked")},
       {"The search index could not update: locked", "The search index could not update: locked"}},
      {{std::unexpected("a"), std::unexpected("b"), std::unexpected("a")},
       {"The search index could not update: a", "The search index could not update: b",
        "The search index could not update: a"}},
      {{R{}, R{}}, {}},
  };
  for (const auto& c : cases) {
    TickRun run = run_script(c.script);
    // Both one-time migrations ran and failed, each logged.
    std::vector<std::string> expected = {pins, pins};
    // The migration warnings come first because both migrations run before the first pass. They
    // carry the same text twice, so the once-only rule for passes does not apply to them.
    expected.insert(expected.end(), c.pass_warnings.begin(), c.pass_warnings.end());
    EXPECT_EQ(run.warnings, expected);
  }
}

TEST(IndexTick, FailedOpeningIsLoggedHandedToTheWaiterAndEndsTheRoutine) {
  auto [sender, receiver] = tick_channel();
  auto shared = std::make_shared<IndexShared>();
  shared->opener = []() -> std::expected<std::unique_ptr<TickIndex>, std::string> {
    return std::unexpected(std::string("database is locked"));
  };
  std::vector<std::string> warnings;
  IndexTickSinks sinks;
  sinks.warn = [&](const std::string& text) { warnings.push_back(text); };
  // The sender stays alive: only the failed opening may end the routine.
  seed_index_roots_from_pins(std::move(receiver), {}, shared, sinks);
  EXPECT_EQ(warnings, std::vector<std::string>{"The search cache could not start: database is locked"});
  // The routine has already returned, so a wait of zero must find the result at once. The waiter
  // gets the bare reason, without the prefix that the logged warning has.
  EXPECT_EQ(shared->wait_for_opening(std::chrono::milliseconds(0)), "database is locked");
}

TEST(IndexTick, MessagesReplaceTheOptionsAndClosingTheChannelEndsTheThread) {
  auto [sender, receiver] = tick_channel();
  auto shared = std::make_shared<IndexShared>();
  ScriptedIndex* raw = nullptr;
  shared->opener = [&]() -> std::expected<std::unique_ptr<TickIndex>, std::string> {
    auto index = std::make_unique<ScriptedIndex>();
    raw = index.get();
    return index;
  };
  std::mutex mutex;
  std::vector<IndexOptions> seen;
  IndexTickSinks sinks;
  sinks.warn = [](const std::string&) {};
  sinks.wait = std::chrono::hours(1);  // only messages or the closing may wake it
  sinks.status = [&](const TickStatus&) {
    // The status sink runs on the tick thread while the test reads seen on its own, so both take
    // the mutex. The whole list is copied each time, which leaves the last status with every pass
    // up to then.
    std::lock_guard lock(mutex);
    seen = raw->seen;
  };
  std::thread thread([&, r = std::move(receiver)]() mutable {
    seed_index_roots_from_pins(std::move(r), {}, shared, sinks);
  });
  // An empty string means that the opening succeeded; a failed one would give its reason. The
  // thirty seconds are only an upper bound.
  ASSERT_EQ(shared->wait_for_opening(std::chrono::seconds(30)), std::string());
  // The message may arrive before the first pass has run, yet that pass must still use the default
  // options, and the close right behind must not swallow the message. Both orders end in two
  // passes: one not paused, then one paused.
  sender.send(IndexOptions{.paused = true});
  sender.close();
  thread.join();  // hangs here if the closed channel did not end the loop
  std::lock_guard lock(mutex);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[0].paused);
  EXPECT_TRUE(seen[1].paused);
}

TEST(IndexTick, FileIndexRunsEachMigrationOnceAndKeepsTheSeedsAsRoots) {
  auto folder = std::filesystem::path(g_get_user_cache_dir()) / "index-test";
  auto file = folder / "search-index.json";
  std::filesystem::remove_all(folder);
  std::vector<SeedPlace> seeds = {{"Desktop", "/home/u/Desktop"}, {"Downloads", "/home/u/Downloads"}};
  // Round 0 seeds Desktop and Downloads and marks both migrations as done. Round 1 opens the same
  // file with Music added, finds the marks and adds nothing, so two roots remain and not three.
  for (int round = 0; round < 2; ++round) {
    auto [sender, receiver] = tick_channel();
    // Closed before the routine starts, so it does its opening and migrations and then ends by
    // itself on this thread.
    sender.close();
    auto shared = std::make_shared<IndexShared>();
    shared->opener = [&] { return open_file_index(file); };
    std::vector<std::string> warnings;
    IndexTickSinks sinks;
    sinks.warn = [&](const std::string& text) { warnings.push_back(text); };
    seed_index_roots_from_pins(std::move(receiver), seeds, shared, sinks);
    EXPECT_TRUE(warnings.empty());
    // The second round adds a seed; done migrations must not pick it up.
    seeds.push_back({"Music", "/home/u/Music"});
  }
  // Opened anew, so the count and the marks below come from what was saved on disk and not from
  // the memory of an earlier index.
  auto index = open_file_index(file);
  ASSERT_TRUE(index);
  EXPECT_EQ((*index)->root_count(), 2u);
  EXPECT_TRUE((*index)->migration_done("index-existing-pins"));
  EXPECT_TRUE((*index)->migration_done("index-standard-quick-access"));

  // A damaged file starts afresh instead of failing the opening.
  { std::ofstream(file) << "{ not json"; }
  // The inner block above has closed the stream, so the text is on disk by now. Starting afresh
  // means that the migration marks are gone as well, and the pins can be seeded again.
  auto damaged = open_file_index(file);
  ASSERT_TRUE(damaged);
  EXPECT_FALSE((*damaged)->migration_done("index-existing-pins"));
}

// Reads the file as raw bytes, so that the escaped addresses are compared as they were stored and
// not as a JSON parser would give them back.
std::string file_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(IndexTick, FileIndexKeepsEveryPathByteAsAnEscapedFileAddress) {
  auto folder = std::filesystem::path(g_get_user_cache_dir()) / "index-bytes";
  auto file = folder / "search-index.json";
  // Bytes are escaped one by one, whatever their encoding. The lone Latin-1 byte e9 becomes %E9,
  // the UTF-8 pair c3 a9 becomes %C3%A9, a space %20 and the percent sign itself %25. Hash and
  // question mark are escaped too, as they would otherwise start a fragment or a query; slashes
  // stay.
  struct Case {
    std::string path;
    std::string stored;
  } cases[] = {
      {"/home/u/Dok\xe9", "file:///home/u/Dok%E9"},  // a user folder in Latin-1
      {"/home/u/Caf\xc3\xa9 50%", "file:///home/u/Caf%C3%A9%2050%25"},
      {"/home/u/a#b?c", "file:///home/u/a%23b%3Fc"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(folder);
    auto opened = open_file_index(file);
    ASSERT_TRUE(opened);
    std::vector<SeedPlace> seeds = {{"Documents", c.path}};
    ASSERT_TRUE((*opened)->run_migration("index-existing-pins", seeds)) << c.stored;
    // The quotes are part of the search, so the address must be a whole JSON string and not just
    // the start of a longer one.
    EXPECT_NE(file_text(file).find("\"" + c.stored + "\""), std::string::npos) << file_text(file);
    auto again = open_file_index(file);
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)->root_count(), 1u);
    // Adding the same folder again finds the one kept root.
    ASSERT_TRUE((*again)->run_migration("index-standard-quick-access", seeds));
    EXPECT_EQ((*again)->root_count(), 1u);
  }
  // A root kept as a plain path by an older file is the same root as its address.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  { std::ofstream(file) << R"({"roots": ["/home/u/Music"], "migrations": []})"; }
  ::chmod(file.c_str(), 0600);
  // The old file holds a plain path and no marks. The migration therefore runs and offers the same
  // folder as a file address, and a count of one shows that both forms were matched.
  auto old = open_file_index(file);
  ASSERT_TRUE(old);
  std::vector<SeedPlace> music = {{"Music", "/home/u/Music"}};
  ASSERT_TRUE((*old)->run_migration("index-existing-pins", music));
  EXPECT_EQ((*old)->root_count(), 1u);
}

TEST(IndexTick, IndexFileThatIsNotAPrivateRegularFileFailsTheOpeningWithoutReadingIt) {
  auto folder = std::filesystem::path(g_get_user_cache_dir()) / "index-refused";
  auto file = folder / "search-index.json";
  auto elsewhere = folder / "elsewhere.json";
  struct Case {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"link", [&] {
         { std::ofstream(elsewhere) << R"({"roots": ["file:///x"], "migrations": []})"; }
         // The target is well-formed index text, so a reader that followed the link would find
         // nothing in it to object to.
         std::filesystem::create_symlink(elsewhere, file);
       }},
      // Opening a pipe that nobody writes must not wait for a writer.
      {"pipe", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
      // Sparse, so that reading it whole would take a gigabyte of memory.
      {"huge", [&] {
         { std::ofstream(file) << "{}"; }
         ::chmod(file.c_str(), 0600);
         // Grows the two bytes to 1 << 30, which is 1073741824 bytes, without writing them. The
         // mode was narrowed to 0600 first, so that the size is what sets this file apart.
         std::filesystem::resize_file(file, 1ull << 30);
       }},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    c.make();
    auto opened = open_file_index(file);
    EXPECT_FALSE(opened) << c.name;
    // The error has to name the file, so that a user can tell which one to look at.
    if (!opened) { EXPECT_NE(opened.error().find("search-index.json"), std::string::npos) << opened.error(); }
  }
  std::filesystem::remove_all(folder);
}

// An index whose every pass fails by throwing, as a library below it might.
struct ThrowingIndex final : TickIndex {
  // Chooses where the throw happens: true throws in the first migration, false lets both
  // migrations succeed so that the first pass throws.
  bool throw_on_migration = false;
  bool migration_done(std::string_view) override { return false; }
  std::expected<void, std::string> run_migration(std::string_view, std::span<const SeedPlace>) override {
    if (throw_on_migration) throw std::runtime_error("invalid UTF-8 byte");
    return {};
  }
  std::expected<void, std::string> upkeep_frequent_folders() override { return {}; }
  std::expected<void, std::string> pass(const IndexOptions&) override {
    throw std::runtime_error("invalid UTF-8 byte");
  }
  std::size_t root_count() const override { return 0; }
};

TEST(IndexTick, AnExceptionOnTheTickThreadEndsTheRoutineWithAWarning) {
  for (bool in_migration : {true, false}) {
    auto [sender, receiver] = tick_channel();
    auto shared = std::make_shared<IndexShared>();
    shared->opener = [&]() -> std::expected<std::unique_ptr<TickIndex>, std::string> {
      auto index = std::make_unique<ThrowingIndex>();
      index->throw_on_migration = in_migration;
      return index;
    };
    std::vector<std::string> warnings;
    IndexTickSinks sinks;
    sinks.warn = [&](const std::string& text) { warnings.push_back(text); };
    sinks.wait = std::chrono::hours(1);
    // Runs on a thread of its own, where an escaped exception ends the process.
    std::thread thread([&, r = std::move(receiver)]() mutable {
      seed_index_roots_from_pins(std::move(r), {}, shared, sinks);
    });
    // The sender is still alive and the wait is an hour, so this join returns only because the
    // exception ended the routine.
    thread.join();
    EXPECT_EQ(warnings, std::vector<std::string>{"The search index stopped: invalid UTF-8 byte"});
    // The opening had succeeded before anything threw, so the waiter sees no error; the failure is
    // told through the warning alone.
    EXPECT_EQ(shared->wait_for_opening(std::chrono::milliseconds(0)), std::string());
  }
}

}  // namespace
}  // namespace tw
