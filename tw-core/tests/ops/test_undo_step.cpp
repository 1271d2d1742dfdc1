/*
 * Checks undo steps as plain values, without touching any file. Literal steps are built, then
 * asked for their captions, their paths, the paths they created and their inverse. The later tests
 * feed in what an undo achieved and compare the resulting redo step, which is itself an UndoStep,
 * with an expected one field by field. Time is passed in as a number, so the expected steps can be
 * written out in full.
 */
#include "tw-core/ops/undo_step.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

using Strings = std::vector<std::string>;

TEST(UndoStep, KindsAndCaptionsFollowTheVariantAndAReplaceItsOwnKind) {
  // The Replace row holds a nested Moves step but carries UndoKind::Copy, so a caption taken from
  // the nested step would read "Undo Move" and fail. Both folder steps share the Move captions.
  const struct {
    UndoStep step;
    const char* undo;
    const char* redo;
  } cases[] = {
      {{undo::Rename{"a", "b"}}, "Undo Rename", "Redo Rename"},
      {{undo::Renames{}}, "Undo Rename", "Redo Rename"},
      {{undo::New{"a", 1}}, "Undo New", "Redo New"},
      {{undo::Links{}}, "Undo Link", "Redo Link"},
      {{undo::Copies{}}, "Undo Copy", "Redo Copy"},
      {{undo::Duplicates{}}, "Undo Duplicate", "Redo Duplicate"},
      {{undo::Moves{}}, "Undo Move", "Redo Move"},
      {{undo::Trashed{}}, "Undo Delete", "Redo Delete"},
      {{undo::Restored{}}, "Undo Restore", "Redo Restore"},
      {{undo::FoldersRemoved{}}, "Undo Move", "Redo Move"},
      {{undo::FoldersCreated{}}, "Undo Move", "Redo Move"},
      {{undo::Replace{{UndoStep{undo::Moves{}}}, {}, {}, {}, UndoKind::Copy}}, "Undo Copy",
       "Redo Copy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.undo);
    EXPECT_EQ(undo_caption(c.step.kind(), false), c.undo);
    EXPECT_EQ(undo_caption(c.step.kind(), true), c.redo);
  }
}

TEST(UndoStep, PathsAndCreatedPathsWalkNestedSteps) {
  // One replace with three nested steps, a list of local paths, a list of URIs, a time and a kind.
  // Each list holds different names, so a skipped list or a changed order shows up in the results.
  const UndoStep replace{undo::Replace{
      {UndoStep{undo::Copies{{"file:///d/a", "file:///d/b"}}},
       UndoStep{undo::Moves{{{"file:///s/c", "file:///d/c"}}}}, UndoStep{undo::New{"file:///d/n", 0}}},
      {"/d/old"},
      {"file:///d/lost"},
      7,
      UndoKind::Copy}};
  // Nested steps come first in their stored order, with a move giving its source before its
  // destination. The replace's own two lists follow, the local path still without a scheme.
  EXPECT_EQ(replace.paths(), (Strings{"file:///d/a", "file:///d/b", "file:///s/c", "file:///d/c",
                                     "file:///d/n", "/d/old", "file:///d/lost"}));
  EXPECT_EQ(replace.created_paths(), (Strings{"file:///d/a", "file:///d/b", "file:///d/n"}));
  const UndoStep rename{undo::Rename{"file:///a", "file:///b"}};
  EXPECT_EQ(rename.paths(), (Strings{"file:///a", "file:///b"}));
  const UndoStep trashed{undo::Trashed{{"/x"}, 5}};
  EXPECT_EQ(trashed.paths(), Strings{"/x"});
  const UndoStep moves{undo::Moves{{{"file:///a", "file:///b"}}}};
  EXPECT_TRUE(moves.created_paths().empty());
  const UndoStep restored{undo::Restored{{"file:///r"}}};
  EXPECT_EQ(restored.created_paths(), Strings{"file:///r"});
}

TEST(UndoStep, TheInverseRedoesWhatTheUndoAchieved) {
  const struct {
    const char* name;
    UndoStep step;
    Strings done;
    std::optional<UndoStep> redo;
  } cases[] = {
      {"nothing achieved", {undo::Rename{"file:///a", "file:///b"}}, {}, std::nullopt},
      {"rename", {undo::Rename{"file:///a", "file:///b"}}, {"file:///a"},
       UndoStep{undo::Rename{"file:///b", "file:///a"}}},
      {"renames, newest first",
       {undo::Renames{{{"file:///a", "file:///A"}, {"file:///b", "file:///B"}, {"file:///c", "file:///C"}}}},
       {"file:///a", "file:///b", "file:///c"},
       UndoStep{undo::Renames{{{"file:///C", "file:///c"}, {"file:///B", "file:///b"}, {"file:///A", "file:///a"}}}}},
      {"moves, only those that went back, in order",
       {undo::Moves{{{"file:///s/a", "file:///d/a"}, {"file:///s/b", "file:///d/b"}}}},
       {"file:///d/b"}, UndoStep{undo::Moves{{{"file:///d/b", "file:///s/b"}}}}},
      {"moves named by where they went back",
       {undo::Moves{{{"file:///s/a", "file:///d/a"}, {"file:///s/b", "file:///d/b"}}}},
       {"file:///s/b"}, UndoStep{undo::Moves{{{"file:///d/b", "file:///s/b"}}}}},
      {"trashed", {undo::Trashed{{"/a"}, 4}}, {"trash:///a"},
       UndoStep{undo::Restored{{"trash:///a"}}}},
      {"folders removed", {undo::FoldersRemoved{{"file:///x", "file:///y"}}},
       {"file:///x", "file:///y"}, UndoStep{undo::FoldersCreated{{"file:///y", "file:///x"}}}},
      {"folders created", {undo::FoldersCreated{{"file:///x", "file:///y"}}},
       {"file:///x", "file:///y"}, UndoStep{undo::FoldersRemoved{{"file:///y", "file:///x"}}}},
      {"copies went to the bin", {undo::Copies{{"file:///d/a", "sftp://host/b"}}},
       {"file:///d/a", "sftp://host/b"}, UndoStep{undo::Trashed{{"/d/a"}, 99}}},
      {"a new item without a local path cannot be found in the bin",
       {undo::New{"sftp://host/n", 0}}, {"sftp://host/n"}, std::nullopt},
      {"a replace is redone as a whole", {undo::Replace{}}, {"file:///a"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The 99 is the time handed to the inverse. It shows up in the Trashed step made from undone
    // copies, where the sftp copy is dropped because it has no local path.
    EXPECT_EQ(c.step.inverse(c.done, 99), c.redo);
  }
}

TEST(UndoStep, TheRedoOfAReplaceRecyclesWhatCameBackThenRestoresTheCopies) {
  // Each record pairs a step with what its undo achieved. The third achieved nothing, so it must
  // leave no trace in the redo.
  const std::vector<UndoneRecord> records{
      {UndoStep{undo::Copies{{"file:///d/a", "file:///d/b"}}}, {"file:///d/a", "file:///d/b"}},
      {UndoStep{undo::FoldersCreated{{"file:///d/f"}}}, {"file:///d/f"}},
      {UndoStep{undo::Moves{{{"file:///s/m", "file:///d/m"}}}}, {}},  // nothing achieved
  };
  // The URI list names what came back and becomes the leading Restored step. The two undone copies
  // become the local paths /d/a and /d/b, so /d/a rightly appears in both places.
  const auto redo = build_redo_step(UndoKind::Copy, records, {"file:///d/a"}, 1234);
  ASSERT_TRUE(redo);
  EXPECT_EQ(*redo, (UndoStep{undo::Replace{
                       {UndoStep{undo::Restored{{"file:///d/a"}}},
                        UndoStep{undo::FoldersRemoved{{"file:///d/f"}}}},
                       {"/d/a", "/d/b"},
                       {},
                       1234,
                       UndoKind::Copy}}));
  EXPECT_EQ(undo_caption(redo->kind(), true), "Redo Copy");
  // With a single record that achieved nothing and nothing that came back, there is no redo to
  // offer.
  EXPECT_FALSE(build_redo_step(UndoKind::Move, {records[2]}, {}, 1));
  ASSERT_TRUE(unix_time_now());
  // This many seconds after the Unix epoch falls in September 2020, so a zero or a count since
  // boot would fail.
  EXPECT_GT(*unix_time_now(), 1'600'000'000);
}

}  // namespace
}  // namespace tw
