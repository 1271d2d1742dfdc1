// Checking a typed or dropped place through GIO: folders and shares pass with their normalised
// address, anything else is refused, and a cancelled check stops its query.
#include <gtest/gtest.h>
#include <gio/gio.h>
#include <glib/gstdio.h>

#include <optional>
#include <string>

#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/quick_access.hpp"
#include "tw-core/integration/file_info.hpp"
#include "tw-core/places/place_address.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {
namespace {

// An entry as the listing makes it from what GIO tells of the item.
Entry listed(GFileType type, const char* uri, const char* name, const char* content_type = nullptr,
             const char* target = nullptr) {
  GFile* file = g_file_new_for_uri(uri);
  GFileInfo* info = g_file_info_new();
  g_file_info_set_file_type(info, type);
  g_file_info_set_display_name(info, name);
  if (content_type != nullptr) g_file_info_set_content_type(info, content_type);
  if (target != nullptr)
    g_file_info_set_attribute_string(info, G_FILE_ATTRIBUTE_STANDARD_TARGET_URI, target);
  Entry e = Entry::from_file_info(file, info);
  g_object_unref(info);
  g_object_unref(file);
  return e;
}

TEST(PlaceCheck, EntriesBecomePlacesOnlyWhenTheyAreFolders) {
  const struct {
    Entry entry;
    std::string label;
    std::optional<std::pair<std::string, std::string>> place;  // none: refused
  } cases[] = {
      {listed(G_FILE_TYPE_DIRECTORY, "file:///srv/data/", "data"), "", {{"file:///srv/data", "data"}}},
      {listed(G_FILE_TYPE_DIRECTORY, "file:///srv/data", "data"), "Work", {{"file:///srv/data", "Work"}}},
      {listed(G_FILE_TYPE_SHORTCUT, "network:///nas", "nas", "inode/directory", "smb://nas/"), "",
       {{"smb://nas/", "nas"}}},
      {listed(G_FILE_TYPE_MOUNTABLE, "smb://nas/media", "media"), "", {{"smb://nas/media", "media"}}},
      {listed(G_FILE_TYPE_UNKNOWN, "file:///srv/odd", "odd", "inode/directory"), "", {{"file:///srv/odd", "odd"}}},
      // A server without a share is mountable but holds no folder of its own.
      {listed(G_FILE_TYPE_MOUNTABLE, "smb://nas/", "nas"), "", std::nullopt},
      {listed(G_FILE_TYPE_SHORTCUT, "network:///x", "x"), "", std::nullopt},
      {listed(G_FILE_TYPE_REGULAR, "file:///srv/notes.txt", "notes.txt", "text/plain"), "Notes", std::nullopt},
  };
  for (const auto& c : cases) {
    auto place = place_from_entry(c.entry, c.label);
    ASSERT_EQ(place.has_value(), c.place.has_value()) << c.entry.uri;
    if (place) {
      EXPECT_EQ(place->address, c.place->first) << c.entry.uri;
      EXPECT_EQ(place->label, c.place->second) << c.entry.uri;
    } else {
      EXPECT_EQ(place.error(), "Only folders and network shares can be pinned to Quick access.");
    }
  }
}

TEST(PlaceCheck, RealFoldersFilesAndCancelledChecks) {
  gchar* dir = g_dir_make_tmp("tw-place-check-XXXXXX", nullptr);
  ASSERT_NE(dir, nullptr);
  const std::string folder = std::string(dir) + "/Projects";
  const std::string file = std::string(dir) + "/plan.txt";
  ASSERT_EQ(g_mkdir(folder.c_str(), 0700), 0);
  ASSERT_TRUE(g_file_set_contents(file.c_str(), "x", 1, nullptr));
  const std::string folder_uri = "file://" + folder;

  auto entry = query_entry_for_address(folder_uri, nullptr);
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->kind, EntryKind::Directory);
  EXPECT_EQ(entry->name, "Projects");
  // A missing item is told in the user's sentence for it, not GIO's own words.
  auto missing = query_entry_for_address("file://" + std::string(dir) + "/gone", nullptr);
  ASSERT_FALSE(missing.has_value());
  EXPECT_FALSE(missing.error().cancelled);
  GError* not_found = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No such file or directory");
  EXPECT_EQ(missing.error().text, gio_error_text(not_found).message());
  EXPECT_EQ(missing.error().text.find("getting information"), std::string::npos) << missing.error().text;
  // The address is taken as typed: a plain path and one with a trailing slash name the folder;
  // one the normaliser refuses is refused in its words.
  for (const std::string& typed : {folder, folder + "/", "  " + folder}) {
    auto found = query_entry_for_address(typed, nullptr);
    ASSERT_TRUE(found.has_value()) << typed << ": " << found.error().text;
    EXPECT_EQ(found->uri, folder_uri) << typed;
  }
  auto refused = query_entry_for_address("   ", nullptr);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text, "Enter a local folder path or an SMB address.");

  auto named = check_place_address_task(folder_uri, "", nullptr);
  ASSERT_TRUE(named.has_value()) << named.error();
  EXPECT_EQ(named->address, folder_uri);
  EXPECT_EQ(named->label, "Projects");
  auto typed = check_place_address_task(folder_uri, "Mine", nullptr);
  ASSERT_TRUE(typed.has_value());
  EXPECT_EQ(typed->label, "Mine");
  EXPECT_FALSE(check_place_address_task("file://" + file, "", nullptr).has_value());

  // The editor's time limit cancels: the query itself gives up, for the pin check as well.
  GCancellable* cancelled = g_cancellable_new();
  g_cancellable_cancel(cancelled);
  auto stopped = query_entry_for_address(folder_uri, cancelled);
  ASSERT_FALSE(stopped.has_value());
  EXPECT_TRUE(stopped.error().cancelled);
  EXPECT_FALSE(check_place_address_task(folder_uri, "", cancelled).has_value());
  const std::string one[] = {folder_uri};
  EXPECT_FALSE(check_pin_candidates(one, {}, cancelled).has_value());
  EXPECT_TRUE(check_pin_candidates(one, {}).has_value());
  g_object_unref(cancelled);

  g_remove(file.c_str());
  g_rmdir(folder.c_str());
  g_rmdir(dir);
  g_free(dir);
}

