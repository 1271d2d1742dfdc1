// A file-chooser request as the portal would hand it over, for tests that open a picker window
// without the portal: its answer goes to nobody, and the test reads the window's answer.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tw-app/window/picker/picker_request.hpp"
#include "tw-core/integration/file_chooser_bus.hpp"

namespace tw::testing {

// `extra` adds the method's own options to the proposed folder.
inline FileChooserRequest unanswered_picker_request(const char* method, const std::filesystem::path& folder,
                                                    const std::function<void(GVariantBuilder&)>& extra = {},
                                                    const std::string& app = "") {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "current_folder", g_variant_new_bytestring(folder.c_str()));
  if (extra) extra(options);
  auto parsed = parse_chooser_options(method, "", g_variant_builder_end(&options));
  EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error().text);
  auto portal =
      std::make_shared<PortalRequest>(*parsed, ":1.1", Ref<GDBusConnection>(), PortalReplySender(nullptr, nullptr));
  return FileChooserRequest{*parsed, app, "", app.empty() ? std::nullopt : std::optional<std::string>(app), portal};
}

}  // namespace tw::testing
