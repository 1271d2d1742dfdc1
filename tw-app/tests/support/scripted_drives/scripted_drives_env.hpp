// Points GIO at the scripted volume monitor, before anything starts GIO: a new folder holds
// its key file "drives.ini" and its log "drives.log".
#pragma once

#include <glib.h>

#include <filesystem>

namespace tw {

inline std::filesystem::path use_scripted_drives(const char* folder_template) {
  gchar* dir = g_dir_make_tmp(folder_template, nullptr);
  const std::filesystem::path scripts = dir;
  g_free(dir);
  g_setenv("GIO_EXTRA_MODULES", TW_SCRIPTED_DRIVES_DIR, TRUE);
  g_setenv("GIO_USE_VOLUME_MONITOR", "tidewell-scripted", TRUE);
  g_setenv("TW_SCRIPTED_DRIVES", (scripts / "drives.ini").c_str(), TRUE);
  g_setenv("TW_SCRIPTED_DRIVES_LOG", (scripts / "drives.log").c_str(), TRUE);
  return scripts;
}

}  // namespace tw
