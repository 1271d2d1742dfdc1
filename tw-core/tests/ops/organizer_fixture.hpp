// A scratch folder with files of chosen sizes and times, and rules over it.
#pragma once

#include <gio/gio.h>
#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "tw-core/ops/organizer_rules.hpp"

namespace tw::testing_organizer {

namespace fs = std::filesystem;

inline std::string uri_of(const fs::path& path) {
  GFile* f = g_file_new_for_path(path.c_str());
  gchar* u = g_file_get_uri(f);
  std::string text(u);
  g_free(u);
  g_object_unref(f);
  return text;
}

// Noon keeps the moment well inside the chosen day in the local time zone, away from midnight on
// either side.
inline std::int64_t local_time(int year, int month, int day) {
  GDateTime* t = g_date_time_new_local(year, month, day, 12, 0, 0);
  const std::int64_t unix = g_date_time_to_unix(t);
  g_date_time_unref(t);
  return unix;
}

// A fixed present, so that ages worked out from it do not depend on when the tests run.
inline constexpr std::int64_t kNow = 1'800'000'000;

class Scratch : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-organizer-XXXXXX";
    // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
    // array.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "in");
    fs::create_directories(root_ / "out");
  }
  void TearDown() override {
    // With an error code remove_all reports trouble there instead of throwing out of the teardown.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  // Puts a file into the source folder and returns its path. The times are set after the stream
  // has closed, because writing would move the modification time to the present.
  fs::path put(const std::string& name, std::int64_t modified = kNow - 1000, const std::string& bytes = "12345") {
    const fs::path path = root_ / "in" / name;
    std::ofstream(path) << bytes;
    const utimbuf times{static_cast<time_t>(modified), static_cast<time_t>(modified)};
    ::utime(path.c_str(), &times);
    return path;
  }
  std::string in() const { return uri_of(root_ / "in"); }
  std::string out(const std::string& below = {}) const {
    return uri_of(below.empty() ? root_ / "out" : root_ / "out" / below);
  }
  // Builds a rule with a single condition, from the source folder to the given folder URI, or to
  // the out folder when none is given.
  OrganizerRule rule(const std::string& id, RuleCondition condition,
                     RuleAction::Type action = RuleAction::Type::MoveTo, std::string folder = {}) const {
    OrganizerRule r;
    r.id = id;
    r.name = "Rule " + id;
    r.source_folder = in();
    r.conditions = {std::move(condition)};
    r.action = {action, folder.empty() ? out() : std::move(folder)};
    return r;
  }
  static RuleCondition extension(std::string list) {
    return {RuleCondition::Type::Extension, std::move(list)};
  }

  fs::path root_;
};

}  // namespace tw::testing_organizer
