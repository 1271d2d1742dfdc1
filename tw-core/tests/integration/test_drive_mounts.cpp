// The facts of a mount, read from hand-made GIO mounts, volumes and drives, so that the device
// of the volume and of the drive can differ.
#include <gtest/gtest.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tw-core/integration/drive_mounts.hpp"

namespace {

// One object plays a mount, a volume or a drive, as its test needs.
struct FakeDisk {
  // Has to stay the first member: GObject deals in pointers to this part, and fake() casts them
  // straight back to FakeDisk.
  GObject parent;
  char* name;
  char* device;  // "unix-device" of a volume or drive
  GObject* volume;
  GObject* drive;
  gboolean can_eject;
  gboolean can_unmount;
  gboolean can_stop;
};
struct FakeDiskClass {
  GObjectClass parent;
};

void fake_mount_init(GMountIface* iface);
void fake_volume_init(GVolumeIface* iface);
void fake_drive_init(GDriveIface* iface);

// Registers one type with all three interfaces, so G_MOUNT, G_VOLUME and G_DRIVE each accept the
// same object. The macro also defines fake_disk_get_type and the fake_disk_parent_class that the
// finalizer chains to.
G_DEFINE_TYPE_WITH_CODE(FakeDisk, fake_disk, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_MOUNT, fake_mount_init)
                            G_IMPLEMENT_INTERFACE(G_TYPE_VOLUME, fake_volume_init)
                                G_IMPLEMENT_INTERFACE(G_TYPE_DRIVE, fake_drive_init))

FakeDisk* fake(gpointer object) { return reinterpret_cast<FakeDisk*>(object); }

// The frees and clears accept null, so a part that never got a name, volume or drive goes the same
// way as a full mount. The parent's finalize runs last, once the fields are released.
void fake_disk_finalize(GObject* object) {
  FakeDisk* self = fake(object);
  g_free(self->name);
  g_free(self->device);
  g_clear_object(&self->volume);
  g_clear_object(&self->drive);
  G_OBJECT_CLASS(fake_disk_parent_class)->finalize(object);
}
void fake_disk_class_init(FakeDiskClass* klass) { G_OBJECT_CLASS(klass)->finalize = fake_disk_finalize; }
// Nothing to set: GObject hands over zeroed memory, so pointers start as null and flags as FALSE.
void fake_disk_init(FakeDisk*) {}

// The caller frees the result. A null device copies to null, which reads the same as having no
// such identifier.
char* fake_identifier(FakeDisk* self, const char* kind) {
  return g_strcmp0(kind, G_VOLUME_IDENTIFIER_KIND_UNIX_DEVICE) == 0 ? g_strdup(self->device) : nullptr;
}

void fake_mount_init(GMountIface* iface) {
  iface->get_root = [](GMount*) -> GFile* { return g_file_new_for_path("/media/disk"); };
  iface->get_name = [](GMount* m) -> char* { return g_strdup(fake(m)->name); };
  // The getter gives its caller a reference of its own; without the g_object_ref the caller's
  // unref would take the one the mount holds. The drive getter follows the same rule.
  iface->get_volume = [](GMount* m) -> GVolume* {
    return fake(m)->volume != nullptr ? G_VOLUME(g_object_ref(fake(m)->volume)) : nullptr;
  };
  iface->get_drive = [](GMount* m) -> GDrive* {
    return fake(m)->drive != nullptr ? G_DRIVE(g_object_ref(fake(m)->drive)) : nullptr;
  };
  iface->can_unmount = [](GMount* m) -> gboolean { return fake(m)->can_unmount; };
  iface->can_eject = [](GMount* m) -> gboolean { return fake(m)->can_eject; };
}
void fake_volume_init(GVolumeIface* iface) {
  iface->get_identifier = [](GVolume* v, const char* kind) { return fake_identifier(fake(v), kind); };
}
void fake_drive_init(GDriveIface* iface) {
  iface->get_identifier = [](GDrive* d, const char* kind) { return fake_identifier(fake(d), kind); };
  iface->can_stop = [](GDrive* d) -> gboolean { return fake(d)->can_stop; };
}

GObject* part(const char* device, bool can_stop = false) {
  FakeDisk* self = fake(g_object_new(fake_disk_get_type(), nullptr));
  self->device = device != nullptr ? g_strdup(device) : nullptr;
  self->can_stop = can_stop;
  return G_OBJECT(self);
}

