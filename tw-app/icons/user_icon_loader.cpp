/*
 * Builds the user's icon set away from the main thread and hands it back for installing. The two
 * entry points differ in how they decide that a set is still wanted; each wraps that test in a
 * function, and one shared GLib task does the rest. The worker fills the set, then the completion
 * callback installs it and reports the outcome.
 */
#include "tw-app/icons/user_icon_loader.hpp"

#include <gio/gio.h>

#include <memory>

namespace tw {

namespace {

constexpr int kUserIconSlots = 36;
constexpr gsize kPictureLimit = 1048576;

// Only the worker writes `set`, and the callback reads it after the worker has returned its
// result, so the two threads need no lock.
struct Load {
  std::vector<std::string> files;
  std::filesystem::path cache;
  // Installs the set on the main thread when it is still wanted; answers whether it did.
  std::function<bool(UserIconSet)> install;
  std::function<void(bool)> done;
  UserIconSet set;
};

// Takes ownership of `load`: the task deletes it as its task data, after the callback has run.
void start_load(Load* load) {
  GTask* task = g_task_new(nullptr, nullptr, +[](GObject*, GAsyncResult* result, gpointer) {
    auto* l = static_cast<Load*>(g_task_get_task_data(G_TASK(result)));
    const bool installed = l->install(std::move(l->set));
    if (l->done) l->done(installed);
  }, nullptr);
  g_task_set_name(task, "user icon set");
  g_task_set_task_data(task, load, +[](gpointer data) { delete static_cast<Load*>(data); });
  g_task_run_in_thread(task, +[](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* l = static_cast<Load*>(data);
    l->set = user_icon_set_from(import_windows_icons(l->files, l->cache));
    g_task_return_boolean(t, TRUE);
  });
  g_object_unref(task);
}

}  // namespace

UserIconSet user_icon_set_from(const WindowsIconSet& icons) {
  UserIconSet set;
  for (const auto& [kind, pictures] : icons) {
    if (kind < 0 || kind >= kUserIconSlots) continue;
    for (const IconPicture& picture : pictures) {
      gchar* data = nullptr;
      gsize length = 0;
      if (!g_file_get_contents(picture.file.c_str(), &data, &length, nullptr)) continue;
      if (length > kPictureLimit) {
        g_free(data);
        continue;
      }
      // The bytes object takes over `data`, so only the skip above frees it by hand. A slot gets
      // its entry with its first readable picture.
      set.slots[std::uint8_t(kind)].push_back(
          {std::shared_ptr<GBytes>(g_bytes_new_take(data, length), g_bytes_unref), picture.size});
    }
  }
  return set;
}

void load_user_icon_set(std::vector<std::string> files, std::filesystem::path cache,
                        std::function<bool()> still_current, std::function<void(bool installed)> done) {
  auto install = [still_current = std::move(still_current)](UserIconSet set) {
    if (still_current && !still_current()) return false;
    UserIconSet::install(std::move(set));
    return true;
  };
  start_load(new Load{std::move(files), std::move(cache), std::move(install), std::move(done), {}});
}

void load_user_icon_set_task(UserIconSetRequest request, std::function<void(bool installed)> done) {
  auto install = [generation = request.generation](UserIconSet set) {
    return install_user_icon_set(generation, std::move(set));
  };
  start_load(new Load{std::move(request.files), std::move(request.cache), std::move(install), std::move(done), {}});
}

}  // namespace tw
