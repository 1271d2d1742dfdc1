#include "tw-app/folder_view/icon_size.hpp"

namespace tw {

const std::array<IconSize, 14> kIconSizeTable = {{
    {"small", "icons-small", "Small icons", 16},
    {"icons-22", "icons-22", std::nullopt, 22},
    {"icons-28", "icons-28", std::nullopt, 28},
    {"icons-32", "icons-32", std::nullopt, 32},
    {"icons-40", "icons-40", std::nullopt, 40},
    {"medium", "icons-medium", "Medium icons", 48},
    {"icons-56", "icons-56", std::nullopt, 56},
    {"icons-64", "icons-64", std::nullopt, 64},
    {"icons-80", "icons-80", std::nullopt, 80},
    {"large", "icons-large", "Large icons", 96},
    {"icons-128", "icons-128", std::nullopt, 128},
    {"icons-160", "icons-160", std::nullopt, 160},
    {"icons-192", "icons-192", std::nullopt, 192},
    {"extra-large", "icons-extra-large", "Extra large icons", 256},
}};

std::optional<std::size_t> icon_size_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kIconSizeTable.size(); ++i)
    if (kIconSizeTable[i].name == name) return i;
  return std::nullopt;
}

}  // namespace tw
