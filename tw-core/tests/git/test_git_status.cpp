// The Git status of shown folders in real repositories (with a local bare remote and a real
// merge conflict): each child's kind, the branch and counts, the repository's own filter
// drivers switched off, and the places where git must not run.
#include <gtest/gtest.h>
#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tw-core/git/git_status.hpp"
#include "tw-core/tests/support/build_root.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using Kind = GitStatusKind;

// Each test gets its own temporary directory, with the work tree in `repo`. The bare remote,
// marker files and helper scripts go beside the work tree, not in it, so they never turn up as
// untracked children in a report.
class GitStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    gchar* dir = g_dir_make_tmp("tw-git-status-XXXXXX", nullptr);
    base_ = dir;
    g_free(dir);
    repo_ = base_ / "repo";
    // The commit is pushed and `origin/main` set as upstream because git only gives ahead and
    // behind counts for a branch that has one. The ignore rules are committed too, so `.gitignore`
    // itself is unchanged and stays out of the reports.
    sh("git init -q -b main repo && cd repo && git config user.email t@e && git config user.name t && "
       "mkdir -p src/x docs build && echo a > src/a.c && echo y > src/x/y.c && echo d > docs/d.txt && "
       "echo 'build/' > .gitignore && echo '*.log' >> .gitignore && echo keep > keep.txt && "
       "git add -A && git commit -qm one && "
       "git init -q --bare ../remote.git && git remote add origin ../remote.git && git push -q origin main && "
       "git branch -q -u origin/main");
  }
  void TearDown() override { fs::remove_all(base_); }
  // Scripts start in `base_`, hence the leading `cd repo` in most of them. The parentheses make
  // the redirection cover the whole script. A failed ASSERT leaves only this helper: the test is
  // marked failed, but its body goes on.
  void sh(const std::string& script) {
    const std::string full = "cd '" + base_.string() + "' && (" + script + ") >/dev/null 2>&1";
    ASSERT_EQ(std::system(full.c_str()), 0) << script;
  }
  std::optional<GitFolderReport> status(const fs::path& folder) { return run_git_status(folder, nullptr); }
  fs::path base_, repo_;
};

TEST_F(GitStatus, ChildrenOfTheRootAndOfASubfolderTakeTheHeaviestKindBelowThem) {
  // One change of each sort: `new.txt` and `fresh` are untracked, the two files under `src` are
  // edited, `trace.log` and `out.o` match the ignore rules, `docs/two.txt` is staged as new and
  // `keep.txt` is staged as removed.
  sh("cd repo && echo n > new.txt && echo more >> src/a.c && echo more >> src/x/y.c && mkdir fresh && "
     "echo f > fresh/f.txt && echo junk > src/x/trace.log && echo out > build/out.o && "
     "echo two > docs/two.txt && git add docs/two.txt && git rm -q keep.txt");
  const auto root = status(repo_);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->root, repo_);
  // The whole map is compared, so an unchanged child such as `.gitignore` must be absent, while
  // `keep.txt` must be listed although it is no longer on disk.
  const std::unordered_map<std::string, Kind> at_root = {
      {"new.txt", Kind::Untracked}, {"src", Kind::Modified},  {"fresh", Kind::Untracked},
      {"build", Kind::Ignored},     {"docs", Kind::Added},    {"keep.txt", Kind::Deleted},
  };
  EXPECT_EQ(root->children, at_root) << "an ignored file deep inside src does not mark it";
  EXPECT_EQ(root->branch, std::optional<std::string>("main"));
  EXPECT_TRUE(root->commit.has_value());

  const auto src = status(repo_ / "src");
  ASSERT_TRUE(src);
  const std::unordered_map<std::string, Kind> in_src = {{"a.c", Kind::Modified}, {"x", Kind::Modified}};
  EXPECT_EQ(src->children, in_src) << "only entries below src count";
  // The ignored log does show where it is a direct child. One level up, `x` also holds the edited
  // `y.c`, and Modified outweighs Ignored.
  const auto x = status(repo_ / "src" / "x");
  ASSERT_TRUE(x);
  EXPECT_EQ(x->children.at("trace.log"), Kind::Ignored);
}

