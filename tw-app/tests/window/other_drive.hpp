// A new folder on another file system than a given one (the shared tmpfs), removed with this
// object, for the moves that must be done by copying.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace tw::testing {

class OtherDriveFolder {
 public:
  OtherDriveFolder(const std::filesystem::path& near, const std::string& name)
      : path_(std::filesystem::path("/dev/shm") / (name + "-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path_);
    struct stat here {}, there {};
    other_ = ::stat(near.c_str(), &here) == 0 && ::stat(path_.c_str(), &there) == 0 && here.st_dev != there.st_dev;
  }
  ~OtherDriveFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  OtherDriveFolder(const OtherDriveFolder&) = delete;
  OtherDriveFolder& operator=(const OtherDriveFolder&) = delete;

  // False when the folder landed on the same file system after all.
  bool on_another_drive() const { return other_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  bool other_ = false;
};

}  // namespace tw::testing
