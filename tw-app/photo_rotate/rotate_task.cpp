/*
 * Turns a list of pictures on a worker thread and reports back once. rotate_pictures_task packs
 * the request into a RotateJob and hands it to a GTask; the worker runs rotate_all, and the
 * completion callback passes the first failure, if there was one, to the window. The job is shared
 * without a lock, because the callback reads it after the worker has returned its result.
 */
#include "tw-app/photo_rotate/rotate_task.hpp"

#include <gio/gio.h>

#include <variant>

#include "tw-core/base/handoff.hpp"
#include "tw-app/photo_rotate/photo_rotate.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

struct RotateJob {
  WeakObject<GObject> window;
  RotateFinished finished = nullptr;
  std::vector<std::string> paths;
  bool clockwise = true;
  // Stays empty when all the pictures were turned.
  std::optional<std::string> first_failure;  // the toast's sentence
};

void rotate_all(RotateJob& job) {
  for (const std::string& path : job.paths) {
    const PhotoRotateResult result = photo_rotate(path, job.clockwise);
    std::string error;
    if (std::holds_alternative<PhotoRotateRefused>(result)) error = translate("This picture can't be rotated.");
    if (const auto* failed = std::get_if<PhotoRotateFailed>(&result)) error = failed->error;
    // One toast tells the first failure; the other pictures are still turned.
    if (!error.empty() && !job.first_failure) job.first_failure = rotate_failure_sentence(path, error);
  }
}

}  // namespace

std::string rotate_failure_sentence(const std::string& path, const std::string& error) {
  // Without a slash the whole path is the name: /a/b.png gives b.png, and b.png stays as it is.
  const std::size_t slash = path.find_last_of('/');
  const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  gchar* valid = g_utf8_make_valid(last.c_str(), gssize(last.size()));
  std::string sentence = translate_format("Could not rotate {name}: {error}", {{"name", valid}, {"error", error}});
  g_free(valid);
  return sentence;
}

void rotate_pictures_task(GObject* window, std::vector<std::string> paths, RotateDirection direction,
                          RotateFinished finished) {
  if (paths.empty()) return;
  // The task data owns the job; its destroy function below deletes it, also when the window is
  // gone.
  auto* job = new RotateJob{WeakObject<GObject>(window), finished, std::move(paths), direction == RotateDirection::Right, {}};
  GTask* task = tw::task_new(nullptr, nullptr,
                           [](GObject*, GAsyncResult* result, gpointer) {
                             auto* job = static_cast<RotateJob*>(g_task_get_task_data(G_TASK(result)));
                             // A strong reference for the length of the call, so the window cannot
                             // go away inside finished.
                             Ref<GObject> alive = job->window.lock();
                             if (!alive) return g_debug("Failed to upgrade `window`");
                             job->finished(alive.get(), job->first_failure);
                           },
                           nullptr);
  g_task_set_task_data(task, job, [](gpointer data) { delete static_cast<RotateJob*>(data); });
  tw::task_run_in_thread(task, [](GTask* task, gpointer, gpointer data, GCancellable*) {
    rotate_all(*static_cast<RotateJob*>(data));
    tw::task_return_boolean(task, TRUE);
  });
  g_object_unref(task);
}

}  // namespace tw
