// Volumes found again by their keys and mounted, the mount that holds a location (the innermost
// one), and the three ways of letting a mount go, each refused before a question when the mount
// cannot do it. The drives are scripted: a stick, an image mounted inside it, a volume waiting
// to be mounted and a phone.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "tw-app/tests/support/scripted_drives/scripted_drives_env.hpp"
#include "tw-core/network/volumes.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
fs::path scripts;

std::string uri_of(const fs::path& path) {
  GLibPtr<char> uri{g_filename_to_uri(path.c_str(), nullptr, nullptr)};
  return uri.get();
}

std::string log_text() {
  std::ifstream in(scripts / "drives.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

template <typename T>
T wait_for(std::optional<T>& slot) {
  const gint64 end = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (!slot && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(slot.has_value());
  return std::move(*slot);
}

GVolume* volume_named(const std::vector<Ref<GVolume>>& volumes, const char* name) {
  for (const auto& v : volumes)
    if (GLibPtr<char> n{g_volume_get_name(v.get())}; std::string_view(n.get()) == name) return v.get();
  return nullptr;
}

TEST(Volumes, KeysMountsAndActions) {
  auto monitor = adopt(g_volume_monitor_get());
  const auto current_volumes = [&] { return volumes_of(monitor.get()); };
  const auto current_mounts = [&] { return mounts_of(monitor.get()); };
  const fs::path stick = scripts / "stick", image = stick / "image", later = scripts / "later";
  const auto volumes = current_volumes();
  EXPECT_EQ(volume_key(volume_named(volumes, "Backup Stick")), "1234-ABCD");
  EXPECT_EQ(volume_key(volume_named(volumes, "Image")), "/dev/loop7") << "no UUID: the device file";
  EXPECT_EQ(volume_key(volume_named(volumes, "Later")), "Later") << "nothing else: the name";

  // The innermost mount holds a location; the stick is never taken for the image.
  const auto mounts = current_mounts();
  struct Case {
    std::string location;
    const char* mount;
  };
  for (const Case& c : {Case{uri_of(image / "inside"), "Image"}, Case{uri_of(image), "Image"},
                        Case{uri_of(stick), "Backup Stick"}, Case{uri_of(stick / "other"), "Backup Stick"}}) {
    auto found = find_user_mount(mounts, c.location, false);
    ASSERT_TRUE(found) << c.location;
    GLibPtr<char> name{g_mount_get_name(found->get())};
    EXPECT_STREQ(name.get(), c.mount) << c.location;
  }
  EXPECT_EQ(find_user_mount(mounts, uri_of(scripts / "elsewhere"), false).error().kind(),
            MountError::Kind::NoUserMount);
  EXPECT_EQ(find_user_mount(mounts, uri_of(image), true).error().kind(), MountError::Kind::OperationRunning);
  // An outside request names a mount's root, never a place inside one.
  for (const auto& [location, root] : std::vector<std::pair<std::string, bool>>{
           {uri_of(stick), true}, {uri_of(stick) + "/", true}, {uri_of(image), true},
           {uri_of(image / "inside"), false}, {uri_of(stick / "other"), false}, {"not an address", false}})
    EXPECT_EQ(is_mount_root(mounts, location), root) << location;

  // Mounting by key: a mounted volume gives its root at once, a waiting one mounts.
  GMountOperation* operation = g_mount_operation_new();
  std::optional<std::expected<std::string, MountError>> root;
  mount_volume_by_key(volumes, "1234-ABCD", operation, [&](auto r) { root = std::move(r); });
  auto at_once = wait_for(root);
  ASSERT_TRUE(at_once) << at_once.error().message();
  EXPECT_EQ(*at_once, uri_of(stick));
  EXPECT_EQ(log_text().find("mount stick"), std::string::npos) << "not mounted again";
  root.reset();
  mount_volume_by_key(volumes, "Later", operation, [&](auto r) { root = std::move(r); });
  auto mounted = wait_for(root);
  ASSERT_TRUE(mounted) << mounted.error().message();
  EXPECT_EQ(*mounted, uri_of(later));
  root.reset();
  mount_volume_by_key(volumes, "gone", operation, [&](auto r) { root = std::move(r); });
  EXPECT_EQ(wait_for(root).error().kind(), MountError::Kind::VolumeGone);

  // What a mount cannot do is refused before any question; a refusal of the system is its error.
  struct Action {
    const char* mount;
    UnmountKind kind;
    std::optional<MountError::Kind> error;
    const char* logged;
  };
  const auto find = [&](const char* name) {
    for (const auto& m : current_mounts())
      if (GLibPtr<char> n{g_mount_get_name(m.get())}; std::string_view(n.get()) == name) return m;
    return Ref<GMount>{};
  };
  for (const Action& a : {Action{"Backup Stick", UnmountKind::Eject, MountError::Kind::NotEjectable, nullptr},
                          Action{"Image", UnmountKind::SafelyRemove, MountError::Kind::NotRemovable, nullptr},
                          Action{"Image", UnmountKind::Disconnect, MountError::Kind::UnmountRefused, nullptr},
                          Action{"Image", UnmountKind::Eject, MountError::Kind::Gio, "eject-refused image"},
                          Action{"Later", UnmountKind::Disconnect, std::nullopt, "unmount later"}}) {
    Ref<GMount> mount = find(a.mount);
    ASSERT_TRUE(mount) << a.mount;
    std::optional<std::expected<void, MountError>> outcome;
    run_volume_action(mount.get(), a.kind, operation, [&](auto r) { outcome = std::move(r); });
    auto done = wait_for(outcome);
    if (a.error) {
      ASSERT_FALSE(done) << a.mount;
      EXPECT_EQ(done.error().kind(), *a.error) << a.mount;
    } else {
      EXPECT_TRUE(done) << a.mount;
    }
    if (a.logged != nullptr) {
      EXPECT_NE(log_text().find(a.logged), std::string::npos) << a.logged;
    }
  }
  EXPECT_EQ(log_text().find("eject stick"), std::string::npos);
  EXPECT_EQ(log_text().find("stop image"), std::string::npos);
  g_object_unref(operation);
}

}  // namespace
}  // namespace tw

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  tw::scripts = tw::use_scripted_drives("tw-volumes-XXXXXX");
  // Written before anything starts GIO: a change later would plug the drives in anew.
  const fs::path stick = tw::scripts / "stick", image = stick / "image", later = tw::scripts / "later";
  fs::create_directories(image / "inside");
  fs::create_directories(later);
  std::ofstream(tw::scripts / "drives.ini")
      << "[stick]\nname=Backup Stick\nkind=removable\nroot=" << stick.string()
      << "\nmounted=true\ncan-eject=false\ncan-stop=true\ncan-unmount=true\nuuid=1234-ABCD\n"
      << "[image]\nname=Image\nkind=optical\nroot=" << image.string()
      << "\nmounted=true\ncan-eject=true\ncan-stop=false\ncan-unmount=false\ndevice=/dev/loop7\nrefuse=eject\n"
      << "[later]\nname=Later\nkind=removable\nroot=" << later.string()
      << "\nmounted=false\ncan-eject=true\ncan-unmount=true\n";
  const int result = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(tw::scripts, ec);
  return result;
}