// A place Quick access already shows is taken by its label without asking its server; any other
// address must be a folder, named by itself.
TEST(PlaceCheck, AnAddressBecomesAPinByItsPlaceOrItsFolder) {
  gchar* dir = g_dir_make_tmp("tw-pin-target-XXXXXX", nullptr);
  ASSERT_NE(dir, nullptr);
  const std::string folder = std::string(dir) + "/Projects", file = std::string(dir) + "/plan.txt";
  ASSERT_EQ(g_mkdir(folder.c_str(), 0700), 0);
  ASSERT_TRUE(g_file_set_contents(file.c_str(), "x", 1, nullptr));
  // The folder is shown under a label of its own: only its exact address takes that label.
  const QuickPlace places[] = {{"My NAS", "smb://tw-no-such-nas/media"}, {"Work", "file://" + folder}};
  const struct {
    std::string address;
    std::optional<std::pair<std::string, std::string>> pin;  // none: refused
    const char* refusal;                                      // null: any sentence
  } cases[] = {
      {"smb://tw-no-such-nas/media", {{"smb://tw-no-such-nas/media", "My NAS"}}, nullptr},
      {"file://" + folder + "/", {{"file://" + folder, "Projects"}}, nullptr},
      {"file://" + folder, {{"file://" + folder, "Work"}}, nullptr},
      {"file://" + file, std::nullopt, "Only folders and network shares can be pinned to Quick access."},
      {"file://" + std::string(dir) + "/gone", std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    auto pin = pin_target_for_address(c.address, places);
    ASSERT_EQ(pin.has_value(), c.pin.has_value()) << (pin ? pin->address : pin.error());
    if (pin) {
      EXPECT_EQ(pin->address, c.pin->first);
      EXPECT_EQ(pin->label, c.pin->second);
    } else if (c.refusal) {
      EXPECT_EQ(pin.error(), c.refusal);
    } else {
      EXPECT_FALSE(pin.error().empty());
    }
  }
  g_remove(file.c_str());
  g_rmdir(folder.c_str());
  g_rmdir(dir);
  g_free(dir);
}

// A check that hangs (a server that never answers) is given up at its limit, and the answer
// says it was stopped; one that finishes in time is not.
TEST(PlaceCheck, TheTimeLimitEndsAHungCheck) {
  struct Case {
    bool hangs;
    bool stopped;
  } cases[] = {{true, true}, {false, false}};
  for (const Case& c : cases) {
    std::optional<bool> answer;
    GCancellable* cancellable = g_cancellable_new();
    run_limited_check(
        c.hangs ? 50 : 10000, cancellable,
        [hangs = c.hangs](GCancellable* check) {
          for (int i = 0; hangs && i < 5000 && !g_cancellable_is_cancelled(check); ++i) g_usleep(1000);
        },
        [&answer](bool stopped) { answer = stopped; });
    ASSERT_TRUE(testing::wait_for([&] { return answer.has_value(); }, 20000));
    EXPECT_EQ(*answer, c.stopped);
    EXPECT_EQ(g_cancellable_is_cancelled(cancellable), c.stopped);
    g_object_unref(cancellable);
  }
}

}  // namespace
}  // namespace tw
