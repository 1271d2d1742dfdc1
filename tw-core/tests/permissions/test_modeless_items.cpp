// Walks over a back end that is not local: items that report no permission bits must not be
// claimed as changed, and a walk that addresses children by path must stay inside the tree.
#include <gio/gio.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "mode_cases.hpp"
#include "tw-core/permissions/permissions.hpp"

namespace tw {
namespace {

// A tiny in-memory tree behind the "sftp" scheme: sftp://host/top holds "with-mode" (0644) and
// "no-mode" (no unix::mode at all). Writes are recorded.
struct Node {
  GFileType type;
  // An empty value makes info_for() leave unix::mode out altogether, which a walk must tell apart
  // from a mode of 0.
  std::optional<std::uint32_t> mode;
};
// The map is ordered by URI, so a listing gives children in a fixed order, such as drive before
// usb. Sentences that name several items can then be compared whole.
std::map<std::string, Node>& tree() {
  static std::map<std::string, Node> nodes;
  return nodes;
}
// Each entry reads "URI attribute number", with the URI that was reached after following links.
// Tests can therefore look for writes inside a folder by the start of the entry.
std::vector<std::string>& writes() {
  static std::vector<std::string> list;
  return list;
}
// What the back end tells of an item's device, inode and mount.
struct Identity {
  // Device and inode together identify an item, so the same inode number on another device is a
  // different item.
  std::uint32_t device = 1;
  std::uint64_t inode = 0;
  bool mount_point = false;
};
// Keyed by the URI left after links are followed. An item without an entry reports no device,
// inode or mount attribute at all, as in the tests that use the tree from SetUp() unchanged.
std::map<std::string, Identity>& identities() {
  static std::map<std::string, Identity> known;
  return known;
}
// Links and where they lead; a folder named in swaps() becomes a link to its value as soon
// as its parent's listing has given it, as if someone swapped it between listing and entering.
std::map<std::string, std::string>& links() {
  static std::map<std::string, std::string> known;
  return known;
}
// An entry is erased when it takes effect, so a swap happens once and must be set again for each
// walk.
std::map<std::string, std::string>& swaps() {
  static std::map<std::string, std::string> pending;
  return pending;
}
// The item a path reaches: links inside the path are followed, the last one only when asked.
std::string resolved(std::string uri, bool follow_last) {
  // One replacement can lead to another link, so the search starts again after each. Eight rounds
  // bound it, so links that point at each other end the loop too.
  for (int round = 0; round < 8; ++round) {
    bool changed = false;
    for (const auto& [link, target] : links()) {
      // The added slash keeps a link named sub from matching a sibling such as subway.
      if (uri.starts_with(link + "/") || (follow_last && uri == link)) {
        uri = target + uri.substr(link.size());
        changed = true;
        break;
      }
    }
    if (!changed) break;
  }
  return uri;
}

// The GObject must stay the first member, because GObject and the casts below treat a pointer to
// the instance as a pointer to its parent. The uri string is owned by the instance and freed in
// its finalizer.
struct FakeFile {
  GObject parent;
  gchar* uri;
};
struct FakeFileClass {
  GObjectClass parent_class;
};
// Declared ahead because the type macro below refers to it, while its body needs the enumerator
// type defined further down.
void fake_file_iface_init(GFileIface* iface);
G_DEFINE_TYPE_WITH_CODE(FakeFile, fake_file, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_FILE, fake_file_iface_init))
void fake_file_finalize(GObject* object) {
  g_free(reinterpret_cast<FakeFile*>(object)->uri);
  // The parent's finalizer has to run as well, after this type has let go of its own string.
  G_OBJECT_CLASS(fake_file_parent_class)->finalize(object);
}
void fake_file_class_init(FakeFileClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = fake_file_finalize;
}
// Nothing to set: GObject hands out zeroed instances, so uri is null until fake_file_new() fills
// it.
void fake_file_init(FakeFile*) {}
// Copies the URI and returns a new reference that the caller must release.
GFile* fake_file_new(const char* uri) {
  auto* file = static_cast<FakeFile*>(g_object_new(fake_file_get_type(), nullptr));
  file->uri = g_strdup(uri);
  return G_FILE(file);
}
// The pointer is borrowed from the file and lasts as long as the file does.
const char* uri_of(GFile* file) { return reinterpret_cast<FakeFile*>(file)->uri; }

// Builds the answer for one item, or returns null when nothing exists where the URI leads. Type,
// mode and identity come from the item reached, while the name comes from the URI asked for, as
// with a link whose target has another name. The caller owns the result.
GFileInfo* info_for(const std::string& uri, bool follow_last = false) {
  const std::string reached = resolved(uri, follow_last);
  const auto found = tree().find(reached);
  if (found == tree().end()) return nullptr;
  GFileInfo* info = g_file_info_new();
  g_file_info_set_file_type(info, found->second.type);
  g_file_info_set_name(info, uri.substr(uri.rfind('/') + 1).c_str());
  if (found->second.mode) g_file_info_set_attribute_uint32(info, "unix::mode", *found->second.mode);
  if (const auto known = identities().find(reached); known != identities().end()) {
    g_file_info_set_attribute_uint32(info, "unix::device", known->second.device);
    g_file_info_set_attribute_uint64(info, "unix::inode", known->second.inode);
    g_file_info_set_attribute_boolean(info, "unix::is-mountpoint", known->second.mount_point);
  }
  return info;
}

// The list is held by pointer because GObject allocates the instance as raw zeroed memory and runs
// no C++ constructors on it. The same zeroing starts next at 0.
struct FakeEnumerator {
  GFileEnumerator parent;
  std::vector<std::string>* children;
  std::size_t next;
};
struct FakeEnumeratorClass {
  GFileEnumeratorClass parent_class;
};
G_DEFINE_TYPE(FakeEnumerator, fake_enumerator, G_TYPE_FILE_ENUMERATOR)
void fake_enumerator_finalize(GObject* object) {
  // The enumerator owns the list that enumerate_children made for it.
  delete reinterpret_cast<FakeEnumerator*>(object)->children;
  G_OBJECT_CLASS(fake_enumerator_parent_class)->finalize(object);
}
void fake_enumerator_class_init(FakeEnumeratorClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = fake_enumerator_finalize;
  auto* e = G_FILE_ENUMERATOR_CLASS(klass);
  e->next_file = [](GFileEnumerator* enumerator, GCancellable*, GError**) -> GFileInfo* {
    auto* self = reinterpret_cast<FakeEnumerator*>(enumerator);
    // Null without an error set is how GIO marks the end of a listing.
    if (self->next >= self->children->size()) return nullptr;
    const std::string child = (*self->children)[self->next++];
    // The details are taken before the swap below, so the listing still reports a folder while a
    // later look at the same URI finds a link.
    GFileInfo* info = info_for(child);
    if (const auto swap = swaps().find(child); swap != swaps().end()) {
      links()[child] = swap->second;
      tree()[child] = {G_FILE_TYPE_SYMBOLIC_LINK, 0777};
      // Inode 999 differs from the one the listing gave, so a second look can tell the item apart
      // by identity as well as by type.
      identities()[child] = {.device = 1, .inode = 999};
      swaps().erase(swap);
    }
    return info;
  };
  e->close_fn = [](GFileEnumerator*, GCancellable*, GError**) -> gboolean { return TRUE; };
}
void fake_enumerator_init(FakeEnumerator*) {}

// Fills in the GFile operations the walk needs. Paths are handled as plain text: a child is its
// parent's URI, a slash and a name.
void fake_file_iface_init(GFileIface* iface) {
  iface->dup = [](GFile* file) { return fake_file_new(uri_of(file)); };
  iface->hash = [](GFile* file) { return g_str_hash(uri_of(file)); };
  iface->equal = [](GFile* a, GFile* b) -> gboolean { return g_str_equal(uri_of(a), uri_of(b)); };
  // This and the null from get_path below make the items look remote, so the walk has to work
  // through GIO by URI instead of opening local folders.
  iface->is_native = [](GFile*) -> gboolean { return FALSE; };
  iface->has_uri_scheme = [](GFile* file, const char* scheme) -> gboolean {
    return g_str_has_prefix(uri_of(file), scheme);
  };
  iface->get_uri_scheme = [](GFile* file) { return g_uri_parse_scheme(uri_of(file)); };
  iface->get_basename = [](GFile* file) { return g_path_get_basename(uri_of(file)); };
  iface->get_path = [](GFile*) -> char* { return nullptr; };
  iface->get_uri = [](GFile* file) { return g_strdup(uri_of(file)); };
  iface->get_parse_name = [](GFile* file) { return g_strdup(uri_of(file)); };
  iface->get_parent = [](GFile*) -> GFile* { return nullptr; };
  iface->prefix_matches = [](GFile* prefix, GFile* file) -> gboolean {
    return g_str_has_prefix(uri_of(file), (std::string(uri_of(prefix)) + "/").c_str());
  };
  iface->get_relative_path = [](GFile* parent, GFile* descendant) -> char* {
    const std::string prefix = std::string(uri_of(parent)) + "/";
    if (!g_str_has_prefix(uri_of(descendant), prefix.c_str())) return nullptr;
    return g_strdup(uri_of(descendant) + prefix.size());
  };
  iface->resolve_relative_path = [](GFile* file, const char* relative) {
    return fake_file_new((std::string(uri_of(file)) + "/" + relative).c_str());
  };
  iface->query_info = [](GFile* file, const char*, GFileQueryInfoFlags flags, GCancellable*,
                         GError** error) -> GFileInfo* {
    // The last link is followed unless the caller asks otherwise, so a walk that leaves out the
    // no-follow flag would be shown the link's target.
    GFileInfo* info = info_for(uri_of(file), (flags & G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS) == 0);
    // GIO expects an error to be set whenever null is returned here.
    if (info == nullptr) g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "missing");
    return info;
  };
  iface->enumerate_children = [](GFile* file, const char*, GFileQueryInfoFlags, GCancellable*,
                                 GError**) -> GFileEnumerator* {
    auto* children = new std::vector<std::string>;
    // Listing a folder follows a link to it, as opening a remote folder does.
    const std::string prefix = resolved(uri_of(file), true) + "/";
    for (const auto& [uri, node] : tree()) {
      if (uri.starts_with(prefix) && uri.find('/', prefix.size()) == std::string::npos) {
        children->push_back(uri);
      }
    }
    // The container property lets GIO build child files from the names in the listing.
    auto* enumerator = static_cast<FakeEnumerator*>(
        g_object_new(fake_enumerator_get_type(), "container", file, nullptr));
    enumerator->children = children;
    return G_FILE_ENUMERATOR(enumerator);
  };
  // Records each write, whatever the attribute, but changes the tree for unix::mode alone.
  iface->set_attribute = [](GFile* file, const char* attribute, GFileAttributeType,
                            gpointer value, GFileQueryInfoFlags, GCancellable*,
                            GError**) -> gboolean {
    // GIO passes a pointer to the value. Reading it as 32 bits fits the mode, owner and group
    // attributes, which are all unsigned 32-bit numbers.
    const std::uint32_t number = *static_cast<guint32*>(value);
    // A remote setstat follows a link whatever the flags ask.
    const std::string reached = resolved(uri_of(file), true);
    writes().push_back(reached + " " + attribute + " " + std::to_string(number));
    if (g_str_equal(attribute, "unix::mode")) tree()[reached].mode = number;
    return TRUE;
  };
}

