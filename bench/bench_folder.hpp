// A temporary folder that a benchmark program fills once, its address, and a main body that
// runs the benchmarks over it and removes it afterwards.
#pragma once

#include <benchmark/benchmark.h>
#include <glib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/benchmark_ratios.hpp"

namespace bench {

// A new folder under the temporary folder, named from `pattern` ("name-XXXXXX"), filled by `fill`.
inline std::string make_folder(const char* pattern, const std::function<void(const std::string&)>& fill) {
  gchar* dir = g_dir_make_tmp(pattern, nullptr);
  std::string made = dir;
  g_free(dir);
  fill(made);
  return made;
}

inline std::string uri_of(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = uri;
  g_free(uri);
  return out;
}

// Makes the folder before the first figure (its making is not measured), runs the benchmarks,
// then removes it; the ratio rows follow the figures.
inline int run_over_folder(int argc, char** argv, const std::string& (*folder)(),
                           const std::vector<RatioOf>& ratios = {}) {
  benchmark::Initialize(&argc, argv);
  folder();
  RatioCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  print_ratios(collector, ratios);
  std::error_code ec;
  std::filesystem::remove_all(folder(), ec);
  return 0;
}

}  // namespace bench
