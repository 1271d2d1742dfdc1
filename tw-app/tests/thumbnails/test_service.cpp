// The thumbnailer client against a small Thumbnailer1 service of our own on the private bus,
// which answers and signals as each case scripts it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tw-app/tests/thumbnails/fixtures.hpp"
#include "tw-app/thumbnails/cache_index.hpp"
#include "tw-app/thumbnails/kept.hpp"
#include "tw-app/thumbnails/service.hpp"
#include "tw-app/thumbnails/thumbnails.hpp"

namespace tw {
namespace {

// Runs the thumbnailer client against a scripted service in the same process. FakeThumbnailer owns
// the service's bus name on its own connection, and each test sets its fields to choose how Queue
// and GetFlavors answer, then reads back the calls it recorded. The client's callbacks and the
// fake's handlers both depend on the main loop, so a test must pump it with wait_until or spin
// before it checks a result. The fixture resets process-wide state before each test, and the later
// tests go through Thumbnails::request to cover the whole production chain.
constexpr const char* kInterfaceXml = R"(<node>
  <interface name="org.freedesktop.thumbnails.Thumbnailer1">
    <method name="Queue"><arg type="as" direction="in"/><arg type="as" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="u" direction="out"/></method>
    <method name="Dequeue"><arg type="u" direction="in"/></method>
    <method name="GetSupported"><arg type="as" direction="out"/><arg type="as" direction="out"/></method>
    <method name="GetFlavors"><arg type="as" direction="out"/></method>
    <signal name="Ready"><arg type="u"/><arg type="as"/></signal>
    <signal name="Finished"><arg type="u"/></signal>
  </interface>
</node>)";

// What the service does with a queued item.
enum class Answer { ReadyThenFinished, FinishedOnly, FinishedBeforeReply, Nothing, Refused };

// The fields are the script and the log at once. A test may change them between requests, because
// the handlers read them when a call arrives, not when the fake is built.
struct FakeThumbnailer {
  GDBusConnection* connection = nullptr;
  guint registration = 0;
  // Zero means the name has already been given up, as tests that make the service vanish do
  // through std::exchange.
  guint owner = 0;
  bool owned = false;
  // Schemes and types are parallel lists: entry i of one goes with entry i of the other, so this
  // offers file with PNG and sftp with JPEG, not all four combinations.
  std::vector<std::string> schemes{"file", "sftp"};
  std::vector<std::string> types{"image/png", "image/jpeg"};
  enum class Flavors { Fail, Empty, All } flavors = Flavors::All;
  Answer answer = Answer::ReadyThenFinished;
  // Starts well above the handles 1 to 65 that a test sends as other programs' work, so the two
  // ranges do not meet.
  std::uint32_t next_handle = 100;
  std::vector<std::string> queued;  // "uri flavor scheduler"
  std::vector<std::uint32_t> dequeued;
  // Stands in for the service's thumbnail writing. It runs before Ready is sent, so the file is
  // there when the client hears of it; when empty, nothing is written.
  std::function<void(const std::string& uri, const std::string& flavor)> make;

  // The object is registered before the name is requested, so a client that sees the name appear
  // can call it at once.
  FakeThumbnailer() {
    GLibPtr<char> address{g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)};
    connection = g_dbus_connection_new_for_address_sync(
        address.get(), GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterfaceXml, nullptr);
    static const GDBusInterfaceVTable vtable = {&FakeThumbnailer::call, nullptr, nullptr, {}};
    // GDBus takes its own reference on the interface description, which is why the node can be
    // released right after.
    registration = g_dbus_connection_register_object(connection, kThumbnailerPath, node->interfaces[0], &vtable, this,
                                                     nullptr, nullptr);
    g_dbus_node_info_unref(node);
    owner = g_bus_own_name_on_connection(connection, kThumbnailerBusName, G_BUS_NAME_OWNER_FLAGS_NONE,
                                         [](GDBusConnection*, const char*, gpointer self) {
      static_cast<FakeThumbnailer*>(self)->owned = true;
    }, nullptr, this, nullptr);
    // The name is granted by a callback on the main context, so the loop has to run here before a
    // test can count on the service.
    wait_until([&] { return owned; });
  }
  // Unregistering comes before the connection is let go, so no call can reach this object through
  // a stale pointer. The flush pushes out messages still waiting to be sent.
  ~FakeThumbnailer() {
    if (owner != 0) g_bus_unown_name(owner);
    g_dbus_connection_unregister_object(connection, registration);
    g_dbus_connection_flush_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
  }
  void emit(const char* name, GVariant* parameters) {
    // The null destination broadcasts the signal to whichever connections subscribed, so a
    // receiver has only the handle to tell its own work from others'.
    g_dbus_connection_emit_signal(connection, nullptr, kThumbnailerPath, kThumbnailerInterface, name, parameters, nullptr);
  }
  void ready(std::uint32_t handle, const std::string& uri) {
    const char* uris[] = {uri.c_str(), nullptr};
    emit("Ready", g_variant_new("(u^as)", handle, uris));
  }
  void finished(std::uint32_t handle) { emit("Finished", g_variant_new("(u)", handle)); }

