/*
 * Runs permission changes on real files in a temporary folder and compares the modes on disk, and
 * the outcome, with what each request should give. A typical test builds a tree through the
 * fixture, calls apply_permission_change with the tree's URI, reopens any folder it had shut and
 * then reads the modes back. That reopening has to come first, since items in a folder without
 * search permission cannot be looked at. Further tests call the mode arithmetic, the umask parser
 * and the sentence builder directly, with no tree at all.
 */
#include "tw-core/permissions/permissions.hpp"

#include "mode_cases.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/tests/gio_node/localtest_mount.hpp"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tw {
namespace {

namespace fs = std::filesystem;

// Gives each test its own root folder and a umask of 022, and puts both right afterwards even when
// a test leaves folders shut.
class Permissions : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/tw-perm-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    // The umask belongs to the whole process and decides which write bits a file gets back, so it
    // is fixed here and the old one kept for TearDown().
    old_umask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(old_umask_);
    std::error_code ec;
    for (auto& e : fs::recursive_directory_iterator(
             root_, fs::directory_options::skip_permission_denied, ec)) {
      // Links are skipped because chmod follows them and would change a folder outside the tree.
      if (e.is_directory() && !e.is_symlink()) ::chmod(e.path().c_str(), 0700);
    }
    // Folders that were unreadable are not listed above; open them up from the top again.
    for (int pass = 0; pass < 3; ++pass) {
      // Each pass can reach folders that the one before has just opened. Errors go to ec, so a
      // folder that still cannot be read does not throw out of the clean-up.
      for (auto& e : fs::recursive_directory_iterator(root_, ec)) {
        if (e.is_directory(ec) && !e.is_symlink(ec)) ::chmod(e.path().c_str(), 0700);
      }
    }
    fs::remove_all(root_, ec);
  }
  // The separate chmod gives the exact mode, since creation alone would be cut down by the umask.
  // It also lets loops call this again for an existing file to put its mode back.
  fs::path file(const fs::path& relative, mode_t mode) {
    const fs::path path = root_ / relative;
    std::ofstream(path) << "x";
    ::chmod(path.c_str(), mode);
    return path;
  }
  // An existing folder is no error for create_directory, so a repeated call simply resets the
  // mode. The parent must already exist.
  fs::path folder(const fs::path& relative, mode_t mode) {
    const fs::path path = root_ / relative;
    fs::create_directory(path);
    ::chmod(path.c_str(), mode);
    return path;
  }
  // Reads a link's own mode and not its target's. The mask drops the file type but keeps the
  // set-id and sticky bits, and a path that cannot be looked at reads as 0.
  static mode_t mode_of(const fs::path& path) {
    struct stat st{};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
  }
  // Lets GIO do the escaping, so names with spaces or other special characters give a valid URI.
  static std::string uri(const fs::path& path) {
    GFile* f = g_file_new_for_path(path.c_str());
    gchar* u = g_file_get_uri(f);
    std::string text(u);
    g_free(u);
    g_object_unref(f);
    return text;
  }
  // Root passes the kernel's permission checks, so tests that need a refusal skip themselves when
  // this is true.
  static bool is_root() { return ::geteuid() == 0; }

  fs::path root_;
  mode_t old_umask_ = 022;
};

// Names are relative to the root folder. The earlier mode is used to create the item or to explain
// a failure, and is not itself checked.
struct ModeCase {
  const char* name;
  mode_t before;
  mode_t after;
};

// An item that is missing ends this helper at once, but not the test that called it.
void expect_modes(const fs::path& root, const std::vector<ModeCase>& cases) {
  for (const auto& c : cases) {
    struct stat st{};
    ASSERT_EQ(::lstat((root / c.name).c_str(), &st), 0) << c.name;
    EXPECT_EQ(st.st_mode & 07777, c.after) << c.name << " (was " << std::oct << c.before << ")";
  }
}

