// Drive formatting through UDisks2: the label and allocation rules, the options sent, the
// service's errors as the user reads them, and the whole procedure against a python3-dbusmock
// stand-in for the service on a private bus that GLib takes for the system bus.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/tests/support/child_process.hpp"
#include "tw-core/integration/drive_format.hpp"

namespace tw {
namespace {

using K = DriveFormatError::Kind;

template <typename F>
bool spin_until(F done, int ms = 10000) {
  const gint64 until = g_get_monotonic_time() + gint64(ms) * 1000;
  while (!done() && g_get_monotonic_time() < until) g_main_context_iteration(nullptr, FALSE);
  return done();
}

// --- The rules -------------------------------------------------------------------------------

TEST(DriveFormatRules, TypesAreComparedExactly) {
  const std::pair<const char*, std::optional<FileSystemKind>> cases[] = {
      {"exfat", FileSystemKind::Exfat}, {"vfat", FileSystemKind::Fat}, {"ntfs", FileSystemKind::Ntfs},
      {"ext4", FileSystemKind::Ext4},   {"ntfs3", std::nullopt},       {"exFAT", std::nullopt},
      {"", std::nullopt},               {"fat", std::nullopt},
  };
  for (const auto& [type, kind] : cases) EXPECT_EQ(file_system_kind_of(type), kind) << type;
}

TEST(DriveFormatRules, AllocationUnitsFollowTheCapacity) {
  const struct {
    FileSystemKind kind;
    std::uint64_t capacity;
    std::size_t count;
  } cases[] = {
      {FileSystemKind::Fat, 65525ull * 512, 1},       {FileSystemKind::Fat, 65525ull * 512 - 1, 0},
      {FileSystemKind::Fat, 65525ull * 1024 - 1, 1},  {FileSystemKind::Fat, 65525ull * 65536, 8},
      {FileSystemKind::Fat, 0, 0},                    {FileSystemKind::Exfat, 0, 17},
      {FileSystemKind::Ntfs, 1, 8},                   {FileSystemKind::Ext4, 1, 3},
  };
  for (const auto& c : cases) {
    const auto sizes = allocation_unit_sizes(c.kind, c.capacity);
    EXPECT_EQ(sizes.size(), c.count) << file_system_type(c.kind) << " " << c.capacity;
    if (!sizes.empty()) { EXPECT_EQ(sizes.front(), c.kind == FileSystemKind::Ext4 ? 1024u : 512u); }
  }
  EXPECT_EQ(allocation_unit_sizes(FileSystemKind::Exfat, 0).back(), 33554432u);
}

TEST(DriveFormatRules, LabelsLoseRefusedCharactersAndStopAtTheLimit) {
  const std::string five = "\u00e9\u00e9\u00e9\u00e9\u00e9";  // ten UTF-8 bytes, five UTF-16 units
  const struct {
    FileSystemKind kind;
    std::string text;
    std::string fitted;
  } cases[] = {
      {FileSystemKind::Exfat, "a:b*c", "abc"},
      {FileSystemKind::Fat, "a.b:c", "abc"},
      {FileSystemKind::Ntfs, "a.b:c*", "a.b:c*"},
      {FileSystemKind::Ext4, "a.b:c*", "a.b:c*"},
      {FileSystemKind::Fat, five + "\u00e9", five},
      {FileSystemKind::Exfat, five + "\u00e9", five + "\u00e9"},
      {FileSystemKind::Fat, "   ", ""},
      {FileSystemKind::Exfat, "  My\tDrive  ", "MyDrive"},
      {FileSystemKind::Ntfs, "\u3000\u0085My\tDrive\v", "My\tDrive"},
      {FileSystemKind::Ext4, "abcdefghijklmnopq", "abcdefghijklmnop"},
      {FileSystemKind::Exfat, "ab\U0001F600cdefghij", "ab\U0001F600cdefghi"},
  };
  for (const auto& c : cases) EXPECT_EQ(fit_drive_label(c.kind, c.text), c.fitted) << c.text;
  EXPECT_EQ(fit_label_insertion(FileSystemKind::Fat, "abcdefghij", "k.lm"), "k");
  EXPECT_EQ(fit_label_insertion(FileSystemKind::Fat, "abcdefghijkl", "m"), "");
  EXPECT_EQ(fit_label_insertion(FileSystemKind::Exfat, "", " a:b "), " ab ");
}

std::string options_text(const FormatRequest& request) {
  GVariant* options = g_variant_ref_sink(format_options(request));
  gchar* text = g_variant_print(options, FALSE);
  std::string out = text;
  g_free(text);
  g_variant_unref(options);
  return out;
}

TEST(DriveFormatRules, FormatOptionsCarryTheMakersArguments) {
  const struct {
    FormatRequest request;
    const char* text;
  } cases[] = {
      {{FileSystemKind::Fat, "USB.STICK", 4096, true},
       "{'label': <'USBSTICK'>, 'update-partition-type': <true>, 'mkfs-args': <['-F', '32', '-s', '8']>}"},
      {{FileSystemKind::Exfat, "x", 4096, false},
       "{'label': <'x'>, 'update-partition-type': <true>, 'erase': <'zero'>, 'mkfs-args': <['-c', '4096']>}"},
      {{FileSystemKind::Ext4, "x", 4096, true},
       "{'label': <'x'>, 'update-partition-type': <true>, 'take-ownership': <true>, 'mkfs-args': <['-b', '4096']>}"},
      {{FileSystemKind::Ntfs, "x", std::nullopt, true}, "{'label': <'x'>, 'update-partition-type': <true>}"},
      {{FileSystemKind::Ntfs, "x", 3000, true}, "{'label': <'x'>, 'update-partition-type': <true>}"},
      {{FileSystemKind::Fat, "x", 3000, true},
       "{'label': <'x'>, 'update-partition-type': <true>, 'mkfs-args': <['-F', '32']>}"},
  };
  for (const auto& c : cases) EXPECT_EQ(options_text(c.request), c.text);
}

TEST(DriveFormatRules, ServiceErrorsBecomeTheUsersText) {
  const struct {
    const char* name;  // null: a local error
    K kind;
    const char* text;
  } cases[] = {
      {nullptr, K::ServiceUnavailable, "Formatting needs the UDisks service, which is not available."},
      {"org.freedesktop.UDisks2.Error.Cancelled", K::Cancelled, "Formatting was cancelled."},
      {"org.freedesktop.UDisks2.Error.NotAuthorizedDismissed", K::Cancelled, "Formatting was cancelled."},
      {"org.freedesktop.UDisks2.Error.NotAuthorized", K::NotAuthorized, "You are not allowed to format this drive."},
      {"org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain", K::NotAuthorized,
       "You are not allowed to format this drive."},
      {"org.freedesktop.UDisks2.Error.DeviceBusy", K::DeviceBusy,
       "The drive is in use. Close the files and programs using it, then try again."},
      {"org.freedesktop.UDisks2.Error.Failed", K::Failed, "Tidewell was unable to complete the format."},
      {"org.freedesktop.DBus.Error.ServiceUnknown", K::ServiceUnavailable,
       "Formatting needs the UDisks service, which is not available."},
      {"com.example.Other", K::Failed, "Tidewell was unable to complete the format."},
  };
  for (const auto& c : cases) {
    GError* error = c.name != nullptr ? g_dbus_error_new_for_dbus_error(c.name, "mkfs said no")
                                      : g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CLOSED, "closed");
    const DriveFormatError mapped = DriveFormatError::from_dbus_error(error);
    EXPECT_EQ(mapped.kind, c.kind) << (c.name ? c.name : "local");
    EXPECT_EQ(mapped.message(), c.text) << (c.name ? c.name : "local");
    if (c.kind == K::Failed && c.name != nullptr && std::string_view(c.name).starts_with("org.freedesktop.UDisks2")) {
      EXPECT_EQ(mapped.detail, "mkfs said no") << "the remote name is taken off";
    }
    g_error_free(error);
  }
  GError* not_mounted = g_dbus_error_new_for_dbus_error("org.freedesktop.UDisks2.Error.NotMounted", "x");
  EXPECT_TRUE(is_disks_error(not_mounted, "NotMounted"));
  EXPECT_FALSE(is_disks_error(not_mounted, "Mounted"));
  g_error_free(not_mounted);
}

// --- The service -----------------------------------------------------------------------------

using testing_support::spawn;
using testing_support::stop;

// A private bus that GLib takes for the system bus, for the whole test program.
class SystemBus : public ::testing::Environment {
 public:
  void SetUp() override {
    int out = -1;
    pid_ = spawn({"dbus-daemon", "--config-file=/usr/share/dbus-1/session.conf", "--nofork", "--print-address=1"}, &out);
    ASSERT_GT(pid_, 0);
    std::string address;
    char c = 0;
    while (read(out, &c, 1) == 1 && c != '\n') address.push_back(c);
    close(out);
    ASSERT_FALSE(address.empty());
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
  }
  void TearDown() override { stop(pid_); }

