// The git runner on real repositories: the repository's own commands never run, the output
// and the time are bounded, and the root is found on the folder's own file system.
#include <gtest/gtest.h>
#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tw-core/git/git_runner.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

class GitRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    gchar* dir = g_dir_make_tmp("tw-git-XXXXXX", nullptr);
    base_ = dir;
    g_free(dir);
    repo_ = base_ / "repo";
    fs::create_directories(repo_ / "sub");
    sh("git init -q -b main repo && cd repo && git config user.email t@e && git config user.name t && "
       "echo a > a.txt && git add a.txt && git commit -qm one && "
       "git init -q --bare ../remote.git && git remote add origin ../remote.git && git push -q origin main && "
       "git branch -q -u origin/main && echo b > b.txt && git add b.txt && git commit -qm two");
    // Commands the repository's own configuration names; none may run.
    const fs::path marker = base_ / "ran";
    const fs::path hook = base_ / "hook.sh";
    std::ofstream(hook) << "#!/bin/sh\ntouch '" << marker.string() << "'\ncat\n";
    fs::permissions(hook, fs::perms::owner_all);
    sh("cd repo && git config core.fsmonitor '" + hook.string() + "' && git config core.pager '" + hook.string() +
       "' && git config pager.status true");
  }
  void TearDown() override { fs::remove_all(base_); }
  void sh(const std::string& script) {
    const std::string full = "cd '" + base_.string() + "' && (" + script + ") >/dev/null 2>&1";
    ASSERT_EQ(std::system(full.c_str()), 0) << script;
  }
  GitRunLimits limits() { return GitRunLimits{std::chrono::steady_clock::now() + std::chrono::seconds(20)}; }
  fs::path base_, repo_;
};

TEST_F(GitRunner, StatusRunsWithoutTheRepositorysMonitorOrPagerAndIgnoresInheritedGitVariables) {
  g_setenv("GIT_DIR", (base_ / "elsewhere").c_str(), TRUE);
  g_setenv("GIT_CONFIG_PARAMETERS", "'core.fsmonitor'='true'", TRUE);
  const auto out = run_git(GitCommand{repo_ / "sub", repo_, {"status", "--porcelain=v2", "--branch", "-z"}}, limits());
  g_unsetenv("GIT_DIR");
  g_unsetenv("GIT_CONFIG_PARAMETERS");
  ASSERT_TRUE(out);
  EXPECT_NE(out->find("# branch.head main"), std::string::npos);
  EXPECT_NE(out->find("# branch.ab +1 -0"), std::string::npos);
  EXPECT_FALSE(fs::exists(base_ / "ran"));
}

// The user's own settings reach git: a global configuration named by GIT_CONFIG_GLOBAL decides
// which files are ignored, as it does in the user's terminal.
TEST_F(GitRunner, TheUsersOwnGitSettingsAreKept) {
  const fs::path config = base_ / "user.gitconfig", excludes = base_ / "user.ignore";
  std::ofstream(excludes) << "*.log\n";
  std::ofstream(config) << "[core]\n\texcludesFile = " << excludes.string() << "\n";
  std::ofstream(repo_ / "run.log") << "l";
  std::ofstream(repo_ / "new.txt") << "n";
  const auto status = [&] {
    return run_git(GitCommand{repo_, repo_, {"status", "--porcelain=v2", "-z", "--untracked-files=all"}}, limits());
  };
  const auto before = status();
  ASSERT_TRUE(before);
  EXPECT_NE(before->find("? run.log"), std::string::npos) << "without the user's setting the log is untracked";
  g_setenv("GIT_CONFIG_GLOBAL", config.c_str(), TRUE);
  const auto after = status();
  g_unsetenv("GIT_CONFIG_GLOBAL");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->find("? run.log"), std::string::npos) << "the user's global excludes file counts";
  EXPECT_NE(after->find("? new.txt"), std::string::npos);
  // The settings git itself sets for the run still win over the user's.
  const auto env = git_environment(repo_);
  for (const char* fixed : {"LC_ALL=C", "GIT_OPTIONAL_LOCKS=0", "GIT_TERMINAL_PROMPT=0"})
    EXPECT_EQ(std::count(env.begin(), env.end(), std::string(fixed)), 1) << fixed;
}

// Showing differences never runs the repository's external diff or text conversion.
TEST_F(GitRunner, DifferencesRunNeitherTheRepositorysExternalDiffNorItsTextConversion) {
  const fs::path marker = base_ / "diffed";
  const fs::path program = base_ / "diff.sh";
  std::ofstream(program) << "#!/bin/sh\ntouch '" << marker.string() << "'\n[ -f \"$1\" ] && cat \"$1\"\nexit 0\n";
  fs::permissions(program, fs::perms::owner_all);
  sh("cd repo && git config diff.external '" + program.string() + "' && git config diff.conv.textconv '" +
     program.string() + "' && echo '*.txt diff=conv' > .gitattributes && echo c >> b.txt");
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"diff"}, {"diff", "HEAD~1"}, {"log", "-p", "-1"}, {"show", "HEAD"}, {"-c", "color.ui=never", "diff", "--stat"}}) {
    (void)run_git(GitCommand{repo_, repo_, arguments}, limits());
    EXPECT_FALSE(fs::exists(marker)) << arguments.front() << " ran the repository's diff program";
  }
  // The repository does name them: plain git runs them.
  ASSERT_NE(std::system(("cd '" + repo_.string() + "' && git --no-pager -c core.fsmonitor=false diff </dev/null >/dev/null 2>&1").c_str()), -1);
  EXPECT_TRUE(fs::exists(marker));
}

