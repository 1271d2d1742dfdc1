#include "tw-core/archive/left_out.hpp"

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {
namespace {

const char* reason_of(LeftOutKind kind) {
  switch (kind) {
    case LeftOutKind::BrokenLink: return mark_translatable("a link whose target cannot be found");
    case LeftOutKind::EnclosingLink: return mark_translatable("a link to a folder that holds it");
    case LeftOutKind::RemoteLink: return mark_translatable("a link on a server or device");
    case LeftOutKind::InvalidName: return mark_translatable("a name that is not valid text");
    default: return mark_translatable("a special file, which holds no data");
  }
}

}  // namespace

std::vector<std::string> left_out_item_lines(std::span<const LeftOutItem> items, std::size_t limit) {
  std::vector<std::string> lines;
  for (const LeftOutItem& item : items.first(std::min(limit, items.size()))) {
    const std::string reason = translate(reason_of(item.kind));
    lines.push_back(fill_placeholders(translate("{name} ({reason})"), {{"name", item.name}, {"reason", reason}}));
  }
  return lines;
}

}  // namespace tw