TEST_F(Permissions, ReadOnlyTreeClearsWriteBitsOfFilesAndNamesWhatFailed) {
  const fs::path top = folder("tree", 0755);
  // Files lose their write bits and keep the rest, so 0775 becomes 0555, while the folder sub
  // keeps 0775. The .snapshot and .zfs folders are passed over by name, and versions because it is
  // handed in as a source.
  const std::vector<ModeCase> cases = {
      {"tree", 0755, 0755},
      {"tree/a.txt", 0644, 0444},
      {"tree/b.sh", 0775, 0555},
      {"tree/sub", 0775, 0775},
      {"tree/sub/c.txt", 0666, 0444},
      {"tree/.snapshot", 0755, 0755},
      {"tree/.snapshot/kept.txt", 0644, 0644},
      {"tree/.zfs", 0755, 0755},
      {"tree/.zfs/kept.txt", 0644, 0644},
      {"tree/versions", 0755, 0755},
      {"tree/versions/kept.txt", 0644, 0644},
  };
  file("tree/a.txt", 0644);
  file("tree/b.sh", 0775);
  folder("tree/sub", 0775);
  file("tree/sub/c.txt", 0666);
  folder("tree/.snapshot", 0755);
  file("tree/.snapshot/kept.txt", 0644);
  folder("tree/.zfs", 0755);
  file("tree/.zfs/kept.txt", 0644);
  folder("tree/versions", 0755);
  file("tree/versions/kept.txt", 0644);
  // The target of a link stays as it is.
  const fs::path outside = file("outside.txt", 0644);
  fs::create_symlink(outside, top / "link");
  // A folder with no permissions cannot be listed by its owner, which gives the one failure the
  // sentence must name.
  folder("tree/locked", 0000);

  // A snapshot source the user added; "versions/" matches as "versions".
  const std::set<std::string> previous_versions = {uri(top / "versions") + "/"};
  const auto outcome = apply_permission_change(
      uri(top), {.mode = ReadOnlyMode{true}, .recursive = true}, nullptr, &previous_versions);
  ::chmod((top / "locked").c_str(), 0700);
  expect_modes(root_, cases);
  EXPECT_EQ(mode_of(outside), 0644u);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().kind, GioFailure::Kind::Other);
  // The outcome is a failure although the files above were changed: a read-only request goes on
  // past what it cannot do and reports it at the end.
  EXPECT_EQ(outcome.error().sentence, "These items could not be changed: locked");
}

// Characters such as ( and ! may stand in a URI either as they are or percent-encoded. A source
// has to match its folder even if the normaliser and GIO choose differently, or the files inside
// would be made read-only.
TEST_F(Permissions, ReadOnlyTreeStaysOutOfSourcesWhoseNamesHoldSubDelimiters) {
  const fs::path top = folder("tree", 0755);
  for (const char* name : {"Home (old)", "a!b", "a$b", "a&b", "it's", "a*b", "a+b", "a,b", "a;b",
                           "a=b", "a:b", "a@b"}) {
    folder(fs::path("tree") / name, 0755);
    file(fs::path("tree") / name / "kept.txt", 0644);
    // Sources are kept in the normaliser's form, as the sources file gives them.
    auto source = normalise_location(uri(top / name));
    ASSERT_TRUE(source) << name;
    // Just the current source is protected, so folders from earlier rounds lose that protection.
    // Each kept.txt is therefore checked straight after its own round.
    const std::set<std::string> previous_versions = {*source};
    ASSERT_TRUE(apply_permission_change(uri(top), {.mode = ReadOnlyMode{true}, .recursive = true},
                                        nullptr, &previous_versions));
    EXPECT_EQ(mode_of(top / name / "kept.txt"), 0644u) << name << " as " << *source;
  }
}

TEST_F(Permissions, WritableAgainFollowsTheUmask) {
  const fs::path top = folder("tree", 0555);
  // With umask 022 the owner alone regains write, so 0444 becomes 0644. The last row shows that a
  // file without read permission is not given write either.
  const std::vector<ModeCase> cases = {
      {"tree/a", 0444, 0644},
      {"tree/b", 0400, 0600},
      {"tree/c", 0440, 0640},
      {"tree/d", 0000, 0000},
  };
  ::chmod(top.c_str(), 0755);
  // The top folder is opened for writing while the files are made, then shut again, so that the
  // test can show the request leaves its 0555 alone.
  for (const auto& c : cases) file(c.name, c.before);
  ::chmod(top.c_str(), 0555);
  const auto outcome = apply_permission_change(
      uri(top), {.mode = ReadOnlyMode{false}, .recursive = true}, nullptr, nullptr);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().sentence;
  expect_modes(root_, cases);
  EXPECT_EQ(mode_of(top), 0555u) << "folders keep their mode";
}

TEST_F(Permissions, RecursiveExactKeepsSpecialBitsAndExecutability) {
  const fs::path top = folder("tree", 0700);
  // The request is 0755 throughout. The script had an execute bit and gets it in full, while
  // notes.txt had none and ends at 0644. The folder shared keeps its set-group-ID bit, giving
  // 02755.
  const std::vector<ModeCase> cases = {
      {"tree/script", 0700, 0755},
      {"tree/notes.txt", 0600, 0644},
      {"tree/shared", 02700, 02755},
      {"tree/shared/inner.txt", 0640, 0644},
  };
  file("tree/script", 0700);
  file("tree/notes.txt", 0600);
  folder("tree/shared", 02700);
  file("tree/shared/inner.txt", 0640);
  const auto outcome = apply_permission_change(
      uri(top), {.mode = ExactMode{0755}, .recursive = true}, nullptr, nullptr);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().sentence;
  EXPECT_EQ(mode_of(top), 0755u);
  expect_modes(root_, cases);
}

