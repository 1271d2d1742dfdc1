/*
 * Prepares the process for the picture tests and makes their input files with outside tools run
 * through the shell. A global test environment, registered during static initialisation, builds a
 * loader list, names it in GDK_PIXBUF_MODULE_FILE and passes on the helper program's path before
 * the first test runs. The picture makers write into one folder per process, so a name used twice
 * overwrites the earlier file, and they return an empty path when the tool fails.
 */
#include "fixtures.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tw-app/picture_guard/vector.hpp"

namespace twtest {

namespace {

std::string pixbuf_module_file() {
  // g_mkdtemp fills in the X's in place and returns the same buffer, so dir has to stay alive
  // while made is used.
  std::string dir = g_get_tmp_dir() + std::string("/tw-picture-loaders-XXXXXX");
  char* made = g_mkdtemp(dir.data());
  if (made == nullptr) return {};
  std::string list = std::string(made) + "/loaders.cache";
  std::string command = std::string(std::getenv("TW_PIXBUF_QUERY_LOADERS")) + " " +
                        std::getenv("TW_PIXBUF_LOADER_DIR") + "/*.so " + std::getenv("TW_HOSTILE_LOADER") + " > " +
                        list + " 2>/dev/null";
  return sh(command) ? list : std::string();
}

class PictureEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Writing to a helper that has died then fails with EPIPE instead of ending the whole test
    // program.
    signal(SIGPIPE, SIG_IGN);
    // Before anything loads a pixbuf module: the helpers inherit it through the keep-list.
    std::string modules = pixbuf_module_file();
    ASSERT_FALSE(modules.empty());
    g_setenv("GDK_PIXBUF_MODULE_FILE", modules.c_str(), TRUE);
    const char* program = std::getenv("TW_PROGRAM");
    ASSERT_NE(program, nullptr);
    tw::use_helper_program(program);
  }
};

// GoogleTest owns the environment from here on and deletes it.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new PictureEnvironment);

}  // namespace

std::string shape(const tw::PictureResult& r) {
  if (!r) {
    // Indexed by the error kind's number, so the names have to stand in the enum's order.
    static const char* const kinds[] = {"too-large", "unreadable", "undecodable", "timed-out", "cancelled"};
    std::string text = kinds[int(r.error().kind)];
    if (r.error().kind == tw::PictureErrorKind::TooLarge)
      text += " " + std::to_string(r.error().width) + "x" + std::to_string(r.error().height);
    return text;
  }
  return std::to_string(gdk_pixbuf_get_width(r->pixbuf.get())) + "x" +
         std::to_string(gdk_pixbuf_get_height(r->pixbuf.get())) + " of " + std::to_string(r->source_width) + "x" +
         std::to_string(r->source_height);
}

std::string scratch_dir() {
  std::string dir = g_get_tmp_dir() + std::string("/tw-pictures-XXXXXX");
  char* made = g_mkdtemp(dir.data());
  return made ? std::string(made) : std::string();
}

bool sh(const std::string& command) { return std::system(command.c_str()) == 0; }

std::vector<unsigned char> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

const std::string& fixture_dir() {
  static const std::string dir = scratch_dir();
  return dir;
}

std::string make_plain_picture(const std::string& name, int width, int height) {
  std::string path = fixture_dir() + "/" + name;
  // Mode L is one byte a pixel: 8000 by 9000 takes 72 MB, a third of RGB.
  if (!sh("python3 -c \"from PIL import Image; Image.new('L', (" + std::to_string(width) + ", " +
          std::to_string(height) + "), 128).save('" + path + "')\"")) return {};
  return path;
}

std::string make_picture(const std::string& name, const std::string& convert_arguments) {
  std::string path = fixture_dir() + "/" + name;
  if (!sh("convert " + convert_arguments + " " + path + " 2>/dev/null")) return {};
  return path;
}

std::vector<unsigned char> hostile_picture(char mode) {
  // The text is 13 characters long, so the letter lands at index 13, the byte the hostile loader
  // switches on.
  std::string text = std::string("gimp xcf file") + mode;
  std::vector<unsigned char> bytes(text.begin(), text.end());
  bytes.resize(64, 0);
  return bytes;
}

}  // namespace twtest
