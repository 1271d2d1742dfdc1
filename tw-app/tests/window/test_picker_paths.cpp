#include <glib.h>
#include <gtest/gtest.h>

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
  std::vector<LocalPath> answers;
  probe_local_path("file:///tmp", [&](LocalPath answer) { answers.push_back(std::move(answer)); });
  probe_local_path("recent:///", [&](LocalPath answer) { answers.push_back(std::move(answer)); }, 200);
  const gint64 until = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (answers.size() < 2 && g_get_monotonic_time() < until) g_main_context_iteration(nullptr, TRUE);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], (LocalPath{K::Known, "/tmp"}));
  EXPECT_NE(answers[1].kind, K::Known);
  // The time limit that comes after an answer gives nothing more.
  const gint64 settle = g_get_monotonic_time() + 400 * 1000;
  while (g_get_monotonic_time() < settle) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(answers.size(), 2u);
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
