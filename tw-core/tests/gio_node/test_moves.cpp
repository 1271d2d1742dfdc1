// One-step moves of single items: never replacing, never leaving the file system, never into an
// administrator location.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

#include "tw-core/tests/gio_node/staging_server.hpp"
#include "tw-core/tests/transfer/transfer_fixture.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using Moves = testing::ScratchTest;

TEST_F(Moves, NativeMovesRenameOnceOrSayWhyNot) {
  write("a", "a");
  write("taken", "keep");
  std::string other = "/dev/shm/tw-move-XXXXXX";
  const bool shm = ::mkdtemp(other.data()) != nullptr;
  struct {
    std::string from;
    std::string to;
    std::optional<NodeError::Kind> kind;
    std::string message;
  } cases[] = {
      {"a", "b", std::nullopt, ""},
      {"b", "taken", NodeError::Kind::Exists,
       "An item named “taken” already exists. Nothing was overwritten."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from + " -> " + c.to);
    auto moved = node(c.from).native_move(node(c.to), nullptr);
    if (!c.kind) {
      EXPECT_TRUE(moved) << moved.error().message();
      continue;
    }
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().kind, *c.kind);
    EXPECT_EQ(moved.error().message(), c.message);
  }
  EXPECT_EQ(read("b"), "a");
  EXPECT_EQ(read("taken"), "keep");
  if (shm) {
    struct stat here{}, there{};
    ::stat(path("").c_str(), &here);
    ::stat(other.c_str(), &there);
    if (here.st_dev != there.st_dev) {
      auto across = node("b").native_move(GioNode::from_path(other + "/b"), nullptr);
      ASSERT_FALSE(across);
      EXPECT_EQ(across.error().kind, NodeError::Kind::NotSupported);
      EXPECT_TRUE(across.error().message().starts_with("A native move is not supported here."));
      EXPECT_EQ(read("b"), "a");
      // Replacing there is no one step either, whether or not the name is taken.
      for (const bool taken : {false, true}) {
        SCOPED_TRACE(taken ? "replacing a file" : "replacing nothing");
        if (taken) std::ofstream(other + "/b") << "there";
        auto replaced = node("b").move_replacing(GioNode::from_path(other + "/b"), nullptr);
        ASSERT_FALSE(replaced);
        EXPECT_EQ(replaced.error().kind, NodeError::Kind::ReplaceUnsupported);
        EXPECT_EQ(replaced.error().message(), "The backend does not support direct overwrite.");
        EXPECT_EQ(read("b"), "a");
      }
      EXPECT_EQ(read(other + "/b"), "there");
    }
    fs::remove_all(other);
  }
  auto root = GioNode::from_uri("file:///").native_move(node("root"), nullptr);
  ASSERT_FALSE(root);
  EXPECT_EQ(root.error().message(), "Filesystem roots cannot be changed as items.");
}

TEST_F(Moves, AnOrdinaryItemIsNeverMovedIntoAnAdministratorLocationInOneStep) {
  write("a", "a");
  const std::string admin = "admin://" + path("dst").string();
  for (const bool native : {false, true}) {
    auto moved = native ? node("a").native_move(GioNode::from_uri(admin), nullptr)
                        : node("a").move_to(GioNode::from_uri(admin), nullptr);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().kind, NodeError::Kind::NotSupported);
    EXPECT_EQ(moved.error().message(),
              "Items are moved into an administrator location by copying them and then removing "
              "the originals.");
  }
  EXPECT_EQ(read("a"), "a");
}

// Both one-step moves refuse, before anything is asked of the system, a root as the item and an
// administrator location as the target of an ordinary item.
TEST_F(Moves, BothOneStepMovesRefuseRootsAndAdministratorTargetsFirst) {
  write("a", "a");
  write("b", "b");
  const struct {
    std::string from;
    std::string to;
    std::string message;
  } cases[] = {
      {"file:///", uri("root"), "Filesystem roots cannot be changed as items."},
      {uri("a"), "admin://" + path("b").string(),
       "Items are moved into an administrator location by copying them and then removing the "
       "originals."},
  };
  for (const auto& c : cases) {
    for (const bool replace : {false, true}) {
      SCOPED_TRACE(c.from + (replace ? " replacing " : " -> ") + c.to);
      const GioNode from = GioNode::from_uri(c.from);
      const GioNode to = GioNode::from_uri(c.to);
      auto moved = replace ? from.move_replacing(to, nullptr) : from.move_to(to, nullptr);
      ASSERT_FALSE(moved);
      EXPECT_EQ(moved.error().message(), c.message);
    }
  }
  EXPECT_EQ(read("a"), "a");
  EXPECT_EQ(read("b"), "b");
}