// A partial clone that lacks its HEAD tree would fetch it on status, running the upload-pack
// command its own configuration names.
TEST_F(GitRunner, StatusOfAPartialCloneNeverFetchesThroughTheRepositorysUploadPack) {
  sh("git -C repo config uploadpack.allowFilter true && "
     "git clone -q --no-checkout --filter=tree:0 \"file://$PWD/repo\" lacking");
  const fs::path marker = base_ / "fetched";
  const fs::path upload = base_ / "upload.sh";
  std::ofstream(upload) << "#!/bin/sh\ntouch '" << marker.string() << "'\nexec git-upload-pack \"$@\"\n";
  fs::permissions(upload, fs::perms::owner_all);
  sh("git -C lacking config remote.origin.uploadpack '" + upload.string() + "'");
  const fs::path clone = base_ / "lacking";
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"status", "--porcelain=v2", "--branch", "-z"}, {"status"}, {"diff", "--stat", "HEAD"}}) {
    (void)run_git(GitCommand{clone, clone, arguments}, limits());
    EXPECT_FALSE(fs::exists(marker)) << arguments.front() << " ran the repository's upload-pack";
  }
  // The repository is as hostile as it means to be: a plain status still runs the command.
  ASSERT_NE(std::system(("cd '" + clone.string() + "' && git status >/dev/null 2>&1").c_str()), -1);
  EXPECT_TRUE(fs::exists(marker)) << "the clone was not missing its tree";
}

TEST_F(GitRunner, RunsAreBoundedAndOnlyExpectedStatusesCount) {
  GitCommand log{repo_, repo_, {"log", "--format=%H"}};
  GitRunLimits small = limits();
  small.output_limit = 40;  // two hashes and their line feeds are 82 bytes
  EXPECT_FALSE(run_git(log, small));
  small.output_limit = 82;
  EXPECT_TRUE(run_git(log, small));  // exactly the limit is accepted

  GitRunLimits late{std::chrono::steady_clock::now() - std::chrono::seconds(1)};
  EXPECT_FALSE(run_git(GitCommand{repo_, repo_, {"status"}}, late));
  std::atomic<bool> cancel{true};
  GitRunLimits cancelled = limits();
  cancelled.cancel = &cancel;
  EXPECT_FALSE(run_git(log, cancelled));

  GitCommand filters{repo_, repo_, {"config", "-z", "--get-regexp", "^filter\\."}};
  EXPECT_FALSE(run_git(filters, limits()));  // no match exits with 1
  GitRunLimits one = limits();
  one.allow_exit_one = true;
  EXPECT_EQ(run_git(filters, one).value_or("x"), "");
}

// A process that git leaves behind holding its output open cannot keep the run past its deadline.
TEST_F(GitRunner, OutputHeldOpenPastTheDeadlineGivesNothing) {
  const fs::path bin = base_ / "bin";
  fs::create_directories(bin);
  std::ofstream(bin / "git") << "#!/bin/sh\necho printed\n(sleep 6 &)\nexit 0\n";
  fs::permissions(bin / "git", fs::perms::owner_all);
  const std::string path = g_getenv("PATH");
  g_setenv("PATH", (bin.string() + ":" + path).c_str(), TRUE);
  const auto out = run_git(GitCommand{repo_, repo_, {"status"}},
                           GitRunLimits{std::chrono::steady_clock::now() + std::chrono::seconds(1)});
  g_setenv("PATH", path.c_str(), TRUE);
  EXPECT_FALSE(out) << "the output never ended before the deadline";
}

TEST_F(GitRunner, FindsTheRootFromBelowButNotInsideDotGit) {
  EXPECT_EQ(find_git_root(repo_ / "sub").value_or(""), repo_);
  EXPECT_EQ(find_git_root(repo_).value_or(""), repo_);
  EXPECT_FALSE(find_git_root(repo_ / ".git"));
  EXPECT_FALSE(find_git_root(base_));
  EXPECT_FALSE(find_git_root("relative/path"));
  // The environment stops git from looking above the root found.
  const auto env = git_environment(repo_);
  EXPECT_NE(std::find(env.begin(), env.end(), "GIT_CEILING_DIRECTORIES=" + base_.string()), env.end());
  for (const auto& e : env) EXPECT_FALSE(e.starts_with("GIT_DIR=")) << e;
}

}  // namespace
}  // namespace tw