TEST_F(GitStatus, ConflictsOutweighChangesAndRenamesAreRenamed) {
  // Both branches rewrite `src/a.c`, so the merge stops with a conflict and a non-zero status; `||
  // true` keeps `sh` from failing on it. The edit of `y.c` then puts a plain change under `src` as
  // well, which the conflict must outweigh.
  sh("cd repo && git checkout -q -b side && echo side > src/a.c && git commit -qam side && "
     "git checkout -q main && echo main > src/a.c && git commit -qam main && (git merge -q side || true) && "
     "echo more >> src/x/y.c && git mv docs/d.txt docs/moved.txt");
  const auto report = status(repo_);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->children.at("src"), Kind::Conflicted);
  EXPECT_EQ(report->children.at("docs"), Kind::Renamed);
  const auto docs = status(repo_ / "docs");
  ASSERT_TRUE(docs);
  EXPECT_EQ(docs->children.at("moved.txt"), Kind::Renamed);
  EXPECT_FALSE(docs->children.contains("d.txt")) << "the path before a rename is no child";
}

TEST_F(GitStatus, BranchDetachedHeadAndCountsAgainstTheRemote) {
  // Three commits that are not pushed give ahead 3. The later push moves `origin/main` up to the
  // last of them, and resetting by two commits leaves the branch 2 behind and 0 ahead.
  sh("cd repo && echo 1 >> keep.txt && git commit -qam two && echo 2 >> keep.txt && git commit -qam three && "
     "echo 3 >> keep.txt && git commit -qam four");
  auto report = status(repo_);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->ahead, 3u);
  EXPECT_EQ(report->behind, 0u);
  sh("cd repo && git push -q origin main && git reset -q --hard HEAD~2");
  report = status(repo_);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->ahead, 0u);
  EXPECT_EQ(report->behind, 2u);
  sh("cd repo && git checkout -q --detach HEAD");
  report = status(repo_);
  ASSERT_TRUE(report);
  EXPECT_FALSE(report->branch) << "a detached head has no branch";
  EXPECT_TRUE(report->commit);
  // A fresh repository has a branch name before it has any commit, so the two fields must be
  // filled independently.
  sh("git init -q -b main empty");
  report = status(base_ / "empty");
  ASSERT_TRUE(report);
  EXPECT_FALSE(report->commit) << "no commits yet";
  EXPECT_EQ(report->branch, std::optional<std::string>("main"));
}

TEST_F(GitStatus, TheRepositorysOwnFilterDriversNeverRun) {
  const fs::path marker = base_ / "ran";
  const fs::path driver = base_ / "driver.sh";
  std::ofstream(driver) << "#!/bin/sh\ntouch '" << marker.string() << "'\ncat\n";
  fs::permissions(driver, fs::perms::owner_all);
  // The driver name `a.b` contains a dot itself, so the name has to be taken as everything between
  // the first and the last dot of the key.
  sh("cd repo && git config filter.lfs.clean '" + driver.string() + "' && git config filter.lfs.smudge '" +
     driver.string() + "' && git config filter.a.b.clean '" + driver.string() +
     "' && echo '*.c filter=lfs' > .gitattributes && echo '*.txt filter=a.b' >> .gitattributes && "
     "git config --file ../global.cfg filter.user.clean cat");
  // Clears any mark left by the setup, so that a marker found later can only come from the status
  // run.
  fs::remove(marker);
  // New modification times make git's cached file data stale. Status must then compare contents,
  // which is the moment a clean filter would be run; without the touch the test could pass without
  // trying anything.
  sh("touch repo/src/a.c repo/keep.txt");
  const auto report = status(repo_);
  ASSERT_TRUE(report);
  EXPECT_FALSE(fs::exists(marker)) << "no driver of the repository ran";

  // What the filter query prints, and the arguments that follow from it.
  using namespace std::string_literals;
  // Each entry is a scope, a NUL, then the key, a line feed, the value and another NUL. The `s`
  // suffix keeps the embedded NULs, which a plain C string would be cut at.
  const std::string out = "local\0filter.lfs.clean\n/x\0local\0filter.lfs.smudge\n/x\0local\0filter.a.b.clean\n/x\0"
                          "global\0filter.user.clean\ncat\0"s;
  const auto drivers = repository_filter_drivers(out);
  ASSERT_TRUE(drivers);
  // The clean and smudge keys of `lfs` collapse into one name, and the entry with global scope is
  // dropped.
  EXPECT_EQ(*drivers, (std::vector<std::string>{"lfs", "a.b"})) << "the user's own drivers are left alone";
  const auto args = git_status_arguments(*drivers);
  // Each driver takes three `-c` pairs, six arguments, so two drivers fill indexes 0 to 11 and the
  // next option stands at 12. Git accepts `-c` only ahead of the subcommand, so the overrides must
  // come first.
  const std::vector<std::string> first(args.begin(), args.begin() + 12);
  EXPECT_EQ(first, (std::vector<std::string>{"-c", "filter.lfs.clean=", "-c", "filter.lfs.smudge=", "-c",
                                             "filter.lfs.process=", "-c", "filter.a.b.clean=", "-c",
                                             "filter.a.b.smudge=", "-c", "filter.a.b.process="}));
  EXPECT_EQ(args[12], "--no-optional-locks");
  EXPECT_EQ(args.back(), ".");
}

