// Files the program writes for the desktop, checked by the desktop's own tools: a launcher by
// desktop-file-validate, a MIME package by xmllint. A failure carries the tool's words.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace tw::test {

// Passes when the tool exits 0 on the file (warnings it prints then pass too).
inline ::testing::AssertionResult checked_by(std::initializer_list<const char*> tool, const std::filesystem::path& file) {
  std::vector<gchar*> argv;
  for (const char* word : tool) argv.push_back(const_cast<gchar*>(word));
  argv.push_back(const_cast<gchar*>(file.c_str()));
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err, &status, &error)) {
    auto failure = ::testing::AssertionFailure() << *tool.begin() << " did not run: " << error->message;
    g_error_free(error);
    return failure;
  }
  const std::string words = std::string(out) + err;
  g_free(out);
  g_free(err);
  if (g_spawn_check_wait_status(status, nullptr)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << *tool.begin() << " refuses " << file.string() << ":\n" << words;
}

inline ::testing::AssertionResult valid_desktop_file(const std::filesystem::path& file) {
  return checked_by({"desktop-file-validate"}, file);
}

inline ::testing::AssertionResult well_formed_xml(const std::filesystem::path& file) {
  return checked_by({"xmllint", "--noout"}, file);
}

}  // namespace tw::test