// Serves as both the URI and the parse-name callback, which share this signature.
GFile* lookup(GVfs*, const char* identifier, gpointer) { return fake_file_new(identifier); }

class ModelessItems : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // GIO refuses a scheme that already has a handler. The RemoteWalk alias forms a second suite
    // with this fixture and runs this set-up again, so the static keeps the first answer and
    // registers once.
    static const bool registered = g_vfs_register_uri_scheme(
        g_vfs_get_default(), "sftp", lookup, nullptr, nullptr, lookup, nullptr, nullptr);
    ASSERT_TRUE(registered);
  }
  // Tests that loop over several requests also call this by hand, so that each round starts from
  // unchanged modes and an empty write list.
  void SetUp() override {
    identities().clear();
    links().clear();
    swaps().clear();
    tree() = {
        {"sftp://host/top", {G_FILE_TYPE_DIRECTORY, 0755}},
        {"sftp://host/top/no-mode", {G_FILE_TYPE_REGULAR, std::nullopt}},
        {"sftp://host/top/with-mode", {G_FILE_TYPE_REGULAR, 0644}},
        {"sftp://host/bare", {G_FILE_TYPE_REGULAR, std::nullopt}},
    };
    writes().clear();
  }
};

TEST_F(ModelessItems, ARecursiveChangeNamesTheItemItCouldNotChange) {
  struct Case {
    ModeChange mode;
  };
  const std::vector<Case> cases = {{ReadOnlyMode{true}}, {ExactMode{0700}},
                                   {AddRemoveMode{.add = 0, .remove = 0022}}};
  for (const auto& c : cases) {
    SetUp();
    const auto outcome = apply_permission_change(
        "sftp://host/top", {.mode = c.mode, .recursive = true}, nullptr, nullptr);
    ASSERT_FALSE(outcome.has_value()) << c.mode.index();
    EXPECT_EQ(outcome.error().kind, GioFailure::Kind::Other);
    // The item is named relative to the chosen folder, and with-mode, which could be changed, is
    // not mentioned.
    EXPECT_EQ(outcome.error().sentence, "These items could not be changed: no-mode");
  }
}