  // GDBus sends messages from one connection in the order they are issued. Whether a signal is
  // emitted before or after the return value therefore decides what the client sees first.
  static void call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
                   GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeThumbnailer*>(data);
    const std::string_view name = method;
    if (name == "GetSupported") {
      GVariantBuilder s, t;
      g_variant_builder_init(&s, G_VARIANT_TYPE("as"));
      g_variant_builder_init(&t, G_VARIANT_TYPE("as"));
      for (const auto& x : self->schemes) g_variant_builder_add(&s, "s", x.c_str());
      for (const auto& x : self->types) g_variant_builder_add(&t, "s", x.c_str());
      // g_variant_new consumes both builders, so they need no clearing.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(asas)", &s, &t));
    } else if (name == "GetFlavors") {
      if (self->flavors == Flavors::Fail)
        return g_dbus_method_invocation_return_dbus_error(invocation, "org.example.Failed", "no flavors");
      GVariantBuilder b;
      // The full type "as", with its element type, lets the builder close with no strings added,
      // which the Empty case relies on.
      g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
      if (self->flavors == Flavors::All)
        for (const char* f : {"normal", "large", "x-large", "xx-large"}) g_variant_builder_add(&b, "s", f);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &b));
    } else if (name == "Queue") {
      const char** uris = nullptr;
      const char** types = nullptr;
      const char* flavor = nullptr;
      const char* scheduler = nullptr;
      guint32 dequeue = 0;
      // The ^a&s format allocates only the arrays; their strings, like flavor and scheduler, still
      // belong to parameters. Hence g_free rather than g_strfreev, and flavor stays usable after
      // the frees.
      g_variant_get(parameters, "(^a&s^a&s&s&su)", &uris, &types, &flavor, &scheduler, &dequeue);
      const std::string uri = uris[0];
      self->queued.push_back(uri + " " + flavor + " " + scheduler + " " + std::to_string(dequeue));
      g_free(uris);
      g_free(types);
      // Returns before a handle is taken, so a refused call uses up no number.
      if (self->answer == Answer::Refused)
        return g_dbus_method_invocation_return_dbus_error(invocation, "org.example.Busy", "queue refused");
      const std::uint32_t handle = self->next_handle++;
      // Ready and Finished go out ahead of the reply, so the client hears of a handle it does not
      // yet know and has to remember it until the reply names it.
      if (self->answer == Answer::FinishedBeforeReply) {
        if (self->make) self->make(uri, self->queued.back());
        self->ready(handle, uri);
        self->finished(handle);
      }
      // With Answer::Nothing this reply is the last word: the client holds a valid handle and
      // hears no signal for it.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", handle));
      if (self->answer == Answer::ReadyThenFinished) {
        if (self->make) self->make(uri, flavor);
        self->ready(handle, uri);
        self->finished(handle);
      } else if (self->answer == Answer::FinishedOnly) {
        // Finished without an earlier Ready is how the service reports that it made no thumbnail.
        self->finished(handle);
      }
    } else if (name == "Dequeue") {
      guint32 handle = 0;
      g_variant_get(parameters, "(u)", &handle);
      self->dequeued.push_back(handle);
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }
};