// Every change of an item as a whole (moves, native moves, trashing, permanent deletion) asks the
// location rules about the item first: an item of a back end they do not know, which GIO itself
// would move, is refused with their text, and a server's root with the roots sentence. Nothing
// is touched either way.
TEST_F(Moves, EveryChangeOfAnItemRefusesWhatTheLocationRulesRefuse) {
  static int servers = 0;
  const std::string host = "tw-scratch-" + std::to_string(++servers);
  fs::create_directories(path("unknown"));
  fs::create_directories(path("server"));
  show_staging_server("twplain://" + host, path("unknown").string(), true);
  show_staging_server("sftp://" + host, path("server").string());
  const std::string unknown = "twplain://" + host;
  const std::string server = "sftp://" + host;
  write("unknown/item.txt", "item");
  write("server/item.txt", "kept");
  const GioNode probe = GioNode::from_uri(unknown + "/item.txt");
  ASSERT_FALSE(probe.local_path());
  ASSERT_EQ(probe.uri(), unknown + "/item.txt");
  ASSERT_TRUE(probe.exists(nullptr)) << "the back end reaches its items";

  const std::string rules = "Only local paths, smb:// locations and connected devices are supported in this build.";
  const std::string roots = "Filesystem roots cannot be changed as items.";
  using Change = std::function<NodeResult<void>(const ItemNode&, const ItemNode&)>;
  const struct {
    const char* what;
    Change change;
  } changes[] = {
      {"a move", [](const ItemNode& item, const ItemNode& to) { return item.move_to(to, nullptr); }},
      {"a replacing move", [](const ItemNode& item, const ItemNode& to) { return item.move_replacing(to, nullptr); }},
      {"a native move", [](const ItemNode& item, const ItemNode& to) { return item.native_move(to, nullptr); }},
      {"trashing", [](const ItemNode& item, const ItemNode&) { return item.trash(nullptr); }},
      {"a permanent deletion",
       [](const ItemNode& item, const ItemNode&) { return item.delete_permanently(nullptr, {}); }},
  };
  const struct {
    const char* what;
    std::string item;
    std::string to;
    std::string message;
  } items[] = {
      {"an item of a back end the rules do not know", unknown + "/item.txt", unknown + "/moved.txt", rules},
      {"a server's root", server + "/", server + "/moved", roots},
  };
  for (const auto& i : items) {
    for (const auto& c : changes) {
      SCOPED_TRACE(std::string(c.what) + " of " + i.what);
      // Each change starts from the same items, whatever the one before did.
      fs::remove_all(path("unknown/moved.txt"));
      fs::remove_all(path("server/moved"));
      write("unknown/item.txt", "item");
      write("server/item.txt", "kept");
      const GioNode item = GioNode::from_uri(i.item);
      const GioNode to = GioNode::from_uri(i.to);
      auto changed = c.change(item, to);
      EXPECT_FALSE(changed) << "the change was made";
      if (changed) continue;
      EXPECT_EQ(changed.error().kind, NodeError::Kind::Failed);
      EXPECT_EQ(changed.error().message(), i.message);
      EXPECT_EQ(read("unknown/item.txt"), "item");
      EXPECT_EQ(read("server/item.txt"), "kept");
      EXPECT_FALSE(fs::exists(path("unknown/moved.txt")));
      EXPECT_FALSE(fs::exists(path("server/moved")));
    }
  }

  // The refusal is the rules', not the back end's: GIO moves the item there, and an item inside
  // the server is moved and deleted.
  Ref<GFile> moved = adopt(g_file_new_for_uri((unknown + "/moved.txt").c_str()));
  ASSERT_TRUE(g_file_move(probe.file(), moved.get(), G_FILE_COPY_NO_FALLBACK_FOR_MOVE, nullptr, nullptr, nullptr,
                          nullptr));
  EXPECT_EQ(read("unknown/moved.txt"), "item");
  const GioNode inside = GioNode::from_uri(server + "/item.txt");
  auto renamed = inside.move_to(GioNode::from_uri(server + "/moved"), nullptr);
  ASSERT_TRUE(renamed) << renamed.error().message();
  EXPECT_EQ(read("server/moved"), "kept");
  auto deleted = GioNode::from_uri(server + "/moved").delete_permanently(nullptr, {});
  ASSERT_TRUE(deleted) << deleted.error().message();
  EXPECT_FALSE(fs::exists(path("server/moved")));
}