TEST_F(Permissions, RecursiveAddRemoveGivesEverythingBelowTheFoldersResultingBits) {
  // The folder's bits are worked out once and replace what each item below had; a file
  // without execute gets none, and every item keeps its own set-id and sticky bits.
  const fs::path top = folder("tree", 0757);
  file("tree/private.txt", 0600);
  file("tree/open.txt", 0666);
  file("tree/tool", 0777);
  folder("tree/sub", 0777);
  file("tree/sub/key", 0400);
  folder("tree/shared", 02700);
  const auto outcome = apply_permission_change(
      uri(top), {.mode = AddRemoveMode{.add = 0, .remove = 0002}, .recursive = true}, nullptr,
      nullptr);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().sentence;
  EXPECT_EQ(mode_of(top), 0755u);
  expect_modes(root_, {{"tree/private.txt", 0600, 0644},
                       {"tree/open.txt", 0666, 0644},
                       {"tree/tool", 0777, 0755},
                       {"tree/sub", 0777, 0755},
                       {"tree/sub/key", 0400, 0644},
                       {"tree/shared", 02700, 02755}});

  // Nothing added or removed still gives everything below the folder's own bits.
  ::chmod(top.c_str(), 0750);
  const auto same = apply_permission_change(
      uri(top), {.mode = AddRemoveMode{.add = 0, .remove = 0}, .recursive = true}, nullptr, nullptr);
  ASSERT_TRUE(same.has_value());
  // The folder's own 0750 is passed down: the tool gets 0750, private.txt gets 0640 without
  // execute, and shared keeps its extra bit as 02750.
  expect_modes(root_, {{"tree/private.txt", 0644, 0640}, {"tree/tool", 0755, 0750}, {"tree/shared", 02755, 02750}});
}

TEST_F(Permissions, RemovingTheOwnersExecuteBitWritesTheFolderAfterItsContents) {
  const fs::path top = folder("tree", 0755);
  folder("tree/sub", 0755);
  file("tree/sub/run", 0700);
  file("tree/sub/text", 0644);
  // Taking 0100 from 0755 leaves 0655. The run file had an execute bit and receives 0655 as it
  // stands, while text had none and gets 0644.
  const auto outcome = apply_permission_change(
      uri(top), {.mode = AddRemoveMode{.add = 0, .remove = 0100}, .recursive = true}, nullptr,
      nullptr);
  // Writing a folder first would lock the owner out before its contents were reached.
  ::chmod(top.c_str(), 0755);
  ::chmod((top / "sub").c_str(), 0755);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().sentence;
  expect_modes(root_, {{"tree/sub/run", 0700, 0655}, {"tree/sub/text", 0644, 0644}});
}

TEST_F(Permissions, OtherRequestsStopAtTheFirstFailure) {
  if (is_root()) GTEST_SKIP() << "needs a folder its owner cannot list";
  // A mode without the owner's execute bit is written after the contents, so the locked
  // folder is never opened up and cannot be listed.
  const fs::path top = folder("tree", 0755);
  folder("tree/locked", 0000);
  // 0600 has no owner execute bit, which is what puts the folder's own write after its contents.
  const auto outcome = apply_permission_change(
      uri(top), {.mode = ExactMode{0600}, .recursive = true}, nullptr, nullptr);
  ::chmod((top / "locked").c_str(), 0700);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().kind, GioFailure::Kind::PermissionDenied);
  EXPECT_EQ(outcome.error().sentence, "Access is denied.");
  EXPECT_EQ(mode_of(top), 0755u) << "the walk stopped before the top folder was written";
}

