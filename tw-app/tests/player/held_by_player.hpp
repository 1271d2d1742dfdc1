// A player registered on an address, counting how often a release stopped it; no helper runs.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "tw-app/player/busy_files.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw::testing {

struct HeldByPlayer {
  Ref<GtkMediaStream> stream;
  int released = 0;
  explicit HeldByPlayer(const std::string& at) {
    Ref<GFile> file = adopt(g_file_new_for_uri(at.c_str()));
    stream = adopt(gtk_media_file_new_for_file(file.get()));
    register_player(stream.get(), at, at, [this] {
      ++released;
      return Ref<GSubprocess>();
    });
  }
  HeldByPlayer(const HeldByPlayer&) = delete;
  HeldByPlayer& operator=(const HeldByPlayer&) = delete;
};

}  // namespace tw::testing
