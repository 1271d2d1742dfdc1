#include "tw-core/archive/left_out.hpp"

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {
namespace {

const char* reason_of(LeftOutKind kind) {
  switch (kind) {
    case LeftOutKind::BrokenLink: return mark_translatable("a link whose target cannot be found");
    case LeftOutKind::LinkLoop: return mark_translatable("a link to a folder that holds it");
    case LeftOutKind::RemoteLink: return mark_translatable("a link on a server or device");
    case LeftOutKind::UnreadableName: return mark_translatable("a name that is not valid text");
    case LeftOutKind::Link: return mark_translatable("a link");
    case LeftOutKind::EncryptedMember: return mark_translatable("an encrypted item");
    case LeftOutKind::UnsupportedMethod: return mark_translatable("a compression method that isn't supported");
    case LeftOutKind::UnsafeName: return mark_translatable("an unsafe name");
    default: return mark_translatable("a special file, which holds no data");
  }
}

}  // namespace

std::vector<std::string> left_out_item_lines(std::span<const LeftOutItem> items, std::size_t limit) {
  std::vector<std::string> lines;
  for (const LeftOutItem& item : items.first(std::min(limit, items.size()))) {
    const std::string reason = translate(reason_of(item.reason));
    lines.push_back(fill_placeholders(translate("{name} ({reason})"), {{"name", item.path}, {"reason", reason}}));
  }
  return lines;
}

std::string left_out_report(std::string_view name, std::span<const LeftOutItem> items) {
  if (items.empty()) return {};
  std::string joined;
  for (const std::string& line : left_out_item_lines(items, kLeftOutShown)) joined += (joined.empty() ? "" : "\n") + line;
  if (items.size() > kLeftOutShown)
    joined += "\n" + translate_format("…and {count} more.", {{"count", std::to_string(items.size() - kLeftOutShown)}});
  return translate_format("{name} was created without these items:\n\n{items}", {{"name", name}, {"items", joined}});
}

}  // namespace tw