 private:
  GPid pid_ = 0;
};

GDBusConnection* system_bus() {
  static GDBusConnection* bus = [] {
    GError* error = nullptr;
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!connection) {
      ADD_FAILURE() << "no private system bus: " << error->message;
      std::abort();
    }
    return connection;
  }();
  return bus;
}

bool name_has_owner(const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(system_bus(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
  gboolean owned = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  return owned;
}

constexpr const char* kBlock = "/org/freedesktop/UDisks2/block_devices/sdb1";

// Property reads as the real service answers them: an interface the object lacks is InvalidArgs.
constexpr const char* kGetAll = R"(
if args[0] in self.props:
    ret = self.props[args[0]]
else:
    raise dbus.exceptions.DBusException('No such interface', name='org.freedesktop.DBus.Error.InvalidArgs')
)";

// The disks service's manager and one block device, with methods given as Python by each test.
class DisksStandIn {
 public:
  DisksStandIn() {
    pid_ = spawn({"python3", "-m", "dbusmock", "--system", kDisksBusName, "/org/freedesktop/UDisks2/Manager",
                  "org.freedesktop.UDisks2.Manager"});
    EXPECT_TRUE(spin_until([] { return name_has_owner(kDisksBusName); }));
  }
  ~DisksStandIn() {
    stop(pid_);
    spin_until([] { return !name_has_owner(kDisksBusName); });
  }
  void call(const char* path, const char* method, GVariant* args) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(system_bus(), kDisksBusName, path, "org.freedesktop.DBus.Mock",
                                                  method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    ASSERT_TRUE(reply) << method << ": " << error->message;
    g_variant_unref(reply);
  }
  void method(const char* path, const char* interface, const char* name, const char* in, const char* out,
              const char* code) {
    call(path, "AddMethod", g_variant_new("(sssss)", interface, name, in, out, code));
  }
  // The block device sdb1 and what ResolveDevice answers for it.
  void add_block(const char* properties, bool with_filesystem) {
    method("/org/freedesktop/UDisks2/Manager", "org.freedesktop.UDisks2.Manager", "ResolveDevice", "a{sv}a{sv}", "ao",
           "ret = [dbus.ObjectPath('/org/freedesktop/UDisks2/block_devices/sdb1')] "
           "if args[0]['path'] == '/dev/sdb1' else []");
    call("/org/freedesktop/UDisks2/Manager", "AddObject",
         g_variant_new("(ss@a{sv}@a(ssss))", kBlock, "org.freedesktop.UDisks2.Block",
                       g_variant_parse(G_VARIANT_TYPE_VARDICT, properties, nullptr, nullptr, nullptr),
                       g_variant_new_array(G_VARIANT_TYPE("(ssss)"), nullptr, 0)));
    method(kBlock, "org.freedesktop.DBus.Properties", "GetAll", "s", "a{sv}", kGetAll);
    if (with_filesystem)
      call(kBlock, "AddProperties",
           g_variant_new("(s@a{sv})", "org.freedesktop.UDisks2.Filesystem",
                         g_variant_parse(G_VARIANT_TYPE_VARDICT, "{'MountPoints': <@aay []>}", nullptr, nullptr, nullptr)));
  }
  // How often the block device's method was called.
  std::size_t calls(const char* name) {
    GVariant* reply = g_dbus_connection_call_sync(system_bus(), kDisksBusName, kBlock, "org.freedesktop.DBus.Mock",
                                                  "GetMethodCalls", g_variant_new("(s)", name), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply == nullptr) return 0;
    GVariant* list = g_variant_get_child_value(reply, 0);
    const std::size_t n = g_variant_n_children(list);
    g_variant_unref(list);
    g_variant_unref(reply);
    return n;
  }
  // The label the last SetLabel call sent, or nothing without one.
  std::optional<std::string> set_label_sent() {
    GVariant* reply = g_dbus_connection_call_sync(system_bus(), kDisksBusName, kBlock, "org.freedesktop.DBus.Mock",
                                                  "GetMethodCalls", g_variant_new("(s)", "SetLabel"), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply == nullptr) return std::nullopt;
    GVariant* list = g_variant_get_child_value(reply, 0);
    std::optional<std::string> label;
    if (const std::size_t n = g_variant_n_children(list); n > 0) {
      GVariant* call = g_variant_get_child_value(list, n - 1);
      GVariant* args = g_variant_get_child_value(call, 1);
      GVariant* first = g_variant_get_child_value(args, 0);
      GVariant* text = g_variant_get_variant(first);
      if (g_variant_is_of_type(text, G_VARIANT_TYPE_STRING)) label = g_variant_get_string(text, nullptr);
      g_variant_unref(text);
      g_variant_unref(first);
      g_variant_unref(args);
      g_variant_unref(call);
    }
    g_variant_unref(list);
    g_variant_unref(reply);
    return label;
  }

 private:
  GPid pid_ = 0;
};

constexpr const char* kProperties =
    "{'Drive': <objectpath '/org/freedesktop/UDisks2/drives/Stick'>, 'IdUUID': <'1234-ABCD'>, "
    "'IdLabel': <'OLD'>, 'Size': <uint64 8000000000>, 'ReadOnly': <false>, 'IdType': <'vfat'>}";

DriveRecordResult resolve(const char* device) {
  std::optional<DriveRecordResult> out;
  resolve_drive_record(system_bus(), device, [&](DriveRecordResult r) { out = std::move(r); });
  EXPECT_TRUE(spin_until([&] { return out.has_value(); }, 30000));
  return out.value_or(std::unexpected(DriveFormatError{}));
}

FormatResult format(const DriveRecord& record, const FormatRequest& request) {
  std::optional<FormatResult> out;
  format_drive(system_bus(), record, request, [&](FormatResult r) { out = std::move(r); });
  EXPECT_TRUE(spin_until([&] { return out.has_value(); }, 30000));
  return out.value_or(std::unexpected(DriveFormatError{}));
}

TEST(DisksService, DrivesAreReadFromTheirDeviceFile) {
  {
    // No service on the bus at all.
    const auto missing = resolve("/dev/sdb1");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, K::ServiceUnavailable);
  }
  DisksStandIn disks;
  disks.add_block(kProperties, true);
  const auto record = resolve("/dev/sdb1");
  ASSERT_TRUE(record) << record.error().message();
  EXPECT_EQ(record->object_path, kBlock);
  EXPECT_EQ(record->drive, "/org/freedesktop/UDisks2/drives/Stick");
  EXPECT_EQ(record->uuid, "1234-ABCD");
  EXPECT_EQ(record->label, "OLD");
  EXPECT_EQ(record->size, 8000000000u);
  EXPECT_FALSE(record->read_only);
  EXPECT_TRUE(record->has_filesystem);
  EXPECT_EQ(record->kind, FileSystemKind::Fat);
  // A device the service cannot resolve to any object is gone, not a service failure.
  const auto unknown = resolve("/dev/sdz9");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind, K::NoLongerConnected);
}

