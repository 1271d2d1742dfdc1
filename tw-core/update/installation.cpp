/*
 * Classifies an installation from the folder of its executable plus a few marker files and tools
 * under a given root. Paths are compared by component rather than as text, and the tests run in a
 * fixed order where the first match decides. The resulting kind then gates install_helper_path,
 * which yields a path for the full Debian package alone.
 */
#include "tw-core/update/installation.hpp"

#include <sys/stat.h>
#include <unistd.h>

namespace tw {

namespace {

namespace fs = std::filesystem;

bool regular_file(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool executable_file(const fs::path& path) { return regular_file(path) && ::access(path.c_str(), X_OK) == 0; }

// Whole components, so "usrx" is not under "usr"; trailing and doubled slashes do not count.
bool lies_under(const fs::path& path, const fs::path& folder) {
  const fs::path a = path.lexically_normal();
  const fs::path b = folder.lexically_normal();
  auto ai = a.begin();
  for (auto bi = b.begin(); bi != b.end(); ++bi) {
    if (bi->empty()) continue;  // the empty last component of a trailing slash
    while (ai != a.end() && ai->empty()) ++ai;
    // With path "/usr/bin" and folder "/usr/", the components "/" and "usr" match and the empty
    // last one is skipped, so the answer is true.
    if (ai == a.end() || *ai != *bi) return false;
    ++ai;
  }
  return true;
}

bool same_folder(const fs::path& a, const fs::path& b) { return lies_under(a, b) && lies_under(b, a); }

}  // namespace

Installation detect_installation(const fs::path& executable, const fs::path& root) {
  // The root folder is its own parent, hence the comparison. "/opt/tidewell/bin/tidewell" gives
  // "/opt/tidewell/bin", and the next step drops "bin".
  fs::path prefix = executable.has_parent_path() && executable.parent_path() != executable ? executable.parent_path()
                                                                                            : executable;
  if (prefix.filename() == "bin" && prefix.has_parent_path()) prefix = prefix.parent_path();
  if (regular_file(root / ".flatpak-info")) return Installation::Flatpak;
  if (same_folder(prefix, root / "opt/tidewell")) {
    for (const char* tool : {"usr/bin/pkexec", "usr/bin/apt-get", "usr/bin/dpkg-deb", "usr/bin/tidewell"}) {
      if (!executable_file(root / tool)) return Installation::DebianPackageWithoutTools;
    }
    return Installation::DebianPackage;
  }
  // "usr/local" lies under "usr" but is excepted, so a program there counts as unpackaged.
  if ((lies_under(prefix, root / "usr") || lies_under(prefix, root / "snap")) && !lies_under(prefix, root / "usr/local"))
    return Installation::OtherPackage;
  return Installation::Unpackaged;
}

std::optional<fs::path> install_helper_path(Installation installation, const fs::path& root) {
  if (installation != Installation::DebianPackage) return std::nullopt;
  fs::path helper = root / "opt/tidewell" / "libexec" / "tidewell-install-update";
  if (!executable_file(helper)) return std::nullopt;
  return helper;
}

}  // namespace tw
