// Shared by the archive reader tests: a scratch folder, outside tools run in it, and one member
// read whole through the format-independent reader.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tw-core/archive/opened_archive.hpp"

namespace tw::test {

// Gives each test a folder of its own, in which the tools run and the archives are made. Derived
// fixtures build their paths on root_, and TearDown removes whatever is left.
class ArchiveScratch : public ::testing::Test {
 protected:
  void SetUp() override {
    char* made = g_dir_make_tmp("tw-archive-XXXXXX", nullptr);
    ASSERT_NE(made, nullptr);
    root_ = made;
    g_free(made);
  }
  void TearDown() override {
    // Staged copies leave read-only folders behind.
    std::error_code ignored;
    // Entries cannot be removed from a folder without write permission, so the owner's rights are
    // added first. The walk reports a folder before it descends, so it can then open folders that
    // were closed. Links are passed over because changing permissions follows them and would reach
    // their targets.
    for (auto it = std::filesystem::recursive_directory_iterator(root_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
      if (it->is_directory(ignored) && !it->is_symlink(ignored))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(root_, ignored);
  }

  // Standard output of a tool run in the scratch folder (binary safe); a failure shows as
  // "<failed> " and its error output.
  std::string run(const std::vector<std::string>& args, const std::string& input = {}) const {
    // Input and output go through files, so no pipe can fill up and block the tool. Each call
    // overwrites both files.
    const std::filesystem::path in = root_ / ".stdin";
    const std::filesystem::path out = root_ / ".stdout";
    std::ofstream(in, std::ios::binary) << input;
    std::string command;
    // Each argument is quoted, so the shell acts only on the two redirections; a wildcard reaches
    // the tool as it was written.
    for (const std::string& a : args) command += quote(a) + " ";
    command += "< " + quote(in) + " > " + quote(out);
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    gchar* err = nullptr;
    gint status = -1;
    if (!g_spawn_sync(root_.c_str(), const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                      nullptr, &err, &status, nullptr))
      return "<failed> spawn";
    const std::string errors = err != nullptr ? err : "";
    g_free(err);
    // Covers a non-zero exit as well as death by a signal. The mark <failed> is eight characters
    // long, which is why callers compare substr(0, 8).
    if (!g_spawn_check_wait_status(status, nullptr)) return "<failed> " + errors;
    return slurp(out);
  }
  static std::string quote(const std::string& text) {
    char* quoted = g_shell_quote(text.c_str());
    std::string out = quoted;
    g_free(quoted);
    return out;
  }
  // A missing file reads as an empty string, just like an empty one.
  static std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void write(const std::filesystem::path& path, std::string_view bytes) const {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string uri(const std::filesystem::path& path) const {
    // The path must be absolute: g_filename_to_uri returns null for a relative one.
    char* text = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string out = text;
    g_free(text);
    return out;
  }
  // The names in a folder, sorted.
  static std::set<std::string> entry_names(const std::filesystem::path& folder) {
    std::set<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) out.insert(entry.path().filename().string());
    return out;
  }
  std::filesystem::path root_;
};

inline std::expected<OpenedArchive, ArchiveError> open_archive(const std::string& location,
                                                               GCancellable* cancellable = nullptr) {
  // A caller keeps its own reference to the token it passes and releases it later, hence share();
  // the new token has no other owner and is handed over with adopt().
  return sniff_archive_kind(location_archive_source(), location,
                            cancellable != nullptr ? share(cancellable) : adopt(g_cancellable_new()));
}

// The whole member, or the first failure.
inline std::expected<std::string, ArchiveError> read_member(OpenedArchive& archive, std::size_t index,
                                                            const std::optional<std::string>& password = {}) {
  auto reader = open_archive_reader(archive, index, password);
  if (!reader) return std::unexpected(reader.error());
  std::string out;
  std::vector<std::uint8_t> buffer(7000);  // not a power of two: chunks end mid-block
  for (;;) {
    auto n = reader->read(buffer);
    if (!n) return std::unexpected(n.error());
    // Zero bytes mark the end of the member. An error on any read drops what was collected so far,
    // so a caller never sees part of a member as a success.
    if (*n == 0) return out;
    out.append(reinterpret_cast<const char*>(buffer.data()), *n);
  }
}

// Bytes that pack to well under the extraction's ratio limit.
inline std::string noise(std::size_t size) {
  std::string out(size, '\0');
  // The fixed start value makes the bytes the same on every run. The unsigned arithmetic wraps at
  // 32 bits, and the top byte is used because the low bits of such a generator repeat quickly. The
  // first step gives 1025555898, whose top byte is 61; 61 % 26 is 9, so the text starts with j.
  std::uint32_t state = 7;
  for (char& c : out) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>('a' + (state >> 24) % 26);
  }
  return out;
}

// Returns the first match, even if a path occurs twice. A missing path is recorded as a failure
// but does not stop the test, which goes on with member 0.
inline std::size_t index_of(const OpenedArchive& archive, std::string_view path) {
  const auto& members = archive.members();
  for (std::size_t i = 0; i < members.size(); ++i)
    if (members[i].path == path) return i;
  ADD_FAILURE() << "no member " << path;
  return 0;
}

}  // namespace tw::test
