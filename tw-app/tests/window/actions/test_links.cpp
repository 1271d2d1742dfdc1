// Shortcuts on real files in the private HOME: their names under each naming, what they point
// at, and the failure question of each item.
#include <gtest/gtest.h>

#include <glib.h>

#include <filesystem>
#include <fstream>

#include "tw-app/window/file_ops/links.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// The path must be absolute: g_filename_to_uri gives null for a relative one, and a std::string
// cannot be built from null. GLibPtr frees the C string once it is copied. Expected addresses go
// through here too, so both sides are escaped alike.
std::string uri_of(const fs::path& path) {
  GLibPtr<char> uri{g_filename_to_uri(path.c_str(), nullptr, nullptr)};
  return uri.get();
}

// Gives each test its own tree: "items" holds the targets and "links" receives the shortcuts, so a
// test can list or empty one without touching the other.
class Links : public ::testing::Test {
 protected:
  void SetUp() override {
    // The running test's name is part of the path, so tests of this program do not meet in one
    // folder.
    root_ = fs::path(g_get_home_dir()) / ("links-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // A run that was killed skips TearDown; its leftover links would take the names the tests
    // expect to be free.
    fs::remove_all(root_);
    fs::create_directories(root_ / "items");
    fs::create_directories(root_ / "links");
  }
  void TearDown() override { fs::remove_all(root_); }
  // Makes the target on disk and returns its path, so a call can stand directly inside uri_of or
  // link. The temporary stream is closed at the end of its statement, so the file is complete on
  // return. Calling it again with the same name is harmless.
  fs::path item(const std::string& name, bool folder = false) {
    const fs::path path = root_ / "items" / name;
    if (folder)
      fs::create_directories(path);
    else
      std::ofstream(path) << name;
    return path;
  }
  // With an empty name the shortcut is named after its target; a given name replaces that one.
  std::expected<std::string, FileOpError> link(const fs::path& target, ShortcutNaming naming,
                                               const std::string& name = "") {
    return create_shortcut(uri_of(target), uri_of(root_ / "links"), name, nullptr, naming);
  }

  fs::path root_;
};

TEST(ShortcutNamings, FollowTheSuffixPreferenceAndTheShownExtensions) {
  // Without the suffix the shown extensions make no difference; they choose between the two suffix
  // namings below.
  EXPECT_EQ(shortcut_naming(false, true), ShortcutNaming::Numbered);
  EXPECT_EQ(shortcut_naming(false, false), ShortcutNaming::Numbered);
  EXPECT_EQ(shortcut_naming(true, true), ShortcutNaming::Suffix);
  EXPECT_EQ(shortcut_naming(true, false), ShortcutNaming::SuffixWithoutExtension);
}

TEST_F(Links, NamesUnderEachNamingNeverReplaceAnItem) {
  using N = ShortcutNaming;
  // Each row links one item twice. With report.pdf the number goes last after a suffix,
  // "report.pdf - Shortcut (2)", but before the extension under Numbered, "report (2).pdf". The
  // ends of photos.2024, a folder, and backup.001 stay even where extensions are dropped.
  struct Case {
    const char* item;
    bool folder;
    N naming;
    std::vector<std::string> names;  // the first link, then the second
  } cases[] = {
      {"report.pdf", false, N::Suffix, {"report.pdf - Shortcut", "report.pdf - Shortcut (2)"}},
      {"report.pdf", false, N::SuffixWithoutExtension, {"report - Shortcut", "report - Shortcut (2)"}},
      {"report.pdf", false, N::Numbered, {"report.pdf", "report (2).pdf"}},
      {"photos.2024", true, N::Suffix, {"photos.2024 - Shortcut", "photos.2024 - Shortcut (2)"}},
      {"photos.2024", true, N::SuffixWithoutExtension, {"photos.2024 - Shortcut", "photos.2024 - Shortcut (2)"}},
      {"backup.001", false, N::SuffixWithoutExtension, {"backup.001 - Shortcut", "backup.001 - Shortcut (2)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item) + " " + std::to_string(int(c.naming)));
    // Rows share names: both photos.2024 rows expect "photos.2024 - Shortcut" first, which would
    // be taken if the links of the row before were still there.
    fs::remove_all(root_ / "links");
    fs::create_directories(root_ / "links");
    const fs::path target = item(c.item, c.folder);
    // The first link stays in place for the second turn, so that turn meets a taken name and must
    // choose the next one.
    for (const std::string& name : c.names) {
      auto made = link(target, c.naming);
      ASSERT_TRUE(made) << made.error().message();
      EXPECT_EQ(*made, uri_of(root_ / "links" / name));
      // The link holds the target's absolute path itself, and the second link points at the item,
      // not at the first link.
      EXPECT_EQ(fs::read_symlink(root_ / "links" / name), target);
    }
  }
}

TEST_F(Links, ALongNameIsCutBeforeItsExtensionAndAGivenNameIsUsed) {
  // 246 + 4 makes 250 bytes, a valid file name of its own. The 11 bytes of " - Shortcut" would
  // bring it to 261, over the usual limit of 255, so at least 6 must go, and they have to come
  // from the x's.
  const std::string long_name = std::string(246, 'x') + ".pdf";
  auto made = link(item(long_name), ShortcutNaming::Suffix);
  ASSERT_TRUE(made) << made.error().message();
  // The address is turned back into a path before measuring, because in it each space counts as
  // the three characters of "%20".
  const std::string name = fs::path(GLibPtr<char>(g_filename_from_uri(made->c_str(), nullptr, nullptr)).get()).filename();
  EXPECT_LE(name.size(), 255u);
  EXPECT_TRUE(name.ends_with(".pdf - Shortcut")) << name;

  // The root folder has no base name to build a link name from, so the caller supplies one.
  auto drive = create_shortcut("file:///", uri_of(root_ / "links"), "Local Disk", nullptr, ShortcutNaming::Numbered);
  ASSERT_TRUE(drive);
  EXPECT_EQ(fs::read_symlink(root_ / "links" / "Local Disk"), "/");
}

TEST_F(Links, RefusedTargetsAndNames) {
  auto remote = create_shortcut("sftp://nowhere.invalid/x", uri_of(root_ / "links"), "x", nullptr, ShortcutNaming::Numbered);
  ASSERT_FALSE(remote);
  auto slash = link(item("a.txt"), ShortcutNaming::Numbered, "a/b");
  ASSERT_FALSE(slash);
  // The slash must not be taken as a path: neither a folder "a" nor anything in it may appear.
  EXPECT_FALSE(fs::exists(root_ / "links" / "a"));
  auto missing = link(root_ / "items" / "gone.txt", ShortcutNaming::Numbered);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, FileOpError::Kind::NotFound);
}

// The destination folder is missing until the user makes it: each link fails until then.
class LinkQuestions : public Links {
 protected:
  // The base SetUp has to run first: it makes the tree from which "links" is then removed. The
  // three items exist, so a failure comes from the destination and not from the target.
  void SetUp() override {
    Links::SetUp();
    fs::remove_all(root_ / "links");
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) item(name);
  }
  // Runs one item as a step of a larger operation: the caller keeps the prompt, and report_
  // gathers the failures, so several calls in a row behave like one run. The request's own item
  // list stays empty because the item is passed beside it.
  std::optional<std::string> link_one(FailurePrompt& prompt, const char* name) {
    const LinksRequest request{{}, uri_of(root_ / "links"), ShortcutNaming::Numbered};
    return create_one_link(prompt, report_, LinkItem{uri_of(root_ / "items" / name), ""}, true, request, nullptr);
  }
  static FailurePrompt prompt_of(std::function<FailureAnswer(const ItemFailure&)> ask) {
    // An empty function becomes a prompt with no handler at all. Wrapped like the others it would
    // throw std::bad_function_call when asked.
    if (!ask) return FailurePrompt(nullptr, 0);
    return FailurePrompt(std::make_shared<const OperationContext::OnFailure>(std::move(ask)), 0);
  }

  // Googletest builds a new fixture for each test, so this starts empty there but keeps growing
  // within one test.
  OperationReport report_;
};

TEST_F(LinkQuestions, ARetriedItemThatSucceedsGivesItsLinkAndNoReport) {
  std::vector<ItemFailure> asked;
  FailurePrompt prompt = prompt_of([&](const ItemFailure& failure) -> FailureAnswer {
    asked.push_back(failure);
    // Both answers lead to another try. After the first the folder is still missing, so the
    // question comes again; the second time the folder is made before the answer is returned, and
    // the next try succeeds.
    if (asked.size() == 2) fs::create_directories(root_ / "links");  // the user made the folder
    return asked.size() == 1 ? 0 : 2;
  });
  auto made = link_one(prompt, "a.txt");
  ASSERT_TRUE(made);
  EXPECT_EQ(*made, uri_of(root_ / "links" / "a.txt"));
  EXPECT_EQ(fs::read_symlink(root_ / "links" / "a.txt"), root_ / "items" / "a.txt");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].label, "a.txt");
  EXPECT_TRUE(asked[0].more_items);
  EXPECT_FALSE(asked[0].message.empty());
  // A missing folder is asked about as any other failure to make a link, not as a missing item.
  EXPECT_EQ(asked[0].failure_class, 5);
  // Failures that a later try overcomes leave no trace in the report.
  EXPECT_TRUE(report_.failures.empty());
}