// The fake is a member, so it is already on the bus when SetUp runs, and each test gets a new one
// with empty logs and handles starting at 100.
class ThumbnailerClient : public ::testing::Test {
 protected:
  void SetUp() override {
    ThumbnailerService::reset();
    Thumbnails::forget_failures();
    KeptThumbnails::get().clear();
  }
  // Turns the callback into a return value. The flag is separate from the pointer because a null
  // service is also an answer; callers check for it.
  std::shared_ptr<ThumbnailerService> get() {
    bool answered = false;
    std::shared_ptr<ThumbnailerService> out;
    ThumbnailerService::get([&](std::shared_ptr<ThumbnailerService> s) {
      answered = true;
      out = std::move(s);
    });
    EXPECT_TRUE(wait_until([&] { return answered; }));
    return out;
  }
  // Queues and waits: whether the service made it.
  std::optional<bool> made(ThumbnailerService& service, const std::string& uri) {
    // An empty result means either that the queue call gave no handle or that no answer came in
    // time, so it differs from false, which is the service's own failure. The handle dies on
    // return, after it has settled in the normal case.
    std::unique_ptr<QueuedHandle> handle;
    bool queued = false;
    service.queue(uri, "image/png", ThumbnailSizeClass::Normal, nullptr, [&](std::unique_ptr<QueuedHandle> h) {
      queued = true;
      handle = std::move(h);
    });
    EXPECT_TRUE(wait_until([&] { return queued; }));
    if (!handle) return std::nullopt;
    std::optional<bool> result;
    handle->wait([&](bool m) { result = m; });
    wait_until([&] { return result.has_value(); }, 2000);
    return result;
  }
  FakeThumbnailer fake;
};

// An error from GetFlavors makes the client assume normal and large only, while an empty list is
// taken at its word and supports nothing.
TEST_F(ThumbnailerClient, WhatTheServiceSupports) {
  struct Case {
    FakeThumbnailer::Flavors flavors;
    std::vector<bool> classes;  // normal, large, x-large, xx-large
  } cases[] = {{FakeThumbnailer::Flavors::All, {true, true, true, true}},
               {FakeThumbnailer::Flavors::Fail, {true, true, false, false}},
               {FakeThumbnailer::Flavors::Empty, {false, false, false, false}}};
  for (const Case& c : cases) {
    // Drops the current client so that the next get() asks the fake again and sees the changed
    // flavors.
    ThumbnailerService::reset();
    fake.flavors = c.flavors;
    auto service = get();
    ASSERT_TRUE(service);
    for (ThumbnailSizeClass k : kThumbnailSizeClasses)
      EXPECT_EQ(service->supports_flavor(k), c.classes[std::size_t(k)]) << int(c.flavors) << " " << int(k);
  }
  auto service = get();
  // The fake still reports no flavors from the last case, so supports() judges scheme and type
  // alone.
  EXPECT_TRUE(service->supports("file:///a.png", "image/png"));
  EXPECT_FALSE(service->supports("file:///a.jpg", "image/jpeg")) << "pairs go element by element";
  EXPECT_TRUE(service->supports("SFTP://host/a.jpg", "image/jpeg")) << "the scheme in lower case";
  EXPECT_FALSE(service->supports("sftp://host/a.png", "image/png"));
  EXPECT_FALSE(service->supports("no scheme", "image/png"));
}

// The three cases take handles 100, 101 and 102 for the same URI, so only the handle tells them
// apart.
TEST_F(ThumbnailerClient, SignalsMatchedToTheirRequests) {
  auto service = get();
  ASSERT_TRUE(service);
  struct Case {
    Answer answer;
    std::optional<bool> made;
  } cases[] = {{Answer::ReadyThenFinished, true}, {Answer::FinishedOnly, false}, {Answer::FinishedBeforeReply, true}};
  for (const Case& c : cases) {
    fake.answer = c.answer;
    EXPECT_EQ(made(*service, "file:///x.png"), c.made) << int(c.answer);
  }
  EXPECT_EQ(fake.queued.back(), "file:///x.png normal foreground 0");

  // Other programs' work only fills the unclaimed record, which never grows past 64.
  for (std::uint32_t h = 1; h <= 64; ++h) fake.finished(h);
  ASSERT_TRUE(wait_until([&] { return service->early_finished_count() == 64; }));
  // The record is full at 64, so it is emptied before this one is added, leaving a count of 1
  // rather than 65.
  fake.finished(65);
  ASSERT_TRUE(wait_until([&] { return service->early_finished_count() == 1; })) << "emptied before the 65th";
}

