#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <pthread.h>

#include <fstream>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/search/cache.hpp"
#include "tw-app/app_context/item_services.hpp"
#include "tw-app/app_context/known_folders.hpp"
#include "tw-app/application/state.hpp"
#include "tw-app/icons/picture_set.hpp"
#include "tw-app/icons/user_glyphs.hpp"
#include "tw-app/icons/user_icons.hpp"
#include "tw-app/settings_store/settings_reports.hpp"
#include "tw-app/tests/support/captured_log.hpp"
#include "tw-app/theme/skin.hpp"

namespace {

TEST(ContextServices, ConstructionBuildsTheServicesAndPlacesChangedRefreshesTheLookup) {
  gtk_init();
  gchar* dir = g_dir_make_tmp("tw-services-XXXXXX", nullptr);
  std::filesystem::path folder = dir;
  g_free(dir);
  auto* app = GTK_APPLICATION(g_object_new(GTK_TYPE_APPLICATION, "application-id",
                                           "io.orvalend.ServicesTest", "flags",
                                           G_APPLICATION_NON_UNIQUE, nullptr));
  ASSERT_TRUE(g_application_register(G_APPLICATION(app), nullptr, nullptr));
  {
    tw::ThemeDetection detection = tw::detect_theme(gdk_display_get_default());
    auto state = tw::AppState::create(app, tw::Skin::with_providers(gdk_display_get_default()),
                                      detection, tw::LoadedSettings{tw::Settings::open_in(folder)});
    tw::AppContext& context = tw::AppContext::of(state->context());

    ASSERT_TRUE(context.versions);
    EXPECT_EQ(context.versions->sources_file(), folder / "snapshot-sources.json");
    ASSERT_TRUE(context.folder_relocation);
    EXPECT_EQ(context.folder_relocation->state_directory, folder);
    ASSERT_TRUE(context.search_cache);
    ASSERT_TRUE(context.search_cache->service);
    EXPECT_EQ(context.search_cache->request_serial, 1u);
    EXPECT_NE(context.search_cache->poll_timer, 0u);
    std::weak_ptr<tw::IndexWorkerSlot> slot = context.search_cache->service->worker_slot;
    // The real index in the test's cache folder.
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<tw::IndexWorker>>(slot.lock()->wait()));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(g_get_user_cache_dir()) / "orvalend" / "search.sqlite3"));

    const char* desktop = g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP);
    ASSERT_NE(desktop, nullptr);
    EXPECT_EQ(tw::known_folder_kind(desktop), tw::StandardFolder::Desktop);
    tw::set_known_folder_lookup({});
    context.broadcast_places_changed();
    EXPECT_EQ(tw::known_folder_kind(std::string(desktop) + "/"), tw::StandardFolder::Desktop);

    // The state goes with the context, and with it the tick thread.
    state.reset();
    for (int i = 0; i < 6000 && !slot.expired(); ++i) {
      // Answers still on their way hold the slot until the main loop hands them over.
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(slot.expired());
  }
  g_object_unref(app);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// Choosing icon files in the settings starts their load, and the loaded set is installed for
