// One extraction in a process of its own, for tests that watch its system calls:
// extract-driver ARCHIVE-URI DESTINATION-URI FOLDER-NAME
#include <cstdio>

#include "tw-core/archive/extract/job.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: extract-driver ARCHIVE-URI DESTINATION-URI FOLDER-NAME\n");
    return 2;
  }
  auto made = tw::extract_archive({argv[1], argv[2], argv[3]}, {}, nullptr);
  if (!made) {
    std::fprintf(stderr, "%s\n", made.error().message().c_str());
    return 1;
  }
  return 0;
}
