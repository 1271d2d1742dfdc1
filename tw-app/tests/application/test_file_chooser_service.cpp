#include "tw-app/application/file_chooser_service.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

// A second start of the program starts and at once stops the service; the stop may come
// while the service thread is still on its way into its loop.
TEST(FileChooserService, StartThenStopAtOnceNeverHangs) {
  GError* error = nullptr;
  auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  ASSERT_TRUE(bus) << (error ? error->message : "");
  FileChooserService service(bus.get(), nullptr);
  for (int round = 0; round < 200; ++round) {
    auto started = service.start();
    ASSERT_TRUE(started) << started.error();
    EXPECT_TRUE(service.running());
    service.stop();  // joins the thread: hangs here if the loop missed its quit
    EXPECT_FALSE(service.running());
  }
}

}  // namespace
}  // namespace tw