TEST(DisksService, AnEmptyPartitionIsFormattedWithoutAnUnmountAndMountedAfter) {
  DisksStandIn disks;
  disks.add_block("{'Size': <'not a number'>, 'IdType': <'ntfs3'>}", false);
  disks.method(kBlock, "org.freedesktop.UDisks2.Block", "Format", "sa{sv}", "", "");
  disks.method(kBlock, "org.freedesktop.UDisks2.Filesystem", "Mount", "a{sv}", "s", "ret = '/media/stick'");
  const auto record = resolve("/dev/sdb1");
  ASSERT_TRUE(record);
  EXPECT_FALSE(record->has_filesystem);
  EXPECT_EQ(record->size, 0u);
  EXPECT_EQ(record->kind, std::nullopt);
  const auto done = format(*record, FormatRequest{FileSystemKind::Exfat, "NEW", std::nullopt, true});
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(done->note, std::nullopt);
  EXPECT_EQ(disks.calls("Unmount"), 0u);
  EXPECT_EQ(disks.calls("Format"), 1u);
  EXPECT_EQ(disks.calls("Mount"), 1u);
}

TEST(DisksService, AFailedFormatMountsAgainWhatItUnmounted) {
  DisksStandIn disks;
  disks.add_block(kProperties, true);
  disks.method(kBlock, "org.freedesktop.UDisks2.Filesystem", "Unmount", "a{sv}", "", "");
  disks.method(kBlock, "org.freedesktop.UDisks2.Block", "Format", "sa{sv}", "",
               "raise dbus.exceptions.DBusException('mkfs.vfat failed', name='org.freedesktop.UDisks2.Error.Failed')");
  disks.method(kBlock, "org.freedesktop.UDisks2.Filesystem", "Mount", "a{sv}", "s",
               "raise dbus.exceptions.DBusException('no', name='org.freedesktop.UDisks2.Error.Failed')");
  const auto record = resolve("/dev/sdb1");
  ASSERT_TRUE(record);
  const auto done = format(*record, FormatRequest{FileSystemKind::Fat, "NEW", std::nullopt, true});
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().kind, K::RemountFailed);
  EXPECT_EQ(done.error().message(), "Tidewell was unable to complete the format. The drive could not be mounted again.");
  EXPECT_EQ(disks.calls("Unmount"), 1u);
  EXPECT_EQ(disks.calls("Mount"), 1u);
}

