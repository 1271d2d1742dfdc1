/*
 * Exercises tw::Ref and tw::Connection on live GObjects, judging ownership by the raw ref_count
 * and lifetime by side effects. The Ref tests walk one object through adopt, copy, move, share and
 * reset, then take over a floating one. The Connection tests attach lambdas to "notify" and check
 * when the handler, its captures and the instance go away. Where finalization matters,
 * tracked_object links the object to a stack Tracker, which has to outlive it.
 */
#include <gtest/gtest.h>

#include "tw-core/base/gobject.hpp"

namespace {

struct Tracker {
  bool finalized = false;
};

void mark_finalized(gpointer data, GObject*) { static_cast<Tracker*>(data)->finalized = true; }

// A plain object that can emit "notify" for a property-less signal test.
GObject* tracked_object(Tracker& tracker) {
  GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  // A weak reference leaves the count at 1, so the caller still owns the sole reference and must
  // adopt or unref it.
  g_object_weak_ref(object, mark_finalized, &tracker);
  return object;
}

TEST(Ref, AdoptShareCopyMoveKeepCountsBalanced) {
  Tracker tracker;
  {
    auto owner = tw::Ref<GObject>::adopt(tracked_object(tracker));
    EXPECT_EQ(owner->ref_count, 1u);
    auto copy = owner;
    EXPECT_EQ(owner->ref_count, 2u);
    auto moved = std::move(copy);
    EXPECT_FALSE(copy);
    EXPECT_EQ(owner->ref_count, 2u);
    auto shared = tw::Ref<GObject>::share(owner.get());
    EXPECT_EQ(owner->ref_count, 3u);
    moved = shared;  // assigning over a live reference releases the old one
    // Taking shared's reference adds one and dropping moved's old one removes one, so 3 stays 3; a
    // missed release would show 4.
    EXPECT_EQ(owner->ref_count, 3u);
    moved.reset();
    shared.reset();
    EXPECT_EQ(owner->ref_count, 1u);
    EXPECT_FALSE(tracker.finalized);
  }
  EXPECT_TRUE(tracker.finalized);
}

TEST(Ref, SinkTakesFloatingReference) {
  GInitiallyUnowned* floating = G_INITIALLY_UNOWNED(g_object_new(G_TYPE_INITIALLY_UNOWNED, nullptr));
  ASSERT_TRUE(g_object_is_floating(floating));
  auto ref = tw::Ref<GInitiallyUnowned>::sink(floating);
  EXPECT_FALSE(g_object_is_floating(floating));
  // Sinking converts the floating reference instead of adding one, hence 1 and not 2.
  EXPECT_EQ(G_OBJECT(floating)->ref_count, 1u);
}

TEST(Connection, LambdaCapturesAndDisconnectsAtScopeEnd) {
  auto object = tw::Ref<GObject>::adopt(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
  int calls = 0;
  {
    tw::Connection connection =
        tw::connect(object.get(), "notify", [&calls](GObject*, GParamSpec*) { ++calls; });
    EXPECT_TRUE(connection.connected());
    g_object_notify_by_pspec(object.get(), g_param_spec_int("x", nullptr, nullptr, 0, 1, 0,
                                                            G_PARAM_READWRITE));
    EXPECT_EQ(calls, 1);
  }
  g_signal_emit_by_name(object.get(), "notify", nullptr);
  EXPECT_EQ(calls, 1) << "handler must be gone after the connection's scope";
}

TEST(Connection, SurvivesInstanceFinalizedFirstAndMoves) {
  Tracker tracker;
  GObject* object = tracked_object(tracker);
  tw::Connection outer;
  {
    tw::Connection inner = tw::connect(object, "notify", [](GObject*, GParamSpec*) {});
    outer = std::move(inner);
    EXPECT_FALSE(inner.connected());
  }
  EXPECT_TRUE(outer.connected());
  // This drops the only strong reference, so the finalization checked next also proves that the
  // connection holds none itself.
  g_object_unref(object);
  EXPECT_TRUE(tracker.finalized);
  outer.disconnect();  // instance already gone: must not touch it
  EXPECT_FALSE(outer.connected());
}

TEST(Connection, CapturedStateIsFreedWithTheHandler) {
  auto alive = std::make_shared<int>(7);
  std::weak_ptr<int> watch = alive;
  auto object = tw::Ref<GObject>::adopt(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
  {
    // The capture takes over the sole shared_ptr, so watch can expire only once the stored lambda
    // is destroyed.
    auto connection = tw::connect(object.get(), "notify",
                                  [held = std::move(alive)](GObject*, GParamSpec*) { (void)held; });
    EXPECT_FALSE(watch.expired());
  }
  EXPECT_TRUE(watch.expired());
}

}  // namespace