TEST_F(LinkQuestions, SkipAllSkipsLaterFailuresWithoutAsking) {
  int questions = 0;
  FailurePrompt prompt = prompt_of([&](const ItemFailure&) -> FailureAnswer {
    ++questions;
    return kAnswerSkipAll;
  });
  EXPECT_FALSE(link_one(prompt, "a.txt"));
  EXPECT_TRUE(prompt.skip_all());
  // Skip all is remembered by the prompt, not by the item, and matters just when something fails:
  // b.txt is still linked, while c.txt fails again once the folder is gone.
  fs::create_directories(root_ / "links");
  EXPECT_TRUE(link_one(prompt, "b.txt")) << "items that work are still linked";
  fs::remove_all(root_ / "links");
  EXPECT_FALSE(link_one(prompt, "c.txt"));
  EXPECT_EQ(questions, 1);
  // The silent skip of c.txt is recorded like the one that was asked about, so two failures stand
  // against one question.
  ASSERT_EQ(report_.failures.size(), 2u);
  EXPECT_TRUE(report_.failures[0].starts_with("a.txt: ")) << report_.failures[0];
  EXPECT_TRUE(report_.failures[1].starts_with("c.txt: ")) << report_.failures[1];
  EXPECT_FALSE(report_.cancelled);
}