TEST_F(Permissions, AFolderWhoseEntriesCannotBeReadIsNamedOrStopsTheChange) {
  if (is_root()) GTEST_SKIP() << "needs a folder its owner cannot search";
  struct Case {
    const char* what;
    PermissionChange request;
    GioFailure::Kind kind;
    const char* sentence;
  };
  // The same obstacle gives two outcomes: a read-only request names the folder and carries on,
  // while an exact mode stops with the error itself.
  const std::vector<Case> cases = {
      {"read-only", {.mode = ReadOnlyMode{true}, .recursive = true}, GioFailure::Kind::Other,
       "These items could not be changed: shut"},
      {"exact", {.mode = ExactMode{0600}, .recursive = true}, GioFailure::Kind::PermissionDenied,
       "Access is denied."},
  };
  for (const auto& c : cases) {
    // The tree is built afresh in each round, since the first one leaves open.txt read-only. The
    // removal at the end of the loop makes room for it.
    const fs::path top = folder("tree", 0755);
    file("tree/open.txt", 0644);
    folder("tree/shut", 0755);
    file("tree/shut/inside.txt", 0644);
    // Listable but not searchable: the names are there, their details are not.
    ::chmod((top / "shut").c_str(), 0444);
    const auto outcome = apply_permission_change(uri(top), c.request, nullptr, nullptr);
    ::chmod((top / "shut").c_str(), 0755);
    ASSERT_FALSE(outcome.has_value()) << c.what;
    EXPECT_EQ(outcome.error().kind, c.kind) << c.what;
    EXPECT_EQ(outcome.error().sentence, c.sentence) << c.what;
    EXPECT_EQ(mode_of(top / "shut" / "inside.txt"), 0644u) << c.what;
    // The rest of a read-only change is still made.
    if (c.kind == GioFailure::Kind::Other) {
      EXPECT_EQ(mode_of(top / "open.txt"), 0444u);
    }
    fs::remove_all(top);
  }
}

TEST_F(Permissions, TheGroupIsWrittenBeforeARefusedOwner) {
  if (is_root()) GTEST_SKIP() << "needs an owner change that is refused";
  // The first call with a size of zero returns the number of groups and the second fills the list.
  // An error gives -1, which is raised to 0 so that the resize stays valid.
  std::vector<gid_t> groups(::getgroups(0, nullptr));
  groups.resize(std::max(0, ::getgroups(static_cast<int>(groups.size()), groups.data())));
  // An unprivileged user may give a file to another group they belong to, so the group half of the
  // request can succeed while the owner half is refused.
  const auto other = std::ranges::find_if(groups, [](gid_t g) { return g != ::getegid(); });
  if (other == groups.end()) GTEST_SKIP() << "needs a second group of this user";
  const fs::path plain = file("plain", 0644);
  // User 0 is root, and giving a file away needs privilege. Writing the owner first would fail
  // before the group was touched.
  const auto outcome = apply_permission_change(
      uri(plain), {.owner = 0, .group = *other, .mode = ExactMode{0644}}, nullptr, nullptr);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().kind, GioFailure::Kind::PermissionDenied);
  struct stat st{};
  ASSERT_EQ(::lstat(plain.c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, *other) << "the group the user may give is set";
  EXPECT_EQ(st.st_uid, ::geteuid());
}

