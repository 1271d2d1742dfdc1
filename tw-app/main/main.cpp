// Process entry of Tidewell. The program holds no application: the media helpers (started once
// for every file whose details are shown, and for every player) load a module with GStreamer
// and nothing of the user interface, and every other start loads the application module. The
// program links only GLib's and the C and C++ libraries, and carries RE2 and Abseil for the
// application module (their archives cannot go into a shared object).
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tw-app/main/plain_handover.hpp"
#include "tw-app/startup_trace/startup_trace.hpp"

#include "tw-core/base/open_files_limit.hpp"
#include "tw-core/media/media_helper.hpp"
#include "tw-core/media/player_protocol.hpp"

#ifndef TW_MODULE_DIR_FROM_BIN
#define TW_MODULE_DIR_FROM_BIN "../lib/tidewell"
#endif
#ifndef TW_MODULE_DIR
#define TW_MODULE_DIR "/usr/lib/tidewell"
#endif

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The helper switches the media module answers; every other first argument goes to the
// application module. The picture decoder starts again after each drawing it draws, and the
// vector helper once for every drawing: loading the interface's libraries cost them several
// times the drawing.
constexpr const char* kMediaSwitches[] = {tw::kMediaDetailsSwitch, tw::kPlayMediaSwitch, "--tw-decode-picture",
                                          "--tw-draw-vector-picture"};

// A preloaded library that replaces functions by their names (another allocator, say) would
// be passed over by the modules' own look-ups. Valgrind's preloads redirect by address.
bool interposing_preload(const char* list) {
  for (const char* at = list; *at != '\0';) {
    const std::size_t length = std::strcspn(at, ": ");
    const char* end = at + length;
    const char* base = at;
    for (const char* c = at; c < end; ++c)
      if (*c == '/') base = c + 1;
    if (length > 0 && std::strncmp(base, "vgpreload_", 10) != 0) return true;
    at = *end != '\0' ? end + 1 : end;
  }
  return false;
}

bool deep_binding_allowed() {
  if (kSanitized) return false;
  if (const char* preload = std::getenv("LD_PRELOAD"); preload != nullptr && interposing_preload(preload))
    return false;
  return access("/etc/ld.so.preload", F_OK) != 0;
}

bool media_helper(int argc, char** argv) {
  if (argc < 2) return false;
  for (const char* word : kMediaSwitches)
    if (std::strcmp(argv[1], word) == 0) return true;
  return false;
}

// Where the module may be, in the order it is looked for: beside the program (the build tree),
// else where the install puts it relative to the program, so a --destdir install finds its own.
// Without /proc (a sandbox may leave it out) the path the program was started by stands in;
// started by a bare name with no /proc, only the configured install folder is left.
std::vector<std::string> module_paths(const char* started_as, const char* name) {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) {
    n = started_as != nullptr ? ssize_t(std::strlen(started_as)) : 0;
    if (std::size_t(n) >= sizeof path) n = 0;
    if (n > 0) std::memcpy(path, started_as, std::size_t(n));
  }
  const std::string program(path, std::size_t(std::max<ssize_t>(n, 0)));
  const std::size_t slash = program.rfind('/');
  if (slash == std::string::npos) return {std::string(TW_MODULE_DIR) + "/" + name};
  const std::string folder = program.substr(0, slash + 1);
  const bool absolute = TW_MODULE_DIR_FROM_BIN[0] == '/';
  return {folder + name, (absolute ? std::string() : folder) + TW_MODULE_DIR_FROM_BIN + "/" + name};
}

void* open_module(const char* started_as, const char* name, int mode) {
  const std::vector<std::string> paths = module_paths(started_as, name);
  // Either failure may be the telling one (a module beside that does not load, or one missing
  // from the install), so each is kept for the message.
  std::string failures;
  for (const std::string& path : paths) {
    if (path.size() >= PATH_MAX) continue;
    if (void* module = dlopen(path.c_str(), mode)) return module;
    const char* error = dlerror();
    failures += std::string("Tidewell: ") + (error != nullptr ? error : path.c_str()) + "\n";
  }
  std::fputs(failures.c_str(), stderr);
  return nullptr;
}

// Whether the application module's start would find its module: without it the start is left
// to fail with the loader's message.
bool application_module_present(const char* started_as) {
  struct stat st {};
  for (const std::string& path : module_paths(started_as, "libtidewell-app.so"))
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  tw::raise_open_files_limit();
  const bool media = media_helper(argc, argv);
  // Both modules list the program first among their libraries: looking up their own scope
  // first (deep binding) walks the same order as one self-contained program did, where the
  // global scope would put the program's few libraries in front of every look-up. Preloaded
  // libraries are meant to come before everything, and sanitizer runtimes refuse deep
  // binding, so those starts keep the global order. The application is global, so later
  // plugins and GtkBuilder see what they saw in one program; the media helper keeps its
  // libraries to itself.
  if (!media && application_module_present(argv[0]))
    if (std::optional<int> status = tw::hand_over_plain_start(argc, argv)) return *status;
  const int bind = deep_binding_allowed() ? RTLD_DEEPBIND : 0;
  void* module = open_module(argv[0], media ? "libtidewell-media.so" : "libtidewell-app.so",
                             RTLD_LAZY | bind | (media ? RTLD_LOCAL : RTLD_GLOBAL));
  if (module == nullptr) return 1;
  void* found = dlsym(module, media ? "tidewell_media_main" : "tidewell_app_main");
  if (found == nullptr) {
    std::fprintf(stderr, "Tidewell: %s\n", dlerror());
    return 1;
  }
  if (media) return reinterpret_cast<int (*)(int, char**)>(found)(argc, argv);
  return reinterpret_cast<int (*)(int, char**, int)>(found)(argc, argv, tw::startup_main_marked() ? 1 : 0);
}
