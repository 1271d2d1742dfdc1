// The user icon set loaded from a chosen icon library built byte by byte: the import runs off
// the main thread, and only a choice that is still current is installed.
#include "tw-app/icons/user_icon_loader.hpp"

#include <unistd.h>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "tw-core/icon_files/icon_image.hpp"
#include "tw-core/tests/icon_files/pe_builder.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

fs::path folder_for(const char* name) {
  const fs::path folder = fs::temp_directory_path() / ("icon-loader-" + std::to_string(getpid()) + "-" + name);
  fs::create_directories(folder);
  return folder;
}

std::string library(const fs::path& folder) {
  testing::PeLayout layout;
  const auto png = [](int size) { return encode_icon_png(IconRgba{std::vector<std::uint8_t>(size * size * 4, 0x80), size, size}); };
  layout.types = {{14, true, {{3, {testing::icon_group({{32, 32, 32, 1}, {16, 16, 32, 2}})}}, {16777, {testing::icon_group({{16, 16, 32, 2}})}}}},
                  {3, true, {{1, {png(32)}}, {2, {png(16)}}}}};
  const std::string path = (folder / "imageres.dll.mun").string();
  testing::write_file(path, testing::build_pe(layout));
  return path;
}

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
  EXPECT_EQ(set->slots.at(0)[0].pixels, 16);
  EXPECT_EQ(set->slots.at(0)[1].pixels, 32);
  EXPECT_EQ(set->slots.size(), 1u) << "the delete-confirmation picture has no slot";
  EXPECT_TRUE(resample_icon_texture(0, 32, 1)) << "the pictures decode";
  UserIconSet::install(std::nullopt);
  fs::remove_all(folder);
}

TEST(UserIconLoader, AChoiceReplacedMeanwhileIsDropped) {
  ASSERT_TRUE(gtk_init_check());
  const fs::path folder = folder_for("replaced");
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

}  // namespace
}  // namespace tw
