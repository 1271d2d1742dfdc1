// One-step moves of single items: never replacing, never leaving the file system, never into an
// administrator location.
#include <gtest/gtest.h>

#include <unistd.h>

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