struct Case {
  const char* what;
  const char* volume_device;  // nullptr: the volume names none; "-": no volume
  const char* drive_device;   // the same for the drive
  bool can_eject;
  bool drive_can_stop;
  bool shadowed;
  bool want_ejectable;
  bool want_optical;
  bool want_can_stop;
};

}  // namespace

namespace tw {
namespace {

namespace fs = std::filesystem;

class DriveMounts : public ::testing::TestWithParam<Case> {
 protected:
  // The path depends on the process id alone, so cases run in one process share it. TearDown must
  // remove it, or the next case would start with gnome-disks already installed.
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tw-drive-mounts-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "usr/bin");
  }
  void TearDown() override { fs::remove_all(root_); }
  void install_disks() {
    std::ofstream(root_ / "usr/bin/gnome-disks") << "#!/bin/sh\n";
    fs::permissions(root_ / "usr/bin/gnome-disks", fs::perms::owner_all);
  }
  static GMount* mount_of(const Case& c) {
    FakeDisk* self = fake(g_object_new(fake_disk_get_type(), nullptr));
    self->name = g_strdup("Holiday DVD");
    self->can_eject = c.can_eject;
    self->can_unmount = TRUE;
    // g_strcmp0 accepts null, so a null device still differs from "-" and yields a volume that
    // names no device.
    if (g_strcmp0(c.volume_device, "-") != 0) self->volume = part(c.volume_device);
    if (g_strcmp0(c.drive_device, "-") != 0) self->drive = part(c.drive_device, c.drive_can_stop);
    if (c.shadowed) g_mount_shadow(G_MOUNT(self));
    return G_MOUNT(self);
  }
  fs::path root_;
};

TEST_P(DriveMounts, TheVolumeDecidesTheDeviceAndTheDisksProgramIsOfferedOnlyForEjectableOnes) {
  const Case& c = GetParam();
  GMount* mount = mount_of(c);
  // Has to come before install_disks, while the tree still lacks the program. The same mount is
  // read again afterwards, so a difference between the two can only come from that file.
  const MountFacts without = read_mount_facts(mount, root_.string());
  install_disks();
  const MountFacts with = read_mount_facts(mount, root_.string());
  // The facts are compared after this reference is gone, so they must not point into the mount.
  g_object_unref(mount);

  EXPECT_EQ(with.name, "Holiday DVD");
  EXPECT_EQ(with.root_uri, "file:///media/disk");
  EXPECT_EQ(with.can_eject, c.can_eject);
  EXPECT_TRUE(with.can_unmount);
  EXPECT_EQ(with.shadowed, c.shadowed);
  EXPECT_EQ(with.can_stop, c.want_can_stop);
  EXPECT_EQ(with.ejectable_device, c.want_ejectable);
  EXPECT_EQ(with.optical, c.want_optical);
  EXPECT_EQ(with.disks_tool_available, c.want_ejectable);
  EXPECT_EQ(without.ejectable_device, c.want_ejectable);
  EXPECT_FALSE(without.disks_tool_available);
}

// The rows set volume against drive. With volume /dev/sdb1 and drive /dev/sr1 the mount is
// ejectable but not optical, because the volume's device wins. With no volume, or one without a
// device, the drive's /dev/sr0 or /dev/sr2 still makes it optical but never ejectable. The row
// without a drive sets drive_can_stop, yet expects no stop, as mount_of then builds no drive to
// carry the flag.
INSTANTIATE_TEST_SUITE_P(
    Mounts, DriveMounts,
    ::testing::Values(
        Case{"optical volume", "/dev/sr0", "/dev/sr0", true, false, false, true, true, false},
        Case{"volume names a disk, drive an optical path", "/dev/sdb1", "/dev/sr1", true, false, false, true, false, false},
        Case{"no volume: eject alone is no device", "-", "/dev/sr0", true, false, false, false, true, false},
        Case{"no volume and no drive", "-", "-", true, true, false, false, false, false},
        Case{"volume without a device, drive names one", nullptr, "/dev/sr2", true, false, false, false, true, false},
        Case{"a stoppable drive makes the device ejectable", "/dev/sdc1", "/dev/sdc", false, true, true, true, false, true},
        Case{"neither ejects nor stops", "/dev/sda2", "/dev/sda", false, false, false, false, false, false}),
    [](const ::testing::TestParamInfo<Case>& info) {
      std::string name;
      // gtest allows only ASCII letters, digits and underscores in these names, and they must
      // differ: "optical volume" becomes "optical_volume".
      for (const char* p = info.param.what; *p != '\0'; ++p) name += g_ascii_isalnum(*p) ? *p : '_';
      return name;
    });

}  // namespace
}  // namespace tw