// Another device in the old one's place, or a read-only one, is never touched.
TEST(DisksService, OnlyTheDriveTheDialogReadIsFormatted) {
  DisksStandIn disks;
  disks.add_block(kProperties, true);
  disks.method(kBlock, "org.freedesktop.UDisks2.Filesystem", "Unmount", "a{sv}", "", "");
  disks.method(kBlock, "org.freedesktop.UDisks2.Block", "Format", "sa{sv}", "", "");
  const auto record = resolve("/dev/sdb1");
  ASSERT_TRUE(record);
  DriveRecord other = *record;
  other.size += 512;
  const auto changed = format(other, FormatRequest{});
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error().kind, K::NoLongerConnected);
  DriveRecord locked = *record;
  locked.read_only = true;
  const auto refused = format(locked, FormatRequest{});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "The drive is write-protected.");
  EXPECT_EQ(disks.calls("Unmount"), 0u);
  EXPECT_EQ(disks.calls("Format"), 0u);
}

RelabelResult relabel(const DriveRecord& record, const std::string& label) {
  std::optional<RelabelResult> out;
  relabel_drive(system_bus(), record, label, [&](RelabelResult r) { out = std::move(r); });
  EXPECT_TRUE(spin_until([&] { return out.has_value(); }, 30000));
  return out.value_or(std::unexpected(DriveFormatError{}));
}