TEST_F(ThumbnailerClient, AnAbandonedRequestIsDequeuedOnce) {
  auto service = get();
  fake.answer = Answer::Nothing;
  {
    std::unique_ptr<QueuedHandle> handle;
    service->queue("file:///slow.png", "image/png", ThumbnailSizeClass::Large, nullptr,
                   [&](std::unique_ptr<QueuedHandle> h) { handle = std::move(h); });
    ASSERT_TRUE(wait_until([&] { return bool(handle); }));
    handle->wait([](bool) { ADD_FAILURE() << "no answer after the drop"; });
    // Read before the reset, which destroys the handle and should send the Dequeue.
    const std::uint32_t id = handle->handle();
    handle.reset();
    ASSERT_TRUE(wait_until([&] { return fake.dequeued.size() == 1; }));
    EXPECT_EQ(fake.dequeued[0], id);
    // A late Finished for a dropped request must not reach its callback, which would fail the
    // test; spin gives the signal time to arrive.
    fake.finished(id);
    spin();
  }
  fake.answer = Answer::ReadyThenFinished;
  EXPECT_EQ(made(*service, "file:///quick.png"), true);
  // Gives a wrongly sent Dequeue time to show up before the count is checked.
  spin(100);
  EXPECT_EQ(fake.dequeued.size(), 1u) << "a settled request sends no Dequeue";
}

