// A scratch folder for one test, removed with its files.
#pragma once

#include <glib.h>
#include <glib/gstdio.h>

#include <fstream>
#include <string>
#include <string_view>

struct Scratch {
  std::string dir;
  Scratch() {
    gchar* made = g_dir_make_tmp("tw-preview-XXXXXX", nullptr);
    dir = made;
    g_free(made);
  }
  ~Scratch() {
    GDir* d = g_dir_open(dir.c_str(), 0, nullptr);
    while (const char* name = d != nullptr ? g_dir_read_name(d) : nullptr) {
      const std::string path = dir + "/" + name;
      if (g_remove(path.c_str()) != 0) g_rmdir(path.c_str());
    }
    if (d != nullptr) g_dir_close(d);
    g_rmdir(dir.c_str());
  }
  std::string write(std::string_view name, std::string_view bytes) const {
    const std::string path = dir + "/" + std::string(name);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
};