TEST_F(LinkQuestions, AnswersThatEndTheItem) {
  struct Case {
    FailureAnswer answer;
    bool skip_all_after;
    bool cancelled;
  } cases[] = {{kAnswerSkip, false, false}, {kAnswerCancel, false, true}, {9, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.answer));
    // All rows share one fixture; without this reset the counts of 1 below would be 2 and 3 in the
    // later rows.
    report_ = {};
    int questions = 0;
    FailurePrompt prompt = prompt_of([&](const ItemFailure&) -> FailureAnswer {
      ++questions;
      return c.answer;
    });
    EXPECT_FALSE(link_one(prompt, "a.txt"));
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(prompt.skip_all(), c.skip_all_after);
    EXPECT_EQ(report_.failures.size(), 1u);
    EXPECT_EQ(report_.asked_failures.size(), 1u);
    EXPECT_EQ(report_.cancelled, c.cancelled);
  }
}

TEST_F(LinkQuestions, WithoutAQuestionEachFailureIsRecordedOnceAsNotAsked) {
  FailurePrompt prompt = prompt_of({});
  EXPECT_FALSE(link_one(prompt, "a.txt"));
  EXPECT_FALSE(link_one(prompt, "b.txt"));
  fs::create_directories(root_ / "links");
  EXPECT_TRUE(link_one(prompt, "c.txt"));
  ASSERT_EQ(report_.failures.size(), 2u);
  // Failures nobody was asked about are kept apart from the asked ones, which the test above finds
  // in asked_failures.
  EXPECT_TRUE(report_.asked_failures.empty());
}

// The worker asks through its context and goes on after a skipped item.
TEST_F(LinkQuestions, TheWorkerAsksThroughItsContextAndStopsOnCancel) {
  OperationContext context;
  int questions = 0;
  context.on_failure = std::make_shared<const OperationContext::OnFailure>([&](const ItemFailure&) -> FailureAnswer {
    ++questions;
    return kAnswerCancel;
  });
  // Both items would fail, so a worker that went on after the cancel would show a second question.
  const LinksRequest request{{{uri_of(root_ / "items" / "a.txt"), ""}, {uri_of(root_ / "items" / "b.txt"), ""}},
                             uri_of(root_ / "links"), ShortcutNaming::Suffix};
  auto outcome = create_links(request, context);
  // A cancelled operation is still a value and not an error: the cancel is read from its report.
  ASSERT_TRUE(outcome);
  EXPECT_EQ(questions, 1) << "a cancel ends the operation";
  EXPECT_TRUE(outcome->report.cancelled);
  EXPECT_TRUE(outcome->links.empty());
}

