#include "tw-core/transfer/changed_copies.hpp"

#include "tw-core/private_storage/private_storage.hpp"

namespace tw {
namespace {

constexpr const char* kFacts =
    "standard::name,standard::display-name,standard::type,time::modified";
constexpr int kMaxDepth = 128;

bool newer_than(GFileInfo* info, std::int64_t since) {
  if (!g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_TIME_MODIFIED)) return false;
  const auto seconds = static_cast<std::int64_t>(
      g_file_info_get_attribute_uint64(info, G_FILE_ATTRIBUTE_TIME_MODIFIED));
  return seconds >= 0 && seconds > since;
}

}  // namespace

std::string item_label(GFile* file) {
  gchar* base = g_file_get_basename(file);
  std::string label;
  if (base != nullptr) {
    label = path_display_text(base);
  } else {
    gchar* uri = g_file_get_uri(file);
    label = uri;
    g_free(uri);
  }
  g_free(base);
  return label;
}

std::vector<std::string> item_labels(std::span<const std::string> copies) {
  std::vector<std::string> labels;
  for (const std::string& uri : copies) {
    const Ref<GFile> file = adopt(g_file_new_for_uri(uri.c_str()));
    labels.push_back(item_label(file.get()));
  }
  return labels;
}

bool folder_changed_since(GFile* folder, std::int64_t since, int depth, std::uint32_t& budget) {
  if (depth > kMaxDepth || budget == 0) return true;
  GFileEnumerator* children = g_file_enumerate_children(
      folder, kFacts, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
  if (children == nullptr) return true;
  bool changed = false;
  for (;;) {
    GError* error = nullptr;
    GFileInfo* info = g_file_enumerator_next_file(children, nullptr, &error);
    if (info == nullptr) {
      changed = error != nullptr;
      g_clear_error(&error);
      break;
    }
    const Ref<GFileInfo> held = adopt(info);
    if (budget == 0) {
      changed = true;
      break;
    }
    --budget;
    if (newer_than(info, since)) {
      changed = true;
      break;
    }
    if (g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY) {
      const Ref<GFile> child = adopt(g_file_get_child(folder, g_file_info_get_name(info)));
      if (folder_changed_since(child.get(), since, depth + 1, budget)) {
        changed = true;
        break;
      }
    }
  }
  g_file_enumerator_close(children, nullptr, nullptr);
  g_object_unref(children);
  return changed;
}

std::optional<std::string> changed_copy_label(const std::string& copy_uri, std::int64_t since,
                                              std::uint32_t& budget) {
  const Ref<GFile> file = adopt(g_file_new_for_uri(copy_uri.c_str()));
  GFileInfo* info =
      g_file_query_info(file.get(), kFacts, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
  if (info == nullptr) return item_label(file.get());
  const Ref<GFileInfo> held = adopt(info);
  const char* display = g_file_info_get_display_name(info);
  const std::string name = display ? display : item_label(file.get());
  if (newer_than(info, since)) return name;
  if (g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY &&
      folder_changed_since(file.get(), since, 1, budget))
    return name;
  return std::nullopt;
}

void check_changed_copies(const OperationContext& context, std::vector<std::string> copies,
                          std::int64_t since,
                          std::move_only_function<void(std::vector<std::string>)> done) {
  auto all = std::make_shared<std::vector<std::string>>(copies);
  run_worker<std::vector<std::string>>(
      context,
      [copies = std::move(copies),
       since](OperationContext&) -> std::expected<std::vector<std::string>, FileOpError> {
        std::uint32_t budget = kChangedCopiesBudget;
        std::vector<std::string> labels;
        for (const std::string& uri : copies)
          if (auto label = changed_copy_label(uri, since, budget)) labels.push_back(*label);
        return labels;
      },
      [all, done = std::move(done)](
          std::expected<std::vector<std::string>, FileOpError> result) mutable {
        done(result ? std::move(*result) : item_labels(*all));
      });
}

}  // namespace tw