TEST(GitFilterDrivers, UntrustworthyQueryOutputGivesNoReport) {
  using namespace std::string_literals;
  std::string many;
  // The names d0 to d64 are all different, so this is 65 drivers, one over the limit; the loop
  // below stops at exactly 64, which is still accepted.
  for (int i = 0; i < 65; ++i) many += "local\0filter.d"s + std::to_string(i) + ".clean\nx\0"s;
  std::string sixty_four;
  for (int i = 0; i < 64; ++i) sixty_four += "local\0filter.d"s + std::to_string(i) + ".clean\nx\0"s;
  EXPECT_FALSE(repository_filter_drivers(many)) << "more than 64 drivers";
  EXPECT_EQ(repository_filter_drivers(sixty_four).value_or(std::vector<std::string>{}).size(), 64u);
  EXPECT_FALSE(repository_filter_drivers("local\0filter.x.clean\0local"s)) << "an odd number of pieces";
  EXPECT_FALSE(repository_filter_drivers("local\0filter.nodot\nv\0"s)) << "no subsection";
  // In a `-c key=value` argument the first equals sign ends the key, so a driver with one in its
  // name could not be overridden that way.
  EXPECT_FALSE(repository_filter_drivers("local\0filter.a=b.clean\nv\0"s));
  EXPECT_FALSE(repository_filter_drivers("local\0filter.\xff.clean\nv\0"s)) << "not UTF-8";
  // The fallback holds an element so that a refusal cannot pass for an accepted list without
  // drivers.
  EXPECT_EQ(repository_filter_drivers("").value_or(std::vector<std::string>{"x"}), std::vector<std::string>{});
}

TEST(GitPorcelain, RecordsGiveTheirKindsAndOddOutputGivesNone) {
  using namespace std::string_literals;
  const std::string ordinary = "1 XY N... 100644 100644 100644 0123 4567 ";
  struct Case {
    std::string xy;
    Kind kind;
  };
  // Where the two letters differ in weight the heavier one decides: AD is Deleted, not Added, and
  // AM is Added, not Modified. A type change counts as Modified, and a copy as Renamed.
  const Case cases[] = {{"AD", Kind::Deleted},  {"AM", Kind::Added},   {".T", Kind::Modified},
                        {"R.", Kind::Renamed},  {".C", Kind::Renamed}, {"MD", Kind::Deleted}};
  for (const Case& c : cases) {
    std::string record = ordinary;
    // The pair of status letters sits at offsets 2 and 3, after the record type and a space.
    record.replace(2, 2, c.xy);
    const auto report = parse_git_status(record + "f.txt"s + '\0', "");
    ASSERT_TRUE(report) << c.xy;
    EXPECT_EQ(report->children.at("f.txt"), c.kind) << c.xy;
  }
  // The letters `.M` alone would mean Modified; the record type 2 decides here. The old path
  // follows as a NUL-terminated piece of its own and must be consumed with the record, or it would
  // be read as the next one.
  const auto rename = parse_git_status("2 .M N... 100644 100644 100644 0123 4567 R100 new.txt\0old.txt\0"s, "");
  ASSERT_TRUE(rename);
  EXPECT_EQ(rename->children.at("new.txt"), Kind::Renamed) << "a rename record's change is a rename";
  EXPECT_FALSE(rename->children.contains("old.txt"));
  const auto heads = parse_git_status("# branch.oid (initial)\0# branch.head (detached)\0# branch.ab 3 -x\0"s, "");
  ASSERT_TRUE(heads);
  EXPECT_FALSE(heads->commit || heads->branch);
  EXPECT_EQ(heads->ahead, 0u) << "an ahead part without its sign";
  EXPECT_EQ(heads->behind, 0u);
  // Header lines that are malformed or lack a value are passed over without losing the counts
  // already read, whereas the malformed entry records below void the whole report.
  const auto counts = parse_git_status("# branch.ab +3 -0\0#nospace\0# branch.head\0"s, "");
  ASSERT_TRUE(counts);
  EXPECT_EQ(counts->ahead, 3u);
  EXPECT_FALSE(parse_git_status("X what\0"s, "")) << "an unknown record";
  EXPECT_FALSE(parse_git_status("? \0"s, "")) << "a record too short";
  EXPECT_FALSE(parse_git_status("1 M. N...\0"s, "")) << "too few fields";
  EXPECT_FALSE(parse_git_status("2 R. N... 1 1 1 a b R100 new\0"s, "")) << "a rename without its old path";
  // Paths are given from the repository's root, so with the folder `sub` only `sub/in.txt` leaves
  // a child name.
  const auto outside = parse_git_status("? top.txt\0? sub/in.txt\0? sub/\0"s, "sub");
  ASSERT_TRUE(outside);
  EXPECT_EQ(outside->children.size(), 1u) << "entries outside the folder, and the folder itself, are skipped";
}

