#include "tw-app/text_size/pc_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace tw {

int round_half_down(double x) { return int(std::ceil(x - 0.5)); }

PcLayout pc_tile_geometry(const PcViewOptions& options, TextSize size) {
  const double s = size.scale();
  const double s1 = std::max(s, 1.0);
  const std::size_t index = std::min<std::size_t>(options.icon_size, kIconSizes.size() - 1);
  PcLayout layout;
  switch (options.view_mode) {
    case 2:
      if (kIconSizes[index].pixels > 16) {
        const CellSize cell = icon_cell_size(index, size);
        layout.type = PcLayoutType::Icons;
        layout.icon_size = int(kIconSizes[index].pixels);
        layout.width = int(cell.width);
        layout.height = int(cell.height);
        return layout;
      }
      [[fallthrough]];
    case 1:
      layout.type = PcLayoutType::List;
      layout.icon_size = 16;
      layout.width = int(ceil_px(310 * s));
      layout.height = int(ceil_px(24 * s + 2));
      return layout;
    case 4:
      layout.type = PcLayoutType::Content;
      layout.icon_size = 32;
      layout.height = int(view_item_metrics(ItemMode::Content, options.compact, 0, size).row_height);
      return layout;
    case 0:
      layout.type = PcLayoutType::Details;
      layout.icon_size = 16;
      layout.height = int(view_item_metrics(ItemMode::Details, options.compact, 0, size).row_height);
      layout.column_scale = s1;
      return layout;
    default:
      layout.type = PcLayoutType::Tiles;
      layout.icon_size = 48;
      layout.width = round_half_down(254 * s1);
      layout.height = int(ceil_px(51 * s + 2));
      return layout;
  }
}

}  // namespace tw
