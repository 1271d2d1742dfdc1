// Picture fixtures made at test time with ImageMagick and friends, and the environment
// every picture test runs in: the built program as the helper executable, and a pixbuf
// module list that also holds our hostile loader.
#pragma once

#include <string>
#include <vector>

#include "tw-app/picture_guard/protocol.hpp"

namespace twtest {

// "WxH of SWxSH" for a picture, the error kind (with the size when too large) otherwise.
std::string shape(const tw::PictureResult& result);
// A fresh folder for the test's files.
std::string scratch_dir();
// Runs a shell command; true when it succeeded.
bool sh(const std::string& command);
std::vector<unsigned char> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<unsigned char>& bytes);
// `convert` arguments producing `name` in the scratch folder; returns the path.
std::string make_picture(const std::string& name, const std::string& convert_arguments);
// A plain grey picture of that size made with Pillow (cheap even when large).
std::string make_plain_picture(const std::string& name, int width, int height);
// A picture our hostile loader claims: "gimp xcf file" and the mode letter, padded.
std::vector<unsigned char> hostile_picture(char mode);

}  // namespace twtest
