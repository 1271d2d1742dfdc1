#include "tw-core/integration/app_records.hpp"

#include <gio/gio.h>

#include <algorithm>

#include "tw-core/base/gobject.hpp"

namespace tw {

std::optional<AppRecord> app_record_of(GAppInfo* info) {
  if (info == nullptr || g_app_info_get_id(info) == nullptr) return std::nullopt;
  AppRecord r;
  r.desktop_id = g_app_info_get_id(info);
  const char* name = g_app_info_get_display_name(info);
  r.name = name != nullptr ? name : r.desktop_id;
  if (GIcon* icon = g_app_info_get_icon(info)) {
    GLibPtr<char> text{g_icon_to_string(icon)};
    if (text) r.icon = std::string(text.get());
  }
  return r;
}

std::vector<AppRecord> content_type_apps(std::string_view content_type, std::size_t limit) {
  std::vector<AppRecord> out;
  if (content_type.empty() || limit == 0) return out;
  const std::string type(content_type);
  auto add = [&](GAppInfo* info) {
    if (out.size() >= limit) return;
    auto r = app_record_of(info);
    if (!r) return;
    if (std::ranges::any_of(out, [&](const AppRecord& o) { return o.desktop_id == r->desktop_id; })) return;
    out.push_back(std::move(*r));
  };
  Ref<GAppInfo> preferred = Ref<GAppInfo>::adopt(g_app_info_get_default_for_type(type.c_str(), FALSE));
  if (preferred) add(preferred.get());
  GList* recommended = g_app_info_get_recommended_for_type(type.c_str());
  for (GList* l = recommended; l != nullptr; l = l->next) add(G_APP_INFO(l->data));
  g_list_free_full(recommended, g_object_unref);
  return out;
}

std::optional<AppRecord> text_editor_app(std::string_view content_type) {
  const std::string type(content_type);
  if (type.empty() || !g_content_type_is_a(type.c_str(), "text/plain")) return std::nullopt;
  Ref<GAppInfo> editor = Ref<GAppInfo>::adopt(g_app_info_get_default_for_type("text/plain", FALSE));
  return app_record_of(editor.get());
}

}  // namespace tw