// A hung service never holds a request: it is given up after the wait limit, and at once when
// the service leaves the bus.
TEST_F(ThumbnailerClient, AHungOrVanishedServiceAnswersNotMade) {
  auto service = get();
  fake.answer = Answer::Nothing;
  // The limit is static, so it outlives this request and has to be put back.
  QueuedHandle::set_wait_limit_ms(300);
  std::optional<bool> result;
  std::unique_ptr<QueuedHandle> handle;
  service->queue("file:///hung.png", "image/png", ThumbnailSizeClass::Normal, nullptr,
                 [&](std::unique_ptr<QueuedHandle> h) { handle = std::move(h); });
  ASSERT_TRUE(wait_until([&] { return bool(handle); }));
  handle->wait([&](bool made) { result = made; });
  ASSERT_TRUE(wait_until([&] { return result.has_value(); }, 5000)) << "given up after the wait limit";
  EXPECT_FALSE(*result);
  ASSERT_TRUE(wait_until([&] { return fake.dequeued.size() == 1; })) << "and dequeued";
  handle.reset();
  spin(100);
  EXPECT_EQ(fake.dequeued.size(), 1u) << "once";
  // Far longer than the 5000 allowed below, so only the loss of the bus name can explain the
  // second answer.
  QueuedHandle::set_wait_limit_ms(60'000);

  result.reset();
  service->queue("file:///vanish.png", "image/png", ThumbnailSizeClass::Normal, nullptr,
                 [&](std::unique_ptr<QueuedHandle> h) { handle = std::move(h); });
  ASSERT_TRUE(wait_until([&] { return bool(handle); }));
  handle->wait([&](bool made) { result = made; });
  // Zeroing the owner keeps the destructor from giving the name up twice.
  g_bus_unown_name(std::exchange(fake.owner, 0));
  ASSERT_TRUE(wait_until([&] { return result.has_value(); }, 5000)) << "the service left the bus";
  EXPECT_FALSE(*result);
}

// The production chain with the service: made thumbnails are read from the cache; an item the
// service fails is remembered for this run until the file changes.
TEST_F(ThumbnailerClient, ProductionThroughTheService) {
  ThumbnailIndex::reset();
  const std::string dir = make_dir();
  fake.make = [&](const std::string& uri, const std::string&) {
    // The service writes its thumbnail where the cache format puts it.
    GLibPtr<char> path{g_filename_from_uri(uri.c_str(), nullptr, nullptr)};
    // The picture's modification time is stored with the thumbnail. The size is 300 by 150 scaled
    // to fit 128, which the client then brings down to 96 wide.
    write_picture(cached_thumbnail_path(cache_home(), uri, ThumbnailSizeClass::Normal), 128, 64, uri.c_str(),
                  std::to_string(mtime_of(path.get())));
  };
  // The optional separates an answer without a picture from no answer yet. The modification time
  // is read on each call, so a touched file is asked for with its new time.
  auto ask = [&](const std::string& path) {
    ThumbnailRequest r;
    r.uri = uri_of(path);
    r.content_type = "image/png";
    r.modified = mtime_of(path);
    r.pixel_size = 96;
    std::optional<Ref<GdkTexture>> out;
    Thumbnails::request(r, nullptr, [&](Ref<GdkTexture> t) { out = std::move(t); });
    EXPECT_TRUE(wait_until([&] { return out.has_value(); }));
    return out.value_or(Ref<GdkTexture>());
  };
  write_picture(dir + "/made.png", 300, 150);
  Ref<GdkTexture> made = ask(dir + "/made.png");
  ASSERT_TRUE(made);
  EXPECT_EQ(gdk_texture_get_width(made.get()), 96);
  EXPECT_EQ(fake.queued.size(), 1u);

  fake.make = nullptr;
  fake.answer = Answer::FinishedOnly;
  const std::string failing = dir + "/failing.png";
  // The picture itself is readable, yet no texture comes back: a failure reported by the service
  // is final and the program's own decoder is not tried.
  write_picture(failing, 30, 30);
  EXPECT_FALSE(ask(failing));
  EXPECT_EQ(fake.queued.size(), 2u);
  EXPECT_FALSE(ask(failing)) << "remembered";
  EXPECT_EQ(fake.queued.size(), 2u) << "without asking the service again";
  // Moves only the modification time, by ten seconds; UTIME_OMIT leaves the access time alone and
  // the content is untouched.
  struct timespec times[2] = {{0, UTIME_OMIT}, {mtime_of(failing) + 10, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, failing.c_str(), times, 0), 0);
  EXPECT_FALSE(ask(failing));
  EXPECT_EQ(fake.queued.size(), 3u) << "a changed file is tried again";
}

// Work the service loses says nothing of the picture: it hangs, dies with the request queued or
// refuses the call, and the program's own decoder makes the thumbnail instead, without the
// picture being remembered as failed.
TEST_F(ThumbnailerClient, PicturesTheServiceLosesAreMadeInTheProgram) {
  ThumbnailIndex::reset();
  const std::string dir = make_dir();
  enum class Loss { Hung, Refused, Vanished };  // the service leaves the bus last
  for (Loss loss : {Loss::Hung, Loss::Refused, Loss::Vanished}) {
    // A new file for each loss, so no thumbnail stored in an earlier round can answer the request.
    const std::string path = dir + "/lost-" + std::to_string(int(loss)) + ".png";
    write_picture(path, 300, 150);
    fake.answer = loss == Loss::Refused ? Answer::Refused : Answer::Nothing;
    // Only the hung case is meant to run out of time; for the others the limit exceeds the 20'000
    // wait below.
    QueuedHandle::set_wait_limit_ms(loss == Loss::Hung ? 300 : 60'000);
    ThumbnailRequest r;
    r.uri = uri_of(path);
    r.content_type = "image/png";
    r.modified = mtime_of(path);
    r.pixel_size = 96;
    const std::size_t asked = fake.queued.size();
    std::optional<Ref<GdkTexture>> out;
    Thumbnails::request(r, nullptr, [&](Ref<GdkTexture> t) { out = std::move(t); });
    // The name may be dropped only once the call has arrived; otherwise the request would not be
    // lost while queued.
    ASSERT_TRUE(wait_until([&] { return fake.queued.size() == asked + 1; })) << int(loss);
    if (loss == Loss::Vanished) g_bus_unown_name(std::exchange(fake.owner, 0));
    ASSERT_TRUE(wait_until([&] { return out.has_value(); }, 20'000)) << int(loss);
    ASSERT_TRUE(*out) << "made in the program, loss " << int(loss);
    EXPECT_EQ(gdk_texture_get_width(out->get()), 96);
    EXPECT_TRUE(g_file_test(cached_thumbnail_path(cache_home(), r.uri, ThumbnailSizeClass::Normal).c_str(),
                            G_FILE_TEST_EXISTS))
        << "and stored in the shared cache, loss " << int(loss);
  }
  QueuedHandle::set_wait_limit_ms(60'000);
}

}  // namespace
}  // namespace tw
