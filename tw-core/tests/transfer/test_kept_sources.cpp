// The removal step of a move made by copying: what changed, appeared or failed stays, and the
// sentence counts each kind.
#include <gtest/gtest.h>

#include <utime.h>

#include "transfer_fixture.hpp"
#include "tw-core/transfer/kept_sources.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Checks which sources the step after a copied move deletes and how it counts the rest. A test
// writes files, records their states, alters the tree, then passes the records, the failed uris
// and a remover callback to remove_moved_sources. It compares the returned counts with what is
// left on disk. Recording has to come before the alteration, or the records would already match
// the altered files. The report test touches no disk and checks only the sentence built from the
// counts.
class KeptSources : public testing::ScratchTest {
 protected:
  // The items as the copy saw them.
  std::vector<CopiedItem> recorded(std::initializer_list<const char*> relatives) {
    std::vector<CopiedItem> out;
    for (const char* relative : relatives) {
      GioNode item = node(relative);
      auto state = item.query_state(nullptr);
      EXPECT_TRUE(state) << relative;
      out.push_back(CopiedItem{item, *state});
    }
    return out;
  }
};

// Deletes at once and ignores the recorded state. True means the item is gone; a remover may also
// answer false for an item it kept, or an error.
NodeResult<bool> remove_item(const GioNode& node, const ItemState&) {
  auto removed = node.delete_item();
  if (!removed) return std::unexpected(removed.error());
  return true;
}

TEST_F(KeptSources, WhatChangedAppearedOrFailedStaysAndTheRestGoes) {
  write("src/same.txt", "same");
  write("src/touched.txt", "abcd");
  write("src/gone.txt", "x");
  write("src/failed.txt", "x");
  write("src/inner/old.txt", "old");
  // Contents are listed before their folder. src/failed.txt is not recorded because it is handed
  // over below as a failed uri.
  const auto copied =
      recorded({"src/same.txt", "src/touched.txt", "src/gone.txt", "src/inner/old.txt", "src/inner", "src"});

  // Meanwhile: one file keeps its size but gets a new time, one vanishes, one appears.
  struct utimbuf older{1'000'000, 1'000'000};
  // The text is still four bytes long, so only the time can give this change away.
  ASSERT_EQ(utime(path("src/touched.txt").c_str(), &older), 0);
  fs::remove(path("src/gone.txt"));
  write("src/inner/new.txt", "new");

  auto counts = remove_moved_sources(copied, {uri("src/failed.txt")}, {}, remove_item);
  ASSERT_TRUE(counts) << counts.error().message();
  // new.txt appeared, touched.txt changed and failed.txt could not be moved. The vanished gone.txt
  // adds to no count, and neither do the two folders that still hold something.
  EXPECT_EQ(*counts, (KeptSourceCounts{.appeared = 1, .changed = 1, .could_not = 1}));
  EXPECT_FALSE(fs::exists(path("src/same.txt")));
  EXPECT_FALSE(fs::exists(path("src/inner/old.txt")));
  EXPECT_EQ(read("src/touched.txt"), "abcd");
  EXPECT_TRUE(fs::exists(path("src/inner/new.txt")));
  EXPECT_TRUE(fs::exists(path("src/failed.txt")));
}

TEST_F(KeptSources, AFolderHoldingOnlyFailedItemsAppearsToHoldNothingNew) {
  write("src/stuck.txt", "x");
  const auto copied = recorded({"src"});
  // stuck.txt is in the folder but not in the records. Being among the failed uris, it counts once
  // as could_not and not again as appeared.
  auto counts = remove_moved_sources(copied, {uri("src/stuck.txt")}, {}, remove_item);
  ASSERT_TRUE(counts);
  EXPECT_EQ(*counts, (KeptSourceCounts{.appeared = 0, .changed = 0, .could_not = 1}));
  EXPECT_TRUE(fs::exists(path("src/stuck.txt")));

  // The operation's own check stops the step before anything goes.
  write("other/file", "x");
  auto refused = remove_moved_sources(recorded({"other/file"}), {}, [](const std::string&) -> NodeResult<void> {
    return std::unexpected(NodeError::failed("refused"));
  }, remove_item);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().sentence, "refused");
  EXPECT_TRUE(fs::exists(path("other/file")));
}

// A source the remover finds changed at the last moment stays and is counted as changed; a
// removal that fails ends the step with its failure.
TEST_F(KeptSources, ALastMomentChangeIsCountedAndAFailedRemovalEndsTheStep) {
  write("src/late.txt", "x");
  write("src/fine.txt", "x");
  const auto copied = recorded({"src/late.txt", "src/fine.txt"});
  auto counts = remove_moved_sources(copied, {}, {}, [&](const GioNode& item, const ItemState& state) -> NodeResult<bool> {
    // Nothing on disk differs here: the false alone makes late.txt count as changed, and the step
    // still goes on to fine.txt.
    if (item.uri() == uri("src/late.txt")) return false;
    return remove_item(item, state);
  });
  ASSERT_TRUE(counts) << counts.error().message();
  EXPECT_EQ(*counts, (KeptSourceCounts{.appeared = 0, .changed = 1, .could_not = 0}));
  EXPECT_TRUE(fs::exists(path("src/late.txt")));
  EXPECT_FALSE(fs::exists(path("src/fine.txt")));

  // An error, unlike false, is no count: it becomes the result of the whole step.
  auto failed = remove_moved_sources(recorded({"src/late.txt"}), {}, {}, [](const GioNode&, const ItemState&) -> NodeResult<bool> {
    return std::unexpected(NodeError::failed("busy"));
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().sentence, "busy");
}

// The sentence runs could not, changed, appeared, which is not the field order. Each clause takes
// its verb from its own count, and only the last one says "kept at" with the place.
TEST(KeptSourcesReport, NamesEachCountInTurn) {
  struct Case {
    KeptSourceCounts counts;
    const char* text;
  } cases[] = {
      {{.appeared = 1}, "1 item appeared in the source during the move and was kept at file:///s."},
      {{.changed = 1, .could_not = 2},
       "2 items could not be moved and were; 1 item changed during the move and was kept at file:///s."},
      {{.appeared = 3, .changed = 2, .could_not = 1},
       "1 item could not be moved and was; 2 items changed during the move and were; 3 items appeared in the "
       "source during the move and were kept at file:///s."},
  };
  for (const Case& c : cases) EXPECT_EQ(kept_sources_report(c.counts, "file:///s"), c.text);
  // With all counts zero there is no sentence at all, not an empty one.
  EXPECT_EQ(kept_sources_report({}, "file:///s"), std::nullopt);
}

}  // namespace
}  // namespace tw