// GIO's refusals of a one-step move: a back end that cannot overwrite leaves the replacement to
// the keep-aside road, one that cannot move natively says so; the rest read as any GIO failure
// (an empty text below).
TEST(NativeMoveError, EachRefusalGetsItsKindAndText) {
  const std::string overwrite = "The backend does not support direct overwrite.";
  const std::string not_native =
      "A native move is not supported here. Cross-filesystem/cross-share moves are deliberately "
      "disabled. Copy, verify, then trash the source separately.";
  const struct {
    GIOErrorEnum code;
    bool replace;
    NodeError::Kind kind;
    std::string message;
  } cases[] = {
      {G_IO_ERROR_EXISTS, false, NodeError::Kind::Exists, ""},
      {G_IO_ERROR_EXISTS, true, NodeError::Kind::ReplaceUnsupported, overwrite},
      {G_IO_ERROR_NOT_SUPPORTED, false, NodeError::Kind::NotSupported, not_native},
      {G_IO_ERROR_NOT_SUPPORTED, true, NodeError::Kind::ReplaceUnsupported, overwrite},
      {G_IO_ERROR_WOULD_RECURSE, false, NodeError::Kind::NotSupported, not_native},
      {G_IO_ERROR_WOULD_RECURSE, true, NodeError::Kind::ReplaceUnsupported, overwrite},
      {G_IO_ERROR_PERMISSION_DENIED, true, NodeError::Kind::PermissionDenied, ""},
      {G_IO_ERROR_WOULD_MERGE, true, NodeError::Kind::Failed, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + (c.replace ? " replacing" : ""));
    const NodeError error =
        native_move_error(g_error_new_literal(G_IO_ERROR, c.code, "gio says"), c.replace);
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_EQ(error.message(),
              c.message.empty()
                  ? io_error_from_glib(g_error_new_literal(G_IO_ERROR, c.code, "gio says")).message()
                  : c.message);
  }
}

// A device renames in place only when the name is free and valid text: it would replace what
// holds the name.
TEST_F(Moves, DeviceRenamesInPlaceNeverReplace) {
  write("phone/DCIM/a.jpg", "a");
  write("phone/DCIM/taken.jpg", "keep");
  add_mtp_stand_in(uri("phone"), "phone");
  const struct {
    std::string to;
    std::string message;
  } cases[] = {
      {"taken.jpg", "An item named “taken.jpg” already exists. Nothing was overwritten."},
      {std::string("caf") + '\xe9' + ".jpg",
       "This device only accepts names that are valid UTF-8. Nothing was changed."},
  };
  for (const auto& c : cases) {
    auto renamed = node("phone/DCIM/a.jpg").move_to(node("phone/DCIM/" + c.to), nullptr);
    ASSERT_FALSE(renamed) << c.to;
    EXPECT_EQ(renamed.error().message(), c.message);
  }
  EXPECT_EQ(read("phone/DCIM/a.jpg"), "a");
  EXPECT_EQ(read("phone/DCIM/taken.jpg"), "keep");
  EXPECT_TRUE(node("phone/DCIM/a.jpg").move_to(node("phone/DCIM/b.jpg"), nullptr));
  EXPECT_EQ(read("phone/DCIM/b.jpg"), "a");
  remove_mtp_stand_in(uri("phone"));
}

}  // namespace
}  // namespace tw
