// A private scratch folder per test and small helpers to make and read files in it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <vector>
#include <fstream>
#include <string>

#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/transfer/execution.hpp"

namespace tw::testing {

namespace fs = std::filesystem;

// Each test gets a new folder, and the helpers take paths relative to it, so tests cannot meet
// each other's files.
class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in this string, so root_ may be taken from it only
    // after the call.
    std::string pattern = std::string(g_get_tmp_dir()) + "/tw-transfer-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // A test may leave folders without permissions. Each is opened up while the iterator stands on
    // it, before the next step descends into it. Symlinks are skipped because chmod follows them
    // and would change the target.
    for (int pass = 0; pass < 2; ++pass)
      for (auto& e : fs::recursive_directory_iterator(root_, ec))
        if (e.is_directory(ec) && !e.is_symlink(ec)) ::chmod(e.path().c_str(), 0700);
    fs::remove_all(root_, ec);
  }

  fs::path path(const std::string& relative) const { return root_ / relative; }
  GioNode node(const std::string& relative) const { return GioNode::from_path(path(relative)); }
  std::string uri(const std::string& relative) const { return node(relative).uri(); }

  void write(const std::string& relative, const std::string& content) const {
    fs::create_directories(path(relative).parent_path());
    std::ofstream out(path(relative), std::ios::binary);
    out << content;
  }
  // A missing file reads as an empty string, so a comparison with "" does not prove that the file
  // exists.
  std::string read(const std::string& relative) const {
    std::ifstream in(path(relative), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // The same size and seed give the same bytes on each call, so expected data can be made again
  // instead of kept.
  static std::string pattern(std::size_t size, unsigned seed = 1) {
    std::string data(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (char& c : data) {
      x = x * 1664525u + 1013904223u;
      // The top byte is taken because the low bits of such a generator repeat after very few
      // steps.
      c = static_cast<char>(x >> 24);
    }
    return data;
  }
  std::vector<std::string> names(const std::string& relative) const {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(path(relative))) out.push_back(e.path().filename());
    // Directory iteration has no set order, so the names are sorted to be comparable.
    std::ranges::sort(out);
    return out;
  }

  // `alias` shows the folder "real" by another path: moving its items into "real" with Replace
  // is refused for each as an item replacing itself, and the only copies stay.
  void expect_no_self_replacement(const std::string& alias) const {
    write("real/file.txt", "only copy");
    write("real/box/inner.txt", "inner");
    for (const std::string& item : {alias + "/file.txt", alias + "/box"}) {
      SCOPED_TRACE(item);
      TransferRun run;
      run.options = CopyOptions::create(0, CopyVerify::Quick);
      auto result = transfer_items(run, {TransferMode::Move, ExistingItemPolicy::Replace, uri("real")},
                                   {uri(item)});
      // The run as a whole succeeds; the refusal is found as the single entry in its report.
      ASSERT_TRUE(result) << result.error().sentence;
      ASSERT_EQ(result->report.failures.size(), 1u);
      EXPECT_NE(result->report.failures[0].find("An item cannot replace itself."), std::string::npos)
          << result->report.failures[0];
    }
    EXPECT_EQ(read("real/file.txt"), "only copy");
    EXPECT_EQ(read("real/box/inner.txt"), "inner");
  }

  fs::path root_;
};

}  // namespace tw::testing