// Links of a drop: only between local paths, each failure recorded under the item's base name.
TEST_F(Links, LocalFolderLinksRefuseWhatIsNotOnThisComputer) {
  const std::string folder = uri_of(root_ / "links");
  const std::string local_only = "Links can only point to items on this computer.";
  // The last row mixes outcomes: the server item and the root are each refused with their own
  // entry, while d.txt is still linked. A bad count or destination refuses the request as a whole.
  struct Case {
    std::vector<std::string> items;
    std::string destination;
    std::string refusal;  // of the whole request; empty when it runs
    std::vector<std::string> failures;
  } cases[] = {
      {{}, folder, "Select between 1 and 100,000 items.", {}},
      {{uri_of(item("a.txt"))}, "sftp://nowhere.invalid/share",
       "Links can only be created in folders on this computer.", {}},
      {{"sftp://nowhere.invalid/c.txt", "file:///", uri_of(item("d.txt"))}, folder, "",
       {"c.txt: " + local_only, "/: " + local_only}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination + " " + std::to_string(c.items.size()));
    OperationContext context;
    auto outcome = create_links_in_local_folder(LocalLinksRequest{c.items, c.destination, ShortcutNaming::Numbered},
                                                context);
    if (!c.refusal.empty()) {
      ASSERT_FALSE(outcome);
      EXPECT_EQ(outcome.error(), FileOpError::other(c.refusal));
      continue;
    }
    ASSERT_TRUE(outcome) << outcome.error().message();
    EXPECT_EQ(outcome->report.failures, c.failures);
    ASSERT_EQ(outcome->links.size(), 1u);
    EXPECT_EQ(outcome->links[0], uri_of(root_ / "links" / "d.txt"));
    // Settled holds the address of the item that was linked, not of the new link.
    EXPECT_EQ(outcome->report.settled, std::vector<std::string>{c.items.back()});
    ASSERT_TRUE(outcome->undo);
  }
  // The folder is not emptied between rows, so the single entry is the d.txt link and anything
  // made by a refused request would be counted here.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "links"), fs::directory_iterator{}), 1)
      << "the refused requests made nothing";
}

TEST_F(Links, LocalFolderLinkGivesItsPath) {
  const fs::path target = item("a&b c.txt");
  // The target goes in as an address but the folder as a plain path, and the result is a path too:
  // the space in "a&b c.txt" must come back as a space, not as "%20".
  auto path = create_link_in_local_folder(uri_of(target), (root_ / "links").string(), ShortcutNaming::Suffix, nullptr);
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, (root_ / "links" / "a&b c.txt - Shortcut").string());
  EXPECT_EQ(fs::read_symlink(*path), target);
  auto again = create_link_in_local_folder(uri_of(target), (root_ / "links").string(), ShortcutNaming::Suffix, nullptr);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, (root_ / "links" / "a&b c.txt - Shortcut (2)").string());

  // A folder that is gone: the item's failure sentence, as the question shows it.
  auto gone = create_link_in_local_folder(uri_of(target), (root_ / "gone").string(), ShortcutNaming::Suffix, nullptr);
  ASSERT_FALSE(gone);
  EXPECT_FALSE(gone.error().empty());
  // The missing folder is reported, not created.
  EXPECT_FALSE(fs::exists(root_ / "gone"));
}

// The wizard's Browse answer: a local path in double quotes replaces the text; a file without
// a local path leaves it.
TEST(ShortcutBrowse, AChosenLocalFileReplacesTheLocationInQuotes) {
  // New widgets start with a floating reference; sinking it gives the test its own, so field
  // outlives the row that takes it in.
  GtkWidget* field = g_object_ref_sink(gtk_entry_new());
  GtkWidget* row = g_object_ref_sink(shortcut_location_row(field));
  gtk_editable_set_text(GTK_EDITABLE(field), "typed");
  // The rows build on one another: the web address must leave "typed" standing before the local
  // file replaces it.
  const std::pair<const char*, const char*> cases[] = {
      {"http://example.com/page", "typed"},
      {"file:///tmp/with%20space/a.txt", "\"/tmp/with space/a.txt\""},
  };
  for (const auto& [chosen, shown] : cases) {
    GFile* file = g_file_new_for_uri(chosen);
    take_browsed_shortcut_target(GTK_EDITABLE(field), file);
    g_object_unref(file);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(field)), shown) << chosen;
  }
  EXPECT_EQ(unquoted_shortcut_target(gtk_editable_get_text(GTK_EDITABLE(field))), "/tmp/with space/a.txt");
  // A lone quote is both the first and the last character but not a pair, so the text stays as it
  // is.
  EXPECT_EQ(unquoted_shortcut_target("\""), "\"");
  EXPECT_EQ(unquoted_shortcut_target("/plain"), "/plain");
  g_object_unref(row);
  g_object_unref(field);
}

}  // namespace
}  // namespace tw