// A folder that can be listed but whose entries cannot be looked at (read without search
// permission): its children are left as they were, which is never reported as success.
TEST_F(Permissions, AFolderWhoseChildrenCannotBeLookedAtIsNotPassedOver) {
  if (is_root()) GTEST_SKIP() << "needs a folder its owner cannot search";
  const fs::path top = folder("tree", 0755);
  struct Case {
    const char* what;
    PermissionChange request;
    // Left empty when the request stops at the first error, in which case the kind of failure is
    // checked instead.
    std::optional<std::string> sentence;  // the read-only change names the folder and goes on
  };
  const Case cases[] = {
      {"read-only", {.mode = ReadOnlyMode{true}, .recursive = true}, "These items could not be changed: dim"},
      {"remove the search bits", {.mode = AddRemoveMode{.add = 0, .remove = 0111}, .recursive = true}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The second round finds these items in place already, so these calls put their modes back.
    folder("tree/dim", 0755);
    file("tree/dim/f.txt", 0666);
    file("tree/z.txt", 0666);
    ::chmod((top / "dim").c_str(), 0644);
    const auto outcome = apply_permission_change(uri(top), c.request, nullptr, nullptr);
    ::chmod((top / "dim").c_str(), 0755);
    ASSERT_FALSE(outcome.has_value());
    // Nothing inside dim could be looked at, so its file must keep 0666 under both requests.
    EXPECT_EQ(mode_of(top / "dim/f.txt"), 0666u);
    if (c.sentence) {
      EXPECT_EQ(outcome.error().sentence, *c.sentence);
      EXPECT_EQ(mode_of(top / "z.txt"), 0444u) << "the rest of the tree is still changed";
    } else {
      EXPECT_EQ(outcome.error().kind, GioFailure::Kind::PermissionDenied) << outcome.error().sentence;
    }
  }
}

TEST_F(Permissions, SingleItemsAndRefusals) {
  const fs::path plain = file("plain", 0644);
  // The request holds a bit above 07777, which is dropped: 010640 is written as 0640.
  ASSERT_TRUE(
      apply_permission_change(uri(plain), {.mode = ExactMode{010640}}, nullptr, nullptr).has_value());
  EXPECT_EQ(mode_of(plain), 0640u);

  const auto missing =
      apply_permission_change(uri(root_ / "missing"), {.mode = ExactMode{0600}}, nullptr, nullptr);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(),
            (GioFailure{GioFailure::Kind::NotFound, "The system cannot find the file specified."}));

  // A Windows path is no usable address here, so it is refused before any file is looked at.
  const auto refused = apply_permission_change("C:\\Windows", {.mode = ExactMode{0600}}, nullptr,
                                               nullptr);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, GioFailure::Kind::InvalidAddress);
  EXPECT_FALSE(refused.error().sentence.empty());

  GCancellable* cancellable = g_cancellable_new();
  // Cancelled before the call starts, so the file must still have the 0640 from the first step.
  g_cancellable_cancel(cancellable);
  const auto cancelled =
      apply_permission_change(uri(plain), {.mode = ExactMode{0600}}, cancellable, nullptr);
  g_object_unref(cancellable);
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error().kind, GioFailure::Kind::Cancelled);
  EXPECT_EQ(mode_of(plain), 0640u);

  // Owner and group already right: nothing is written, so no privilege is needed.
  const auto same = apply_permission_change(
      uri(plain), {.owner = ::geteuid(), .group = ::getegid(), .mode = ExactMode{0640}}, nullptr,
      nullptr);
  EXPECT_TRUE(same.has_value());
  if (!is_root()) {
    // The mode is already right, so the owner is the one thing left to write and the refusal must
    // come from that.
    const auto to_root =
        apply_permission_change(uri(plain), {.owner = 0, .mode = ExactMode{0640}}, nullptr, nullptr);
    ASSERT_FALSE(to_root.has_value());
    EXPECT_EQ(to_root.error().kind, GioFailure::Kind::PermissionDenied);
  }

  // A chosen link is left alone, and so is its target, and the change says so.
  fs::create_symlink(plain, root_ / "link");
  // A named pipe is neither a file nor a folder, so as a chosen item it is refused in the same way
  // as the link.
  ASSERT_EQ(::mkfifo((root_ / "pipe").c_str(), 0644), 0);
  for (const char* name : {"link", "pipe"}) {
    const auto refused = apply_permission_change(uri(root_ / name), {.mode = ExactMode{0600}}, nullptr, nullptr);
    ASSERT_FALSE(refused.has_value()) << name;
    // A chosen item is named by its full local path, whereas items below a chosen folder are named
    // relative to it.
    EXPECT_EQ(refused.error().sentence, "These items could not be changed: " + (root_ / name).string());
  }
  EXPECT_EQ(mode_of(plain), 0640u);
}

TEST_F(Permissions, TaskRunsOnTheWorkerPoolAndAnswersOnTheMainContext) {
  const fs::path plain = file("plain", 0644);
  GMainContext* context = g_main_context_new();
  // The task's answer is delivered to the context that is the thread's default when it starts, so
  // this has to come before permissions_task(). With another context the loop below would wait
  // without end.
  g_main_context_push_thread_default(context);
  std::optional<PermissionOutcome> result;
  GThread* answered_on = nullptr;
  permissions_task(uri(plain), {.mode = ExactMode{0600}}, nullptr, std::nullopt,
                   [&](PermissionOutcome outcome) {
                     result = std::move(outcome);
                     // Noted inside the callback, so the check further down can tell this thread
                     // from a pool worker.
                     answered_on = g_thread_self();
                   });
  while (!result) g_main_context_iteration(context, TRUE);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  EXPECT_TRUE(result->has_value());
  EXPECT_EQ(answered_on, g_thread_self());
  EXPECT_EQ(mode_of(plain), 0600u);
}

// Snapshot folders are previous versions: no recursive request changes what is inside them.
TEST_F(Permissions, EveryRecursiveRequestLeavesSnapshotFoldersAlone) {
  const fs::path top = folder("tree", 0700);
  file("tree/notes.txt", 0600);
  folder("tree/.snapshots", 0700);
  folder("tree/.snapshots/1", 0700);
  file("tree/.snapshots/1/notes.txt", 0600);
  const auto outcome = apply_permission_change(uri(top), {.mode = ExactMode{0755}, .recursive = true}, nullptr, nullptr);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().sentence;
  EXPECT_EQ(mode_of(root_ / "tree/notes.txt"), 0644u);
  EXPECT_EQ(mode_of(root_ / "tree/.snapshots"), 0700u);
  EXPECT_EQ(mode_of(root_ / "tree/.snapshots/1/notes.txt"), 0600u);
}

