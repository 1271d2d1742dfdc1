#include <glib.h>
#include <gtest/gtest.h>

#include <functional>

#include "tw-app/window/picker/local_paths.hpp"
#include "tw-core/location/page_kind.hpp"

namespace tw {
namespace {

using K = LocalPath::Kind;

TEST(PickerLocalPaths, AnswersAtOnceWhereNoProbeIsNeeded) {
  const std::vector<std::pair<std::string, LocalPath>> cases = {
      {"file:///tmp/a%20b", {K::Known, "/tmp/a b"}},
      {std::string(page_kind_address(PageKind::Home)), {K::NotLocal, {}}},
      {std::string(page_kind_address(PageKind::ThisPc)), {K::NotLocal, {}}},
      {"smb://nas/share/x", {}},
  };
  for (const auto& [location, answer] : cases) EXPECT_EQ(quick_local_path(location), answer) << location;
}

TEST(PickerLocalPaths, ItemsOfAProbedFolderNeedNoProbeOfTheirOwn) {
  LocalPathCache cache;
  record_local_path(cache, "smb://nas/share/docs", {K::Known, "/run/gvfs/s/docs"}, cache.generation);
  EXPECT_EQ(cached_local_path(cache, "smb://nas/share/docs"), (LocalPath{K::Known, "/run/gvfs/s/docs"}));
  EXPECT_EQ(cached_local_path(cache, "smb://nas/share/docs/a.txt"), (LocalPath{K::Known, "/run/gvfs/s/docs/a.txt"}));
  EXPECT_EQ(cached_local_path(cache, "smb://nas/share/docs/sub/a.txt"), LocalPath{}) << "two levels down";
  record_local_path(cache, "sftp://h/none", {K::NotLocal, {}}, cache.generation);
  EXPECT_EQ(cached_local_path(cache, "sftp://h/none/x").kind, K::NotLocal);

  // An answer to a probe started before the picker moved on is dropped, and so is Unknown.
  cache.pending.insert(local_path_key("smb://nas/late"));
  const std::uint64_t started = cache.generation++;
  record_local_path(cache, "smb://nas/late", {K::Known, "/late"}, started);
  EXPECT_EQ(cached_local_path(cache, "smb://nas/late"), LocalPath{});
  EXPECT_EQ(cache.pending.size(), 1u);
  record_local_path(cache, "smb://nas/late", {}, cache.generation);
  EXPECT_TRUE(cache.pending.empty());
  EXPECT_FALSE(cache.paths.contains(local_path_key("smb://nas/late")));
}

TEST(PickerLocalPaths, ProbesOffTheMainThread) {
  // Each answer in its own slot: on a loaded machine the second probe's time limit may end
  // before the first probe's worker answers.
  std::vector<LocalPath> local, recent;
  probe_local_path("file:///tmp", [&](LocalPath answer) { local.push_back(std::move(answer)); });
  probe_local_path("recent:///", [&](LocalPath answer) { recent.push_back(std::move(answer)); }, 200);
  const gint64 until = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while ((local.empty() || recent.empty()) && g_get_monotonic_time() < until) g_main_context_iteration(nullptr, TRUE);
  ASSERT_EQ(local.size(), 1u);
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(local[0], (LocalPath{K::Known, "/tmp"}));
  EXPECT_NE(recent[0].kind, K::Known);
  // The time limit that comes after an answer gives nothing more.
  const gint64 settle = g_get_monotonic_time() + 400 * 1000;
  while (g_get_monotonic_time() < settle) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(local.size() + recent.size(), 2u);
}

// A remembered share is looked up among the mounts only once the volume monitor is ready: one
// not ready within its wait gives none (the picker tries its next start folder) and is not
// answered again when it turns ready later; a ready one answers at once, once.
TEST(PickerLocalPaths, MountRootsWaitForTheVolumeMonitorOnlySoLong) {
  std::vector<std::optional<std::vector<std::string>>> answers;
  const auto keep = [&](std::optional<std::vector<std::string>> roots) { answers.push_back(std::move(roots)); };
  const auto spin_for = [](gint64 ms, const std::function<bool()>& done) {
    const gint64 until = g_get_monotonic_time() + ms * 1000;
    while (!done() && g_get_monotonic_time() < until) g_main_context_iteration(nullptr, FALSE);
  };
  std::function<void()> late;
  with_mount_roots(keep, [&](std::function<void()> ready) { late = std::move(ready); });
  EXPECT_TRUE(answers.empty()) << "the wait has only begun";
  spin_for(5000, [&] { return !answers.empty(); });
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], std::nullopt);
  ASSERT_TRUE(late);
  late();
  EXPECT_EQ(answers.size(), 1u) << "a monitor ready after the wait changes nothing";

  with_mount_roots(keep, [](std::function<void()> ready) { ready(); });
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_TRUE(answers[1].has_value());
  spin_for(400, [] { return false; });
  EXPECT_EQ(answers.size(), 2u) << "the wait's end gives nothing more";
}

TEST(PickerLocalPaths, ReadsTypedText) {
  const std::string home = g_get_home_dir();
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"~", home},
      {"~/Docs", home + "/Docs"},
      {"file:///srv/a", "/srv/a"},
      {"smb://nas/share", std::nullopt},
      {"notes/today", "notes/today"},
      {"", ""},
  };
  for (const auto& [text, path] : cases) EXPECT_EQ(local_path_of_text(text), path) << text;
}

}  // namespace
}  // namespace tw
