// GVfs frees a mount's shared description when its last user goes and hands out the same one
// to new users under a separate lock, so two threads that make and drop files of one GVfs
// location at the same moment can end up with a freed description (heap corruption). One file
// per location root held for the whole run keeps every description in use.
#pragma once

#include <gio/gio.h>

#include <string_view>

namespace tw {

// Any thread. Does nothing for local paths and past a bound on the roots held (nullptr then);
// otherwise the root's file, held until the program ends.
GFile* hold_mount_root(std::string_view address);

}  // namespace tw