// The walk goes one level per call: a tree deeper than its bound is changed down to the bound,
// and the first folder below it is named as not changed, instead of the walk running out of
// stack or descriptors.
TEST_F(Permissions, ADeepTreeIsChangedDownToTheBoundAndTheRestIsNamed) {
  const fs::path top = folder("deep", 0755);
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  // Goes five levels past the bound. Working from one open folder to the next keeps at most two
  // descriptors open, however deep the tree gets.
  for (int level = 0; level < kPermissionWalkDepth + 5; ++level) {
    ASSERT_EQ(::mkdirat(fd, "d", 0755), 0) << level;
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  ::close(fd);
  const auto outcome = apply_permission_change(uri(top), {.mode = ExactMode{0700}, .recursive = true}, nullptr, nullptr);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_TRUE(outcome.error().sentence.starts_with("These items could not be changed:")) << outcome.error().sentence;
  fs::path path = top;
  // Level 0 is the first folder below the top, so levels 0 to kPermissionWalkDepth - 1 are changed
  // and the folder at level kPermissionWalkDepth is the first to keep 0755.
  for (int level = 0; level < kPermissionWalkDepth + 5; ++level) {
    path /= "d";
    EXPECT_EQ(mode_of(path), level < kPermissionWalkDepth ? 0700u : 0755u) << level;
  }
}

// Exactly five names are still listed in full. Seven give the first five and "and 2 more".
TEST(UnchangedItemsSentence, ListsFiveNamesAndCountsTheRest) {
  EXPECT_EQ(unchanged_items_sentence({"a"}), "These items could not be changed: a");
  EXPECT_EQ(unchanged_items_sentence({"a", "b", "c", "d", "e"}),
            "These items could not be changed: a, b, c, d, e");
  EXPECT_EQ(unchanged_items_sentence({"a", "b", "c", "d", "e", "f", "g"}),
            "These items could not be changed: a, b, c, d, e and 2 more");
}

// Here folder says whether the item is a folder, and top whether it is the chosen item itself and
// not one below it. Both change the result for the same request.
TEST(NewPermissionMode, FollowsTheRulesOfEachKind) {
  struct Case {
    ModeChange change;
    std::uint32_t current;
    bool folder;
    bool top;
    std::uint32_t expected;
  };
  // The first row drops the bits above 07777 and keeps the set-id and sticky bits asked for,
  // because the item is the chosen one. Below it, 04644 stays 04644 under 0755: the item's own
  // set-user-ID bit is kept, and no execute bit is given to a file that had none.
  const std::vector<Case> cases = {
      {ExactMode{0107755}, 0644, false, true, 07755},
      {ExactMode{0755}, 04644, false, false, 04644},
      {ExactMode{0755}, 04744, false, false, 04755},
      {ExactMode{0755}, 03700, true, false, 03755},
      {ReadOnlyMode{true}, 06777, false, true, 06555},
      {ReadOnlyMode{true}, 0777, true, false, 0777},
      {ReadOnlyMode{false}, 0444, false, false, 0644},
      {AddRemoveMode{.add = 0111, .remove = 0022}, 0666, false, false, 0755},
      // Set-id and sticky bits change on the chosen item only; the items below keep their own.
      {AddRemoveMode{.add = 01000, .remove = 0}, 01755, true, true, 01755},
      {AddRemoveMode{.add = 01000, .remove = 0}, 0755, true, true, 01755},
      {AddRemoveMode{.add = 01000, .remove = 0}, 0666, false, false, 0666},
      {AddRemoveMode{.add = 0, .remove = 04000}, 04755, false, false, 04755},
      {PermissionChoices{.executable = FlagChoice::Set, .owner = AccessLevel::CanViewAndModify,
                         .group = AccessLevel::CanOnlyView, .others = AccessLevel::NoAccess},
       0600, false, true, 0750},
      // Below the chosen item the executable choice is kept.
      {PermissionChoices{.executable = FlagChoice::Set, .owner = AccessLevel::CanViewAndModify,
                         .group = AccessLevel::CanOnlyView, .others = AccessLevel::NoAccess},
       0600, false, false, 0640},
  };
  for (const auto& c : cases) {
    // The umask is passed as an argument, so these results do not depend on the process: 022 turns
    // 0444 into 0644 when read-only is cleared.
    EXPECT_EQ(new_permission_mode(c.change, c.current, c.folder, c.top, 022), c.expected)
        << std::oct << c.current << " index " << c.change.index();
  }
}

TEST(MergePermissionBits, FolderAndFileRules) {
  using L = AccessLevel;
  using F = FlagChoice;
  struct Case {
    PermissionChoices choices;
    std::uint32_t current;
    bool folder;
    std::uint32_t expected;
  };
  // For the file at 0741, each class is set to read and keeps its own execute bit, which gives 5,
  // 4 and 5. For the file at 0640 with execute set, owner and group gain it but others, who cannot
  // read, do not, giving 0750.
  const std::vector<Case> cases = {
      // Folders: view gives read and execute, modify gives all three; sticky by choice.
      {{.sticky = F::Set, .owner = L::CanViewAndModify, .group = L::CanOnlyView,
        .others = L::NoAccess}, 0, true, 01750},
      {{.sticky = F::Clear, .owner = L::Varying, .group = L::Varying, .others = L::Varying},
       01755, true, 0755},
      {{.sticky = F::Keep, .owner = L::Varying, .group = L::NoAccess, .others = L::Varying},
       07775, true, 07705},
      // Files: the execute part follows the executable choice; sticky always kept.
      {{.executable = F::Keep, .owner = L::CanOnlyView, .group = L::CanOnlyView,
        .others = L::CanOnlyView}, 0741, false, 0545},
      {{.executable = F::Clear, .sticky = F::Set, .owner = L::CanViewAndModify,
        .group = L::NoAccess, .others = L::NoAccess}, 0755, false, 0600},
      // Varying with Set: execute only where the class can read.
      {{.executable = F::Set, .owner = L::Varying, .group = L::Varying, .others = L::Varying},
       0640, false, 0750},
      {{.executable = F::Clear, .owner = L::Varying, .group = L::Varying, .others = L::Varying},
       04755, false, 04644},
      {{.executable = F::Keep, .owner = L::Varying, .group = L::Varying, .others = L::Varying},
       01711, false, 01711},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(merge_permission_bits(c.choices, c.current, c.folder), c.expected)
        << std::oct << c.current;
  }
}

TEST(ProcessUmask, ReadsTheStatusLine) {
  // Text that gives no usable value falls back to 0022: a digit that is not octal, too many
  // digits, an empty value, or no Umask line at all.
  const std::vector<std::pair<const char*, std::uint32_t>> cases = {
      {"Name:\tx\nUmask:\t0077\nState:\tR\n", 0077},
      {"Umask:\t0002\n", 0002},
      {"Umask:\t0009\n", 0022},
      {"Umask:\t000000001\n", 0022},
      {"Umask:\t\n", 0022},
      {"Name:\tx\n", 0022},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(umask_from_status_text(text), value) << text;
  // A value other than the 0022 fallback is set, so a failed read cannot pass for a correct one.
  // The old umask is put back because it is shared by the whole process.
  const mode_t old = ::umask(0027);
  EXPECT_EQ(process_umask(), 0027u);
  ::umask(old);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// Mounting needs a mount namespace of our own: the test runs itself again inside one, where
// the unprivileged test user may mount. A tmpfs is another device; a bind mount of a folder or
// of a single file of the same file system shares the device number and differs only by its
// mount. Everything else in the tree is changed, and the outcome names the mounts left alone.
TEST_F(Permissions, EveryRecursiveRequestStopsAtMountsInsideTheTree) {
  // The variable marks the inner run. Without it this process starts itself again in a new
  // namespace and takes its result from the exit status.
  if (std::getenv("TW_TEST_IN_MOUNT_NAMESPACE") == nullptr) {
    // A trial run finds out whether the system allows such a namespace, so that a refusal skips
    // the test instead of failing it.
    if (std::system("unshare -rm true 2>/dev/null") != 0)
      GTEST_SKIP() << "no private mount namespaces here";
    const std::string self = fs::read_symlink("/proc/self/exe");
    // The filter repeats this test's name and must be changed along with it, or the inner run
    // would pick no test.
    const std::string command = "unshare -rm env TW_TEST_IN_MOUNT_NAMESPACE=1 '" + self +
                                "' --gtest_filter=Permissions.EveryRecursiveRequestStopsAtMountsInsideTheTree";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return;
  }
  const fs::path top = folder("tree", 0755);
  folder("tree/drive", 0755);
  // The mounts are taken down at the end of the test, before TearDown() tries to remove the
  // folders they cover.
  ASSERT_EQ(::mount("none", (top / "drive").c_str(), "tmpfs", 0, "mode=0755"), 0);
  folder("elsewhere", 0755);
  folder("tree/bound", 0755);
  // MS_BIND makes the folder elsewhere appear at tree/bound as well, so a wrong write there would
  // reach a folder outside the tree.
  ASSERT_EQ(::mount((root_ / "elsewhere").c_str(), (top / "bound").c_str(), nullptr, MS_BIND, nullptr), 0);
  file("lone.txt", 0644);
  file("tree/bound.txt", 0644);
  ASSERT_EQ(::mount((root_ / "lone.txt").c_str(), (top / "bound.txt").c_str(), nullptr, MS_BIND, nullptr), 0);
  const std::vector<std::string> untouched = {"tree/drive", "tree/drive/x.txt", "tree/drive/inner",
                                              "tree/bound", "tree/bound/y.txt", "tree/bound.txt"};
  for (const RecursiveModeCase& c : every_recursive_mode()) {
    ::chmod(top.c_str(), 0755);
    // The tree and its mounts are shared by all rounds, so the modes are set again before each
    // request.
    file("tree/a.txt", 0644);
    ::chmod((top / "drive").c_str(), 0755);
    file("tree/drive/x.txt", 0644);
    folder("tree/drive/inner", 0755);
    ::chmod((top / "bound").c_str(), 0755);
    file("tree/bound/y.txt", 0644);
    ::chmod((top / "bound.txt").c_str(), 0644);
    const auto outcome = apply_permission_change(uri(top), {.mode = c.mode, .recursive = true}, nullptr, nullptr);
    if (std::holds_alternative<ReadOnlyMode>(c.mode)) {
      // The Read-only attribute passes over mounts unsaid.
      ASSERT_TRUE(outcome.has_value()) << outcome.error().sentence;
    } else {
      // Any other change says which mounts it left as they were.
      ASSERT_FALSE(outcome.has_value()) << c.mode.index();
      EXPECT_EQ(outcome.error().kind, GioFailure::Kind::Other);
      const std::string& sentence = outcome.error().sentence;
      EXPECT_TRUE(sentence.starts_with("These mounted folders were left as they were: ")) << sentence;
      // The three names are looked for one by one, so the order in which the walk meets them does
      // not matter.
      for (const char* name : {"drive", "bound", "bound.txt"})
        EXPECT_NE(sentence.find(name), std::string::npos) << name << " in " << sentence;
      EXPECT_EQ(sentence.find("a.txt"), std::string::npos) << sentence;
    }
    EXPECT_EQ(mode_of(top / "a.txt"), c.file_after) << c.mode.index();
    for (const std::string& name : untouched) {
      // Matches the modes set at the start of the round: 0755 for folders and 0644 for files.
      const mode_t before = fs::is_directory(root_ / name) ? 0755 : 0644;
      EXPECT_EQ(mode_of(root_ / name), before) << name << " with mode " << c.mode.index();
    }
  }
  ::umount((top / "bound.txt").c_str());
  ::umount((top / "bound").c_str());
  ::umount((top / "drive").c_str());
}

// Without a local path each subfolder is looked at again before it is entered: a real back end
// answers that look as its listing did, so every folder of the tree is still changed.
TEST_F(Permissions, ARemoteTreeIsChangedThroughEverySubfolder) {
  if (!mount_localtest()) GTEST_SKIP() << "GVfs's localtest back end is not available";
  show_sftp_through_localtest();
  const fs::path top = folder("tree", 0755);
  folder("tree/sub", 0755);
  folder("tree/sub/deeper", 0755);
  file("tree/sub/deeper/x.txt", 0644);
  folder("elsewhere", 0755);
  fs::create_symlink(root_ / "elsewhere", top / "link");
  // The local path starts with a slash, so adding it to the host gives a complete sftp URI for the
  // same folder. The modes can then be checked directly on disk.
  const auto outcome = apply_permission_change("sftp://tw-staging" + top.string(),
                                               {.mode = ExactMode{0700}, .recursive = true}, nullptr, nullptr);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().sentence;
  // The folder elsewhere can be reached from the tree through the link alone, so its unchanged
  // 0755 shows the link was not followed.
  expect_modes(root_, {{"tree", 0755, 0700},
                       {"tree/sub", 0755, 0700},
                       {"tree/sub/deeper", 0755, 0700},
                       {"tree/sub/deeper/x.txt", 0644, 0600},
                       {"elsewhere", 0755, 0755}});
}

TEST_F(Permissions, RecursiveChangesNeverFollowLinksToOtherFolders) {
  const fs::path top = folder("tree", 0755);
  folder("elsewhere", 0755);
  const fs::path theirs = file("elsewhere/theirs.txt", 0644);
  fs::create_symlink(root_ / "elsewhere", top / "sub");
  fs::create_symlink(theirs, top / "file-link");
  file("tree/mine.txt", 0644);
  // Links met below the chosen folder are passed over without being reported, so the request
  // succeeds. A link chosen directly is refused by name instead.
  ASSERT_TRUE(apply_permission_change(uri(top), {.mode = ExactMode{0700}, .recursive = true},
                                      nullptr, nullptr));
  EXPECT_EQ(mode_of(top / "mine.txt"), 0600u);
  EXPECT_EQ(mode_of(root_ / "elsewhere"), 0755u);
  EXPECT_EQ(mode_of(theirs), 0644u);
}

}  // namespace
}  // namespace tw
