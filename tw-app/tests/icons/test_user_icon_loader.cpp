// The user icon set loaded from a chosen icon library built byte by byte: the import runs off
// the main thread, and only a choice that is still current is installed.
#include "tw-app/icons/user_icon_loader.hpp"

#include <unistd.h>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "tw-app/icons/file_icons.hpp"
#include "tw-core/icon_files/icon_image.hpp"
#include "tw-core/tests/icon_files/pe_builder.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// The process id keeps parallel runs apart and the name keeps the tests of one run apart, so no
// test finds the cache of another.
fs::path folder_for(const char* name) {
  const fs::path folder = fs::temp_directory_path() / ("icon-loader-" + std::to_string(getpid()) + "-" + name);
  fs::create_directories(folder);
  return folder;
}

// Builds a library with two icon groups. The last number of each group entry is the id of a
// picture in the second table: group 3 refers to 1 and 2, the 32 and 16 pixel pictures, and group
// 16777 to 2 alone.
std::string library(const fs::path& folder) {
  testing::PeLayout layout;
  // Four bytes a pixel, so the 16 pixel picture is 16 * 16 * 4 = 1024 bytes, all 0x80.
  const auto png = [](int size) { return encode_icon_png(IconRgba{std::vector<std::uint8_t>(size * size * 4, 0x80), size, size}); };
  layout.types = {{14, true, {{3, {testing::icon_group({{32, 32, 32, 1}, {16, 16, 32, 2}})}}, {16777, {testing::icon_group({{16, 16, 32, 2}})}}}},
                  {3, true, {{1, {png(32)}}, {2, {png(16)}}}}};
  const std::string path = (folder / "imageres.dll.mun").string();
  testing::write_file(path, testing::build_pe(layout));
  return path;
}

// The flag is set by a callback that the main loop runs, so it is taken by reference and read
// again after each turn. False means that 20 seconds passed without an answer.
bool wait_for(const bool& flag) {
  const gint64 end = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while (!flag && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, TRUE);
  return flag;
}

TEST(UserIconLoader, AStillCurrentChoiceIsInstalledByKind) {
  ASSERT_TRUE(gtk_init_check());
  const fs::path folder = folder_for("current");
  bool finished = false, installed = false;
  GThread* main_thread = g_thread_self();
  // The second callback answers whether the choice is still current. It says yes only on the main
  // thread, so a question asked from the import's thread would end with installed false.
  load_user_icon_set({library(folder)}, folder / "cache",
                     [main_thread] { return g_thread_self() == main_thread; },
                     [&](bool done) {
                       installed = done;
                       finished = true;
                     });
  ASSERT_TRUE(wait_for(finished));
  EXPECT_TRUE(installed) << "asked on the main thread";
  const UserIconSet* set = UserIconSet::current();
  ASSERT_NE(set, nullptr);
  ASSERT_TRUE(set->slots.contains(0));
  ASSERT_EQ(set->slots.at(0).size(), 2u);
  // The pictures are sorted by size: the library lists 32 before 16.
  EXPECT_EQ(set->slots.at(0)[0].pixels, 16);
  EXPECT_EQ(set->slots.at(0)[1].pixels, 32);
  EXPECT_EQ(set->slots.size(), 1u) << "the delete-confirmation picture has no slot";
  EXPECT_TRUE(user_icon_texture(0, 32, 1)) << "the pictures decode";
  // The set belongs to the whole process, and the next tests expect to start with none installed.
  UserIconSet::install(std::nullopt);
  fs::remove_all(folder);
}

TEST(UserIconLoader, AChoiceReplacedMeanwhileIsDropped) {
  ASSERT_TRUE(gtk_init_check());
  const fs::path folder = folder_for("replaced");
  // Starts as true, so that the false expected below can only come from the callback.
  bool finished = false, installed = true;
  load_user_icon_set({library(folder)}, folder / "cache", [] { return false; }, [&](bool done) {
    installed = done;
    finished = true;
  });
  ASSERT_TRUE(wait_for(finished));
  EXPECT_FALSE(installed);
  EXPECT_EQ(UserIconSet::current(), nullptr);
  fs::remove_all(folder);
}

// The settings' choice of files drives generations: a load for a choice replaced meanwhile is
// never installed, and listeners hear each state with the redraw generation raised before.
TEST(UserIconLoader, OnlyTheLoadOfTheLatestChoiceIsInstalledAndListenersHearEachState) {
  ASSERT_TRUE(gtk_init_check());
  const fs::path folder = folder_for("generations");
  std::vector<IconSetStatus> heard;
  std::vector<std::uint32_t> generations;
  // The listener holds references to these locals, so it has to be gone before the test returns.
  // Setting this to false and causing one more change further down does that.
  bool listening = true;
  add_icon_set_listener([&](const IconSetStatus& status) {
    heard.push_back(status);
    generations.push_back(file_icon_generation());
    return listening;
  });
  const std::uint32_t before = file_icon_generation();
  restart_user_icon_set(7, true);
  bool first_done = false, first_installed = true;
  load_user_icon_set_task({7, {library(folder)}, folder / "cache"}, [&](bool done) {
    first_installed = done;
    first_done = true;
  });
  restart_user_icon_set(8, true);  // another choice before the first load ended
  ASSERT_TRUE(wait_for(first_done));
  EXPECT_FALSE(first_installed);
  EXPECT_EQ(UserIconSet::current(), nullptr);
  // The dropped load leaves the status alone: choice 8 is already waiting for its own result.
  EXPECT_EQ(user_icon_set_status().load, IconSetLoad::Loading);

  bool second_done = false, second_installed = false;
  load_user_icon_set_task({8, {library(folder)}, folder / "cache"}, [&](bool done) {
    second_installed = done;
    second_done = true;
  });
  ASSERT_TRUE(wait_for(second_done));
  EXPECT_TRUE(second_installed);
  ASSERT_NE(UserIconSet::current(), nullptr);
  // The 1 matches the single slot filled from this library.
  EXPECT_EQ(user_icon_set_status(), (IconSetStatus{IconSetLoad::Loaded, 1}));
  EXPECT_FALSE(install_user_icon_set(8, {})) << "a second answer for the same choice changes nothing";

  listening = false;
  // The listener still hears this change and is removed by its answer, so None is the last state
  // in heard.
  restart_user_icon_set(9, false);
  EXPECT_EQ(UserIconSet::current(), nullptr);
  const std::vector<IconSetStatus> expected = {{IconSetLoad::Loading, 0},
                                               {IconSetLoad::Loading, 0},
                                               {IconSetLoad::Loaded, 1},
                                               {IconSetLoad::None, 0}};
  EXPECT_EQ(heard, expected);
  ASSERT_EQ(generations.size(), 4u);
  // Each state heard comes with a generation one higher: the first with before + 1, the fourth
  // with before + 4. A number raised only after the listeners ran would be one too low here.
  for (std::size_t i = 0; i < generations.size(); ++i) EXPECT_EQ(generations[i], before + i + 1) << i;
  restart_user_icon_set(10, false);
  EXPECT_EQ(heard.size(), 4u) << "a listener that answered false is gone";
  fs::remove_all(folder);
}

}  // namespace
}  // namespace tw