TEST_F(GitStatus, NoRunInsideDotGitOnALinkedDotGitOrWithoutGit) {
  EXPECT_FALSE(status(repo_ / ".git" / "refs"));
  sh("mkdir linked && ln -s ../repo/.git linked/.git");
  EXPECT_FALSE(status(base_ / "linked")) << "a .git that is a symbolic link is not a repository";
  sh("cd repo && git worktree add -q ../tree");
  ASSERT_TRUE(fs::is_regular_file(base_ / "tree" / ".git"));
  EXPECT_TRUE(status(base_ / "tree")) << "a linked work tree keeps a .git file";
  const char* path = g_getenv("PATH");
  // The value is copied because the pointer from `g_getenv` may no longer be valid once `g_setenv`
  // has changed the variable.
  const std::string saved = path != nullptr ? path : "";
  g_setenv("PATH", (base_ / "nowhere").c_str(), TRUE);
  const auto without = status(repo_);
  g_setenv("PATH", saved.c_str(), TRUE);
  EXPECT_FALSE(without) << "git missing gives no report and no message";
  // The flag is set before the run starts. The search path is already restored here, so the
  // refusal comes from the flag and not from a missing git.
  auto cancel = std::make_shared<std::atomic<bool>>(true);
  EXPECT_FALSE(run_git_status(repo_, cancel));
}

// The same repository seen through a real FUSE mount: no report, and git is never started there
// (a git on the search path that leaves a mark would show it).
TEST_F(GitStatus, AFuseMountOfTheRepositoryGetsNoRun) {
  if (!g_file_test("/usr/bin/bindfs", G_FILE_TEST_IS_EXECUTABLE) || !fs::exists("/dev/fuse"))
    TW_SKIP_UNLESS_IN_ROOT("needs bindfs and FUSE");
  fs::create_directories(base_ / "seen");
  if (std::system(("bindfs --no-allow-other '" + repo_.string() + "' '" + (base_ / "seen").string() +
                   "' >/dev/null 2>&1").c_str()) != 0)
    TW_SKIP_UNLESS_IN_ROOT("FUSE cannot mount here");
  // The repository must be visible through the mount, otherwise the missing reports would prove
  // nothing.
  ASSERT_TRUE(fs::exists(base_ / "seen" / ".git"));
  sh("mkdir bin && printf '#!/bin/sh\\ntouch %s/ran\\nexec /usr/bin/git \"$@\"\\n' \"$PWD\" > bin/git && chmod +x bin/git");
  const std::string saved = g_getenv("PATH");
  g_setenv("PATH", ((base_ / "bin").string() + ":" + saved).c_str(), TRUE);
  const auto seen = status(base_ / "seen");
  const auto seen_below = status(base_ / "seen" / "src");
  // Read before the run on the real folder, because that run leaves the same mark.
  const bool ran_on_fuse = fs::exists(base_ / "ran");
  const auto own = status(repo_);
  g_setenv("PATH", saved.c_str(), TRUE);
  // Unmounted before `TearDown`, whose recursive removal would otherwise reach the repository's
  // files through the mount.
  std::system(("fusermount -u '" + (base_ / "seen").string() + "' >/dev/null 2>&1 || fusermount3 -u '" +
               (base_ / "seen").string() + "' >/dev/null 2>&1").c_str());
  EXPECT_FALSE(seen);
  EXPECT_FALSE(seen_below);
  EXPECT_FALSE(ran_on_fuse);
  EXPECT_TRUE(own);
  EXPECT_TRUE(fs::exists(base_ / "ran")) << "the marking git is the one that runs";
}

}  // namespace
}  // namespace tw