constexpr const char* kRefused =
    "raise dbus.exceptions.DBusException('bad label', name='org.freedesktop.UDisks2.Error.Failed')";

// exFAT and NTFS are unmounted for the new label and mounted again whatever it gave; FAT, ext4
// and other file systems are relabelled mounted; a drive that is not mounted is not mounted
// afterwards. Every label goes out trimmed of Unicode white space, next line and vertical tab
// included.
TEST(DisksService, RenamesUnmountOnlyWhereTheFileSystemNeedsIt) {
  const struct {
    const char* type;
    const char* unmount;  // the Unmount method's code
    const char* set_label;
    std::size_t unmounts, mounts;
    bool remounted;
    const char* error;  // the rename text, or null for success
  } cases[] = {
      {"exfat", "", "", 1, 1, true, nullptr},
      {"ntfs", "", "", 1, 1, true, nullptr},
      {"vfat", "", "", 0, 0, false, nullptr},
      {"ext4", "", "", 0, 0, false, nullptr},
      {"btrfs", "", "", 0, 0, false, nullptr},
      {"exfat", "raise dbus.exceptions.DBusException('no', name='org.freedesktop.UDisks2.Error.NotMounted')", "", 1, 0,
       false, nullptr},
      {"exfat", "", kRefused, 1, 1, false, "Could not rename the drive: bad label"},
      {"exfat",
       "raise dbus.exceptions.DBusException('no', name='org.freedesktop.UDisks2.Error.NotAuthorizedDismissed')", "", 1,
       0, false, "The drive was not renamed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.unmount + c.set_label);
    DisksStandIn disks;
    const std::string properties = std::string("{'Drive': <objectpath '/d'>, 'IdUUID': <'U'>, 'IdLabel': <'OLD'>, "
                                               "'Size': <uint64 1000>, 'IdType': <'") + c.type + "'>}";
    disks.add_block(properties.c_str(), true);
    disks.method(kBlock, "org.freedesktop.UDisks2.Filesystem", "Unmount", "a{sv}", "", c.unmount);
    disks.method(kBlock, "org.freedesktop.UDisks2.Filesystem", "SetLabel", "sa{sv}", "", c.set_label);
    disks.method(kBlock, "org.freedesktop.UDisks2.Filesystem", "Mount", "a{sv}", "s", "ret = '/media/me/NEW DISK'");
    const auto record = resolve("/dev/sdb1");
    ASSERT_TRUE(record);
    const auto done = relabel(*record, "\u0085  NEW DISK\v ");
    const std::optional<std::string> sent = disks.set_label_sent();
    if (sent || c.error == nullptr) {
      EXPECT_EQ(sent, std::optional<std::string>("NEW DISK"));
    }
    if (c.error != nullptr) {
      ASSERT_FALSE(done);
      EXPECT_EQ(rename_error_message(done.error()), c.error);
    } else {
      ASSERT_TRUE(done) << rename_error_message(done.error());
      EXPECT_EQ(done->remounted, c.remounted);
      if (c.remounted) { EXPECT_EQ(done->mount_path, "/media/me/NEW DISK"); }
    }
    EXPECT_EQ(disks.calls("Unmount"), c.unmounts);
    EXPECT_EQ(disks.calls("Mount"), c.mounts);
  }
}

TEST(DisksService, AnExchangedOrReadOnlyDriveIsNotRenamed) {
  DisksStandIn disks;
  disks.add_block("{'Drive': <objectpath '/d'>, 'IdUUID': <'U'>, 'Size': <uint64 1000>, 'IdType': <'exfat'>, "
                  "'ReadOnly': <true>}",
                  true);
  disks.method(kBlock, "org.freedesktop.UDisks2.Filesystem", "Unmount", "a{sv}", "", "");
  const auto record = resolve("/dev/sdb1");
  ASSERT_TRUE(record);
  DriveRecord other = *record;
  other.uuid = "V";
  const auto exchanged = relabel(other, "x");
  ASSERT_FALSE(exchanged);
  EXPECT_EQ(rename_error_message(exchanged.error()), "The drive is no longer connected.");
  const auto locked = relabel(*record, "x");
  ASSERT_FALSE(locked);
  EXPECT_EQ(rename_error_message(locked.error()), "The drive is write-protected.");
  EXPECT_EQ(disks.calls("Unmount"), 0u);
}

}  // namespace
}  // namespace tw

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new tw::SystemBus);
  return RUN_ALL_TESTS();
}
