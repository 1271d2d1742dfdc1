// A copy cut short by kill -9 of the running program is asked about at the next start, whether
// that start names a folder or opens the usual windows.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "program.hpp"

namespace {

namespace fs = std::filesystem;

// A real program is started, told over D-Bus to copy a large file, and killed while the copy is
// under way; two further starts must each show the question about the unfinished work. The
// window's exported actions drive the copy, so its object path is looked up first by
// introspection. Progress is read from the disk: a journal in the cache folder and a partial file
// in the target. Each start must wait until the killed program's bus name is gone. The journal has
// to survive both later starts, since neither answers the question.
std::string uri_of(const fs::path& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out(uri);
  g_free(uri);
  return out;
}

// The object path of the one window the program exports.
std::optional<std::string> window_path() {
  // The parent path is introspected because its child nodes name the windows: a child called "1"
  // gives "/io/orvalend/Development/window/1".
  GVariant* reply = g_dbus_connection_call_sync(
      twtest::bus(), "io.orvalend.Development", "/io/orvalend/Development/window", "org.freedesktop.DBus.Introspectable",
      "Introspect", nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
  // A failed call, as when the path is not exported yet, counts as no window, so the caller can
  // simply poll.
  if (reply == nullptr) return std::nullopt;
  const char* xml = nullptr;
  // The text is borrowed from the reply, which is therefore released only after parsing.
  g_variant_get(reply, "(&s)", &xml);
  std::optional<std::string> path;
  if (GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr)) {
    // The node list is null when there are no children and otherwise ends with a null entry.
    if (info->nodes != nullptr && info->nodes[0] != nullptr)
      path = std::string("/io/orvalend/Development/window/") + info->nodes[0]->path;
    g_dbus_node_info_unref(info);
  }
  g_variant_unref(reply);
  return path;
}

// Calls an action through the org.gtk.Actions interface. A D-Bus error is recorded as a test
// failure with its message, and false lets the caller stop as well.
bool activate(const std::string& path, const char* action, const std::string& parameter) {
  GVariantBuilder params;
  g_variant_builder_init(&params, G_VARIANT_TYPE("av"));
  // The interface takes the parameter as an array of variants, here with one string in it.
  g_variant_builder_add(&params, "v", g_variant_new_string(parameter.c_str()));
  GError* error = nullptr;
  // The builder is used up by the message, and the null stands for an empty dictionary of platform
  // data.
  GVariant* reply = g_dbus_connection_call_sync(
      twtest::bus(), "io.orvalend.Development", path.c_str(), "org.gtk.Actions", "Activate",
      g_variant_new("(sava{sv})", action, &params, nullptr), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
  if (reply == nullptr) {
    ADD_FAILURE() << action << ": " << error->message;
    g_error_free(error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

// Entries whose names have both the prefix and the suffix; empty strings match everything. A
// folder that does not exist yet gives an empty list, so this can be polled before the program
// creates it.
std::vector<fs::path> entries(const fs::path& folder, std::string_view prefix, std::string_view suffix) {
  std::vector<fs::path> out;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix) && name.ends_with(suffix)) out.push_back(entry.path());
  }
  return out;
}

// A top-level X window of that exact title is shown.
bool window_titled(const std::string& title) {
  // The anchors make the match exact. The title goes into a quoted regular expression, so it must
  // hold no quotes or pattern characters.
  const std::string command = "xdotool search --onlyvisible --name '^" + title + "$'";
  int status = -1;
  return g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr) && status == 0;
}

TEST(UnfinishedAtRestart, ACopyKilledMidwayIsOfferedBackOnEveryStartRoad) {
  gchar* xdotool = g_find_program_in_path("xdotool");
  ASSERT_NE(xdotool, nullptr) << "the test reads window titles with xdotool";
  g_free(xdotool);
  // A slow copy, so that the kill lands while it is writing.
  const fs::path settings = fs::path(g_get_user_config_dir()) / "orvalend" / "settings.json";
  fs::create_directories(settings.parent_path());
  std::optional<std::string> earlier;
  if (std::ifstream in(settings); in) {
    std::stringstream text;
    text << in.rdbuf();
    earlier = text.str();
  }
  // The whole file is replaced, not patched; the earlier text is written back at the end.
  std::ofstream(settings, std::ios::trunc) << R"({"version": 2, "preferences": {"copySpeedLimitMib": 8, "askToMakeDefault": false}})";
  fs::permissions(settings, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);

  const fs::path base = fs::path(g_get_tmp_dir()) / "tw-unfinished-restart";
  // Leftovers of an earlier run would upset the counts of partial files below.
  fs::remove_all(base);
  fs::create_directories(base / "source");
  fs::create_directories(base / "target");
  {
    std::ofstream big(base / "source" / "big.bin", std::ios::binary);
    const std::string block(1 << 20, 'b');
    // 100 blocks of 1,048,576 bytes make 104,857,600 bytes, enough to keep the limited copy busy
    // until the kill.
    for (int i = 0; i < 100; ++i) big << block;
  }
  const fs::path journals = fs::path(g_get_user_cache_dir()) / "orvalend" / "transfer-journal";

  {
    twtest::Running copying({(base / "source").string()});
    ASSERT_TRUE(twtest::wait_for_owner("io.orvalend.Development"));
    std::optional<std::string> path;
    ASSERT_TRUE(twtest::wait_until([&] { return (path = window_path()).has_value(); }, 15000));
    ASSERT_TRUE(activate(*path, "copy-folder", uri_of(base / "source" / "big.bin")));
    ASSERT_TRUE(activate(*path, "paste-into-folder", uri_of(base / "target")));
    // Both must exist before the kill: the journal records the copy, and the partial file shows
    // that writing has begun.
    ASSERT_TRUE(twtest::wait_until([&] {
      return !entries(journals, "", ".json").empty() && !entries(base / "target", ".orvalend-transfer-", ".part").empty();
    }, 15000));
    // The identifier turns null once the process has exited, so this tells a finished copy from a
    // running one.
    ASSERT_NE(g_subprocess_get_identifier(copying.process()), nullptr) << "the copy ended before the kill";
    // SIGKILL cannot be caught, so the program gets no chance to tidy up its journal or partial
    // file.
    g_subprocess_send_signal(copying.process(), SIGKILL);
    EXPECT_EQ(copying.wait(), -1);
    // While the old name is still owned, a new start could be taken for a second instance.
    ASSERT_TRUE(twtest::wait_until([] { return !twtest::name_owner("io.orvalend.Development"); }, 10000));
  }
  ASSERT_EQ(entries(journals, "", ".json").size(), 1u);
  ASSERT_EQ(entries(base / "target", ".orvalend-transfer-", ".part").size(), 1u);

  // The two ways to start: with the target folder as argument, and with no arguments at all.
  const struct Road {
    const char* name;
    std::vector<std::string> args;
  } roads[] = {{"a folder argument", {(base / "target").string()}}, {"a plain start", {}}};
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    twtest::Running next(road.args);
    ASSERT_TRUE(twtest::wait_for_owner("io.orvalend.Development"));
    EXPECT_TRUE(twtest::wait_until([] { return window_titled("Unfinished file operation"); }, 10000));
    // Unanswered, the question comes back at the next start.
    g_subprocess_send_signal(next.process(), SIGKILL);
    EXPECT_EQ(next.wait(), -1);
    ASSERT_TRUE(twtest::wait_until([] { return !twtest::name_owner("io.orvalend.Development"); }, 10000));
    // The journal must outlast the kill, or the second start would have nothing to ask about.
    EXPECT_EQ(entries(journals, "", ".json").size(), 1u);
  }

  // The list is complete before the first removal. A journal left behind would raise the question
  // in later tests too.
  for (const fs::path& journal : entries(journals, "", "")) fs::remove(journal);
  fs::remove_all(base);
  if (earlier) std::ofstream(settings, std::ios::trunc) << *earlier;
  else fs::remove(settings);
}

}  // namespace
