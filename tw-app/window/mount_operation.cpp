#include "tw-app/window/mount_operation.hpp"

#include "tw-app/network/mount_prompts.hpp"
#include "tw-app/window/browser_window.hpp"

namespace tw {

Ref<GMountOperation> window_mount_operation(BrowserWindow& window) {
  GtkWindow* parent = GTK_WINDOW(window.widget());
  if (const auto& prompts = window.built().mount_prompts) return prompts->create_operation(parent);
  return adopt(gtk_mount_operation_new(parent));
}

}  // namespace tw