TEST_F(ModelessItems, ReadOnlyStillChangesEverythingElse) {
  const auto outcome = apply_permission_change(
      "sftp://host/top", {.mode = ReadOnlyMode{true}, .recursive = true}, nullptr, nullptr);
  ASSERT_FALSE(outcome.has_value());
  // 0644 without its write bits is 0444, so the failure on no-mode did not stop the walk.
  EXPECT_EQ(tree()["sftp://host/top/with-mode"].mode, 0444u);
}

TEST_F(ModelessItems, ASingleItemWithoutModeIsNotReportedAsChanged) {
  for (const ModeChange mode : {ModeChange{ExactMode{0600}}, ModeChange{AddRemoveMode{.add = 0100}}}) {
    const auto outcome =
        apply_permission_change("sftp://host/bare", {.mode = mode}, nullptr, nullptr);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().sentence,
              "These items could not be changed: sftp://host/bare");
  }
  // Without a known mode no write may even be tried, so the list has to be empty after both
  // requests.
  EXPECT_TRUE(writes().empty());
}

using RemoteWalk = ModelessItems;

TEST_F(RemoteWalk, EveryChangeStopsAtMountsAndOtherDevices) {
  for (const RecursiveModeCase& c : every_recursive_mode()) {
    SetUp();
    tree() = {
        {"sftp://host/top", {G_FILE_TYPE_DIRECTORY, 0755}},
        {"sftp://host/top/a.txt", {G_FILE_TYPE_REGULAR, 0644}},
        {"sftp://host/top/drive", {G_FILE_TYPE_DIRECTORY, 0755}},
        {"sftp://host/top/drive/x", {G_FILE_TYPE_REGULAR, 0644}},
        {"sftp://host/top/usb", {G_FILE_TYPE_DIRECTORY, 0755}},
        {"sftp://host/top/usb/y", {G_FILE_TYPE_REGULAR, 0644}},
    };
    // The two folders test separate signs of a mount: drive is on device 1 like top but flagged as
    // a mount point, while usb has no flag but sits on device 2. Either sign alone has to stop the
    // walk.
    identities() = {
        {"sftp://host/top", {.device = 1, .inode = 1}},
        {"sftp://host/top/a.txt", {.device = 1, .inode = 2}},
        {"sftp://host/top/drive", {.device = 1, .inode = 3, .mount_point = true}},
        {"sftp://host/top/drive/x", {.device = 1, .inode = 4}},
        {"sftp://host/top/usb", {.device = 2, .inode = 1}},
        {"sftp://host/top/usb/y", {.device = 2, .inode = 2}},
    };
    const auto outcome = apply_permission_change("sftp://host/top", {.mode = c.mode, .recursive = true},
                                                 nullptr, nullptr);
    // The Read-only attribute passes over them unsaid; any other change names them.
    if (std::holds_alternative<ReadOnlyMode>(c.mode)) {
      ASSERT_TRUE(outcome.has_value()) << outcome.error().sentence;
    } else {
      ASSERT_FALSE(outcome.has_value()) << c.mode.index();
      EXPECT_EQ(outcome.error().sentence, "These mounted folders were left as they were: drive, usb") << c.mode.index();
    }
    EXPECT_EQ(tree()["sftp://host/top/a.txt"].mode, c.file_after) << c.mode.index();
    for (const char* kept : {"drive", "usb"}) {
      const std::string folder = std::string("sftp://host/top/") + kept;
      EXPECT_EQ(tree()[folder].mode, 0755u) << folder << " mode " << c.mode.index();
      // Matching the start of each entry covers the folder itself and everything inside it.
      for (const std::string& write : writes())
        EXPECT_FALSE(write.starts_with(folder)) << write << " mode " << c.mode.index();
    }
  }
}

