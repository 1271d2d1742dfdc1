// A search database in a fresh folder of its own, and the sqlite3 shell to read it back as
// another program would.
#pragma once

#include <gtest/gtest.h>

#include <glib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tw-core/search/index.hpp"
#include "tw-core/search/index_entry.hpp"

namespace tw::testing {

// Gives a test a private temporary tree and removes it afterwards. SetUp only fixes the path of
// `folder`; open_index then opens the index there, and shell reads that database through a
// separate sqlite3 process. Derived fixtures must therefore run this SetUp before they open an
// index.
class IndexFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char* made = g_dir_make_tmp("tw-index-XXXXXX", nullptr);
    ASSERT_NE(made, nullptr);
    base = made;
    g_free(made);
    folder = base / "cache" / "orvalend";
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, and the error code keeps remove_all from throwing
    // on a filesystem error.
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
  }

  SearchIndex open_index() {
    auto index = SearchIndex::open(folder);
    // A function that returns a value can't use ASSERT, so a failed open is recorded here and the
    // caller gets a default SearchIndex.
    if (!index) ADD_FAILURE() << index.error().message();
    return index ? std::move(*index) : SearchIndex{};
  }

  // Runs the sqlite3 shell on the database; gives its standard output, lines without the
  // final line break.
  std::string shell(const std::string& sql, const std::filesystem::path& file = {}) {
    const std::string db = file.empty() ? (folder / "search.sqlite3").string() : file.string();
    const char* argv[] = {"sqlite3", "-batch", db.c_str(), sql.c_str(), nullptr};
    // These stay null if the program can't be started; the code below then reads empty text, and
    // g_free accepts null.
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = 0;
    GError* error = nullptr;
    const gboolean ran = g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                      nullptr, &out, &err, &status, &error);
    EXPECT_TRUE(ran) << (error != nullptr ? error->message : "");
    if (error != nullptr) g_error_free(error);
    std::string text = out != nullptr ? out : "";
    const std::string problems = err != nullptr ? err : "";
    // Any text on standard error fails the test, so a mistyped statement is not mistaken for an
    // empty result.
    EXPECT_EQ(problems, "") << sql;
    g_free(out);
    g_free(err);
    while (text.ends_with('\n')) text.pop_back();
    return text;
  }

  static IndexEntry file_item(std::string uri, std::string name, bool is_dir = false) {
    IndexEntry item;
    item.uri = std::move(uri);
    item.name = std::move(name);
    item.is_dir = is_dir;
    item.kind = is_dir ? EntryKind::Directory : EntryKind::File;
    item.type_label = is_dir ? "Folder" : "Document";
    item.size = 10;
    item.modified = 1'700'000'000;
    return item;
  }

  std::filesystem::path base;
  std::filesystem::path folder;
};

}  // namespace tw::testing
