// The trees the search benchmarks walk: made once per run with deterministic names and
// contents, on a disk file system (a tmpfs would flatter every side alike and hide the
// directory reads), and removed afterwards.
#pragma once

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <format>
#include <string>
#include <vector>

#include "bench/bench_env.hpp"

namespace bench {

// The name of the file system a folder lives on, as far as the benchmarks care.
inline std::string file_system_of(const std::filesystem::path& folder) {
  struct statfs fs{};
  if (statfs(folder.c_str(), &fs) != 0) return "unknown";
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC: return "ext4";
    case TMPFS_MAGIC: return "tmpfs";
    case BTRFS_SUPER_MAGIC: return "btrfs";
    case XFS_SUPER_MAGIC: return "xfs";
    case OVERLAYFS_SUPER_MAGIC: return "overlay";
    default: return std::format("type {:#x}", static_cast<unsigned long>(fs.f_type));
  }
}

// A new folder under TW_BENCH_DIR, else under the temporary folder unless that is a tmpfs,
// else under the working folder (the build folder when meson runs the benchmark).
inline std::filesystem::path make_disk_folder(const char* pattern) {
  std::filesystem::path parent = env_text("TW_BENCH_DIR", "");
  if (parent.empty()) {
    parent = g_get_tmp_dir();
    if (file_system_of(parent) == "tmpfs") parent = std::filesystem::current_path();
  }
  std::filesystem::create_directories(parent);
  std::string templ = (parent / pattern).string();
  if (mkdtemp(templ.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  std::printf("bench folder %s on %s\n", templ.c_str(), file_system_of(templ).c_str());
  return templ;
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || (!bytes.empty() && ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))) {
    std::perror(path.c_str());
    std::exit(1);
  }
  ::close(fd);
}

// `folders` folders under `top` (top itself the first), folder i > 0 inside folder (i - 1) / 8:
// five levels for 20,000 folders.
inline std::vector<std::filesystem::path> make_folder_tree(const std::filesystem::path& top, std::size_t folders) {
  std::vector<std::filesystem::path> paths{top};
  std::filesystem::create_directories(top);
  for (std::size_t i = 1; i < folders; ++i) {
    paths.push_back(paths[(i - 1) / 8] / std::format("dir-{:05}", i));
    std::filesystem::create_directory(paths.back());
  }
  return paths;
}

// Whether the name tree's file j is one whose name holds "report".
inline bool is_report_file(std::size_t j) { return j % 1000 == 7; }

// `files` empty files dealt round the folders; one in a thousand named "...-Report-...".
// Gives the number of named matches.
inline std::size_t make_name_tree(const std::filesystem::path& top, std::size_t files, std::size_t folders) {
  static constexpr const char* kExtensions[] = {"txt", "jpg", "pdf", "odt", "mp3", "c", "tar.gz"};
  const auto paths = make_folder_tree(top, folders);
  std::size_t matches = 0;
  for (std::size_t j = 0; j < files; ++j) {
    const bool report = is_report_file(j);
    matches += report ? 1 : 0;
    const std::string name = report ? std::format("quarterly-Report-{:06}.txt", j)
                                    : std::format("file-{:06}.{}", j, kExtensions[j % std::size(kExtensions)]);
    write_file(paths[j % paths.size()] / name, "");
  }
  return matches;
}

// The word the text tree hides in a few files.
inline constexpr std::string_view kHiddenWord = "Kestrelwick";

// `files` text files of `bytes` each in folders of 100: lines of common words drawn by a fixed
// generator, the hidden word in one file of 2,000. Gives the number of files that hold it.
inline std::size_t make_text_tree(const std::filesystem::path& top, std::size_t files, std::size_t bytes) {
  static constexpr const char* kWords[] = {"the",    "Quarterly", "budget", "meeting", "notes",  "River", "harbour",
                                           "Lantern", "ledger",   "copper", "Summer",  "window", "paper", "garden",
                                           "engine", "Morning",   "signal", "market",  "stone",  "cedar"};
  const auto paths = make_folder_tree(top, (files + 99) / 100 + 1);
  std::uint32_t state = 12345;
  std::size_t holders = 0;
  std::string text;
  for (std::size_t j = 0; j < files; ++j) {
    text.clear();
    bool holder = j % 2000 == 11;
    holders += holder ? 1 : 0;
    std::size_t column = 0;
    while (text.size() < bytes) {
      if (holder && text.size() >= bytes / 2) {
        text += kHiddenWord;
        text += ' ';
        holder = false;
      }
      state = state * 1664525u + 1013904223u;
      const char* word = kWords[(state >> 16) % std::size(kWords)];
      text += word;
      column += std::strlen(word) + 1;
      if (column > 72) {
        text += '\n';
        column = 0;
      } else {
        text += ' ';
      }
    }
    text.resize(bytes);
    write_file(paths[1 + j / 100] / std::format("notes-{:05}.txt", j), text);
  }
  return holders;
}

}  // namespace bench