TEST_F(RemoteWalk, AFolderSwappedForALinkAfterItsListingIsNotEntered) {
  for (const RecursiveModeCase& c : every_recursive_mode()) {
    SetUp();
    tree() = {
        {"sftp://host/top", {G_FILE_TYPE_DIRECTORY, 0755}},
        {"sftp://host/top/sub", {G_FILE_TYPE_DIRECTORY, 0755}},
        {"sftp://host/top/sub/inner.txt", {G_FILE_TYPE_REGULAR, 0644}},
        {"sftp://host/elsewhere", {G_FILE_TYPE_DIRECTORY, 0755}},
        {"sftp://host/elsewhere/theirs.txt", {G_FILE_TYPE_REGULAR, 0644}},
    };
    // The folder elsewhere is on the same device as the tree, so a check of the device alone could
    // not notice the swap.
    identities() = {
        {"sftp://host/top", {.device = 1, .inode = 1}},
        {"sftp://host/top/sub", {.device = 1, .inode = 2}},
        {"sftp://host/top/sub/inner.txt", {.device = 1, .inode = 3}},
        {"sftp://host/elsewhere", {.device = 1, .inode = 4}},
        {"sftp://host/elsewhere/theirs.txt", {.device = 1, .inode = 5}},
    };
    // Takes effect while top is being listed: the walk is told that sub is a folder, then finds a
    // link by the time it goes to enter it.
    swaps() = {{"sftp://host/top/sub", "sftp://host/elsewhere"}};
    const auto outcome = apply_permission_change("sftp://host/top", {.mode = c.mode, .recursive = true},
                                                 nullptr, nullptr);
    // Every kind of request must report the folder it did not enter, though the exact sentence is
    // fixed just for the read-only one.
    ASSERT_FALSE(outcome.has_value()) << c.mode.index();
    if (std::holds_alternative<ReadOnlyMode>(c.mode)) {
      EXPECT_EQ(outcome.error().sentence, "These items could not be changed: sub");
    }
    EXPECT_EQ(tree()["sftp://host/elsewhere"].mode, 0755u) << c.mode.index();
    EXPECT_EQ(tree()["sftp://host/elsewhere/theirs.txt"].mode, 0644u) << c.mode.index();
    // Writes are logged under the URI they reach, so a write sent to top/sub after the swap would
    // show up here as one to elsewhere.
    for (const std::string& write : writes())
      EXPECT_FALSE(write.starts_with("sftp://host/elsewhere")) << write << " mode " << c.mode.index();
  }
}

}  // namespace
}  // namespace tw

// The environment variable has to be set before anything asks for the default GVfs, which the
// suite set-up does, because GIO picks its implementation once.
int main(int argc, char** argv) {
  // The plain local GIO, so that the test back end takes the sftp scheme.
  g_setenv("GIO_USE_VFS", "local", TRUE);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
