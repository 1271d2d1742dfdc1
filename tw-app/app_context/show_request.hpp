// A request of another program to show folders, items or an item's properties, as the desktop
// integration hub hands it on. The window side carries it out (its handler is set on the hub).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tw {

enum class ShowRequestKind : std::uint8_t { ShowFolders, ShowItems, ShowItemProperties };

// Built by the desktop integration hub from one call of the file-manager service.
struct ShowRequest {
  std::vector<std::string> items;  // 1 to 100 addresses, as the caller gave them
  ShowRequestKind kind = ShowRequestKind::ShowFolders;
};

// Carries out a request with the caller's start-up id: false when it was carried out, true when
// it was dropped.
using ShowRequestHandler = std::function<bool(ShowRequest, std::string)>;

}  // namespace tw
