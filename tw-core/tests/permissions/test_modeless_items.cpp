// Items whose back end reports no permission bits: a change must not claim to have changed them.
#include <gio/gio.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tw-core/permissions/permissions.hpp"

namespace tw {
namespace {

// A tiny in-memory tree behind the "sftp" scheme: sftp://host/top holds "with-mode" (0644) and
// "no-mode" (no unix::mode at all). Writes are recorded.
struct Node {
  GFileType type;
  std::optional<std::uint32_t> mode;
};
std::map<std::string, Node>& tree() {
  static std::map<std::string, Node> nodes;
  return nodes;
}
std::vector<std::string>& writes() {
  static std::vector<std::string> list;
  return list;
}

struct FakeFile {
  GObject parent;
  gchar* uri;
};
struct FakeFileClass {
  GObjectClass parent_class;
};
void fake_file_iface_init(GFileIface* iface);
G_DEFINE_TYPE_WITH_CODE(FakeFile, fake_file, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_FILE, fake_file_iface_init))
void fake_file_finalize(GObject* object) {
  g_free(reinterpret_cast<FakeFile*>(object)->uri);
  G_OBJECT_CLASS(fake_file_parent_class)->finalize(object);
}
void fake_file_class_init(FakeFileClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = fake_file_finalize;
}
void fake_file_init(FakeFile*) {}
GFile* fake_file_new(const char* uri) {
  auto* file = static_cast<FakeFile*>(g_object_new(fake_file_get_type(), nullptr));
  file->uri = g_strdup(uri);
  return G_FILE(file);
}
const char* uri_of(GFile* file) { return reinterpret_cast<FakeFile*>(file)->uri; }

GFileInfo* info_for(const std::string& uri) {
  const auto found = tree().find(uri);
  if (found == tree().end()) return nullptr;
  GFileInfo* info = g_file_info_new();
  g_file_info_set_file_type(info, found->second.type);
  g_file_info_set_name(info, uri.substr(uri.rfind('/') + 1).c_str());
  if (found->second.mode) g_file_info_set_attribute_uint32(info, "unix::mode", *found->second.mode);
  return info;
}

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
  delete reinterpret_cast<FakeEnumerator*>(object)->children;
  G_OBJECT_CLASS(fake_enumerator_parent_class)->finalize(object);
}
void fake_enumerator_class_init(FakeEnumeratorClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = fake_enumerator_finalize;
  auto* e = G_FILE_ENUMERATOR_CLASS(klass);
  e->next_file = [](GFileEnumerator* enumerator, GCancellable*, GError**) -> GFileInfo* {
    auto* self = reinterpret_cast<FakeEnumerator*>(enumerator);
    if (self->next >= self->children->size()) return nullptr;
    return info_for((*self->children)[self->next++]);
  };
  e->close_fn = [](GFileEnumerator*, GCancellable*, GError**) -> gboolean { return TRUE; };
}
void fake_enumerator_init(FakeEnumerator*) {}

void fake_file_iface_init(GFileIface* iface) {
  iface->dup = [](GFile* file) { return fake_file_new(uri_of(file)); };
  iface->hash = [](GFile* file) { return g_str_hash(uri_of(file)); };
  iface->equal = [](GFile* a, GFile* b) -> gboolean { return g_str_equal(uri_of(a), uri_of(b)); };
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
  iface->query_info = [](GFile* file, const char*, GFileQueryInfoFlags, GCancellable*,
                         GError** error) -> GFileInfo* {
    GFileInfo* info = info_for(uri_of(file));
    if (info == nullptr) g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "missing");
    return info;
  };
  iface->enumerate_children = [](GFile* file, const char*, GFileQueryInfoFlags, GCancellable*,
                                 GError**) -> GFileEnumerator* {
    auto* children = new std::vector<std::string>;
    const std::string prefix = std::string(uri_of(file)) + "/";
    for (const auto& [uri, node] : tree()) {
      if (uri.starts_with(prefix) && uri.find('/', prefix.size()) == std::string::npos) {
        children->push_back(uri);
      }
    }
    auto* enumerator = static_cast<FakeEnumerator*>(
        g_object_new(fake_enumerator_get_type(), "container", file, nullptr));
    enumerator->children = children;
    return G_FILE_ENUMERATOR(enumerator);
  };
  iface->set_attribute = [](GFile* file, const char* attribute, GFileAttributeType,
                            gpointer value, GFileQueryInfoFlags, GCancellable*,
                            GError**) -> gboolean {
    const std::uint32_t number = *static_cast<guint32*>(value);
    writes().push_back(std::string(uri_of(file)) + " " + attribute + " " +
                       std::to_string(number));
    if (g_str_equal(attribute, "unix::mode")) tree()[uri_of(file)].mode = number;
    return TRUE;
  };
}

GFile* lookup(GVfs*, const char* identifier, gpointer) { return fake_file_new(identifier); }

class ModelessItems : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(g_vfs_register_uri_scheme(g_vfs_get_default(), "sftp", lookup, nullptr, nullptr,
                                          lookup, nullptr, nullptr));
  }
  void SetUp() override {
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
    EXPECT_EQ(outcome.error().sentence, "These items could not be changed: no-mode");
  }
}

TEST_F(ModelessItems, ReadOnlyStillChangesEverythingElse) {
  const auto outcome = apply_permission_change(
      "sftp://host/top", {.mode = ReadOnlyMode{true}, .recursive = true}, nullptr, nullptr);
  ASSERT_FALSE(outcome.has_value());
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
  EXPECT_TRUE(writes().empty());
}

}  // namespace
}  // namespace tw

int main(int argc, char** argv) {
  // The plain local GIO, so that the test back end takes the sftp scheme.
  g_setenv("GIO_USE_VFS", "local", TRUE);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
