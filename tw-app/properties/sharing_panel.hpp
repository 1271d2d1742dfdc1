// The Sharing tab of a local folder: whether it is a Samba user share and its network path, and
// the Advanced Sharing dialog that shares it, changes the share or stops sharing it.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tw-core/properties/user_shares.hpp"

namespace tw {

struct SharingTab;

struct SharingPage {
  GtkWidget* page = nullptr;
  std::shared_ptr<SharingTab> tab;
};

// "\\host\name".
[[nodiscard]] std::string share_network_path(std::string_view host, std::string_view name);
// The last component of the path; empty for the root.
[[nodiscard]] std::string shared_folder_name(std::string_view path);

// The first check runs when the page is first shown.
[[nodiscard]] SharingPage build_sharing_tab(std::string program, std::string folder_path);
void set_shared_folder_path(const std::shared_ptr<SharingTab>& tab, std::string folder_path);
// A modal child of the properties window; nothing without one.
GtkWindow* show_advanced_sharing(GtkWindow* parent, const std::shared_ptr<SharingTab>& tab);

}  // namespace tw