// that choice; switching the files off drops it again.
TEST(ContextServices, IconFilePreferencesLoadAndDropTheUserIconSet) {
  gtk_init();
  gchar* dir = g_dir_make_tmp("tw-icon-files-XXXXXX", nullptr);
  std::filesystem::path folder = dir;
  g_free(dir);
  auto* app = GTK_APPLICATION(g_object_new(GTK_TYPE_APPLICATION, "application-id", "io.orvalend.IconFilesTest",
                                           "flags", G_APPLICATION_NON_UNIQUE, nullptr));
  ASSERT_TRUE(g_application_register(G_APPLICATION(app), nullptr, nullptr));
  const auto wait_for = [](auto done) {
    const gint64 end = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
    return done();
  };
  {
    tw::ThemeDetection detection = tw::detect_theme(gdk_display_get_default());
    auto state = tw::AppState::create(app, tw::Skin::with_providers(gdk_display_get_default()), detection,
                                      tw::LoadedSettings{tw::Settings::open_in(folder)});
    tw::AppContext& context = tw::AppContext::of(state->context());
    EXPECT_EQ(tw::user_icon_set_status().load, tw::IconSetLoad::None);
    // As the settings page changes a preference: a transaction that announces its change.
    const auto change = [&](const tw::PreferencesPatch& patch) {
      context.queue_settings_transaction(
          [patch](tw::Settings& s) -> tw::SettingsResult {
            if (auto applied = tw::Settings::apply_patch(s, patch); !applied) return std::unexpected(applied.error());
            return {};
          },
          nullptr, {}, tw::AppContext::SettingsScope::Preferences);
    };

    tw::PreferencesPatch patch;
    patch.use_icon_files = true;
    patch.icon_files = tw::TextList{(folder / "missing.dll").string()};
    change(patch);
    // A file that cannot be read gives an empty set, installed for the choice.
    EXPECT_TRUE(wait_for([] { return tw::user_icon_set_status().load == tw::IconSetLoad::Loaded; }));
    EXPECT_NE(tw::UserIconSet::current(), nullptr);
    EXPECT_EQ(tw::user_icon_set_status().slots_found, 0u);

    tw::PreferencesPatch off;
    off.use_icon_files = false;
    change(off);
    EXPECT_TRUE(wait_for([] { return tw::user_icon_set_status().load == tw::IconSetLoad::None; }));
    EXPECT_EQ(tw::UserIconSet::current(), nullptr);

    // The file edited outside: the reload applies its icon files too.
    std::ofstream(folder / "settings.json", std::ios::trunc)
        << R"({"version": 2, "preferences": {"useIconFiles": true, "iconFiles": [")" << (folder / "missing.dll").string()
        << R"("]}})";
    tw::reload_settings(state->context());
    EXPECT_TRUE(wait_for([] { return tw::user_icon_set_status().load == tw::IconSetLoad::Loaded; }));
    EXPECT_NE(tw::UserIconSet::current(), nullptr);

    // A folder of Explorer pictures is read while icon files are on, and let go when they go off.
    const std::filesystem::path pictures = folder / "pictures";
    // In every variant: which one is current follows the appearance.
    for (std::string_view variant : tw::kPictureVariantFolders) {
      std::filesystem::create_directories(pictures / variant);
      std::ofstream(pictures / variant / "windows.refresh.svg") << "<svg></svg>";
    }
    tw::PreferencesPatch explorer;
    explorer.explorer_icons = pictures.string();
    change(explorer);
    EXPECT_TRUE(wait_for([] { return tw::picture_path_for_key("windows.refresh").has_value(); }));
    // So is the chosen symbol font (this one is no font: the failure is its status).
    std::ofstream(folder / "Symbols.ttf") << "not a font";
    tw::PreferencesPatch glyphs;
    glyphs.symbol_font = (folder / "Symbols.ttf").string();
    change(glyphs);
    EXPECT_TRUE(wait_for([] { return tw::user_glyph_status().load == tw::UserGlyphLoad::Failed; }));
    EXPECT_EQ(tw::user_glyph_status().error, "the file is not a TrueType font");
    change(off);
    EXPECT_TRUE(wait_for([] { return !tw::picture_folder().has_value(); }));
    EXPECT_TRUE(wait_for([] { return tw::user_glyph_status().load == tw::UserGlyphLoad::None; }));
  }
  g_object_unref(app);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// When the index thread could not be started, a later pin still reaches the search cache, which
// says why it cannot index it.
TEST(ContextServices, APinChangeAfterAFailedStartSaysWhyItIsNotIndexed) {
  gtk_init();
  gchar* dir = g_dir_make_tmp("tw-no-index-XXXXXX", nullptr);
  std::filesystem::path folder = dir;
  g_free(dir);
  std::filesystem::create_directories(folder / "pinned");
  auto* app = GTK_APPLICATION(g_object_new(GTK_TYPE_APPLICATION, "application-id", "io.orvalend.NoIndexTest", "flags",
                                           G_APPLICATION_NON_UNIQUE, nullptr));
  ASSERT_TRUE(g_application_register(G_APPLICATION(app), nullptr, nullptr));
  tw::testing::CapturedLog warnings;
  {
    tw::ThemeDetection detection = tw::detect_theme(gdk_display_get_default());
    // No thread can get a stack this large, so the index thread cannot start.
    pthread_attr_t before;
    ASSERT_EQ(pthread_getattr_default_np(&before), 0);
    pthread_attr_t impossible;
    pthread_attr_init(&impossible);
    ASSERT_EQ(pthread_attr_setstacksize(&impossible, std::size_t{1} << 50), 0);
    ASSERT_EQ(pthread_setattr_default_np(&impossible), 0);
    auto state = tw::AppState::create(app, tw::Skin::with_providers(gdk_display_get_default()), detection,
                                      tw::LoadedSettings{tw::Settings::open_in(folder)});
    ASSERT_EQ(pthread_setattr_default_np(&before), 0);
    pthread_attr_destroy(&impossible);
    pthread_attr_destroy(&before);
    tw::AppContext& context = tw::AppContext::of(state->context());
    ASSERT_FALSE(context.search_cache->service);
    const auto started = std::ranges::count_if(warnings.texts(), [](const std::string& text) {
      return text.starts_with("The search cache could not start: ");
    });
    EXPECT_EQ(started, 1);

    gchar* uri = g_filename_to_uri((folder / "pinned").c_str(), nullptr, nullptr);
    const std::string pinned = uri;
    g_free(uri);
    std::optional<tw::SettingsResult> saved;
    context.queue_settings_transaction(
        [pinned](tw::Settings& settings) {
          return tw::Settings::set_place(settings, false, false, tw::PlaceRequest{pinned, "Pinned"});
        },
        nullptr, [&](const tw::SettingsResult& result) { saved = result; });
    // The save's completion announces the change: once it ran, the cache has heard of the pin.
    const gint64 end = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
    while (!saved && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
    ASSERT_TRUE(saved && *saved);
    EXPECT_EQ(warnings.count("Could not index the pinned folders: The search cache is not running."), 1u);
  }
  g_object_unref(app);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace
