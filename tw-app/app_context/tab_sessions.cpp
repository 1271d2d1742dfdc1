/*
 * Carries out loading and changing of named tab sessions. The load, save, update, rename and
 * delete methods each wrap one file function in an Operation and pass it to
 * TabSessionsAccess::start, which runs it on a worker under the process-wide lock and numbers it
 * there. The completion on the main context applies the resulting list if its number is newer,
 * then reports the outcome. Lookups through tab_session use the cached list and touch no file.
 */
#include "tw-app/app_context/tab_sessions.hpp"

#include <gio/gio.h>

#include <mutex>

#include "tw-core/base/handoff.hpp"
#include "tw-app/app_context/app_context.hpp"

namespace tw {

namespace {

// One file operation at a time in the process; the counter orders their results.
std::mutex tab_sessions_lock;
std::uint64_t tab_sessions_counter = 0;

using Operation = std::function<NamedResult<NamedSessions>(const std::filesystem::path& folder)>;

// Owned by the task until the task is freed. The main context fills in the first five fields, the
// worker writes sequence and result, and the completion reads these only after the task has
// returned.
struct Job {
  GWeakRef context;
  std::filesystem::path folder;
  Operation operation;
  bool quiet = false;  // the start-up load: an error is an empty list, and no completion
  TabSessionDone done;
  std::uint64_t sequence = 0;
  std::optional<NamedResult<NamedSessions>> result;
};

}  // namespace

struct TabSessionsAccess {
  // If operations 4 and 5 complete in the order 5, 4, the list of 5 stays and 4 is ignored, since
  // 5 was made from the later state of the file. The list is replaced as a whole, so whoever still
  // holds the previous pointer keeps reading an unchanged list.
  static void apply(AppContext& context, std::uint64_t sequence, NamedSessions sessions) {
    if (sequence <= context.applied_sequence_) return;
    context.applied_sequence_ = sequence;
    context.cached_sessions_ = std::make_shared<const NamedSessions>(std::move(sessions));
  }

  static void start(AppContext& context, TwAppContext* owner, Operation operation, bool quiet, TabSessionDone done) {
    auto* job = new Job{{}, context.config_folder(), std::move(operation), quiet, std::move(done), 0, std::nullopt};
    g_weak_ref_init(&job->context, owner);
    // No source object and no cancellable: a started change always runs to its end.
    GTask* task = tw::task_new(nullptr, nullptr, +[](GObject*, GAsyncResult* finished, gpointer) {
      auto* j = static_cast<Job*>(g_task_get_task_data(G_TASK(finished)));
      // Released here, on the main context: the task may end on the worker.
      TabSessionDone done = std::exchange(j->done, nullptr);
      // Turns the weak hold into a strong one while the result is applied. Both ways out below
      // release it, the second before `done` runs, so `done` cannot count on the context still
      // being there.
      auto* alive = static_cast<TwAppContext*>(g_weak_ref_get(&j->context));
      if (alive == nullptr || !j->result) {
        if (alive != nullptr) g_object_unref(alive);
        return;
      }
      AppContext& self = AppContext::of(alive);
      NamedResult<NamedSessions>& result = *j->result;
      if (result) {
        apply(self, j->sequence, std::move(*result));
      } else if (j->quiet) {
        // A failed start-up load still counts as applied, with an empty list; a failed change
        // leaves the cached list as it was.
        apply(self, j->sequence, {});
      }
      g_object_unref(alive);
      if (j->quiet || !done) return;
      if (result) {
        done(TabSessionOutcome{});
      } else {
        done(std::unexpected(result.error()));
      }
    }, nullptr);
    g_task_set_task_data(task, job, +[](gpointer data) {
      auto* j = static_cast<Job*>(data);
      g_weak_ref_clear(&j->context);
      delete j;
    });
    tw::task_run_in_thread(task, +[](GTask* t, gpointer, gpointer data, GCancellable*) {
      auto* j = static_cast<Job*>(data);
      {
        std::lock_guard hold(tab_sessions_lock);
        // Numbered under the same lock as the file work, so the numbers follow the order in which
        // the file was worked on, not the order in which the tasks were started.
        j->sequence = ++tab_sessions_counter;
        j->result = j->operation(j->folder);
      }
      tw::task_return_boolean(t, TRUE);
    });
    g_object_unref(task);
  }
};

std::uint64_t tab_session_clock() {
  // The division below drops the fraction: 1,999,999 microseconds give 1 second.
  const gint64 now = g_get_real_time();
  return now < 0 ? 0 : static_cast<std::uint64_t>(now / G_USEC_PER_SEC);
}

void finish_tab_session_request(const TabSessionRequest& request, const TabSessionOutcome& outcome) {
  Ref<TwDialog> dialog = request.dialog.lock();
  if (!dialog) return;
  if (!outcome) return Dialog::of(dialog.get()).end_busy_with_error(outcome.error().message());
  Dialog::of(dialog.get()).close();
  if (request.refill) request.refill(request.select);
}

std::optional<NamedSession> AppContext::tab_session(std::string_view id) const {
  for (const NamedSession& session : *cached_sessions_)
    if (session.id == id) return session;
  return std::nullopt;
}

void AppContext::load_tab_sessions() {
  TabSessionsAccess::start(*this, owner_, [](const std::filesystem::path& folder) { return load_named_sessions(folder); },
                           true, nullptr);
}

void AppContext::save_tab_session(std::string name, WindowSession session, TabSessionDone done) {
  TabSessionsAccess::start(
      *this, owner_,
      [name = std::move(name), session = std::move(session)](const std::filesystem::path& folder) {
        return add_named_session(folder, name, session, tab_session_clock());
      },
      false, std::move(done));
}

void AppContext::update_tab_session(std::string id, WindowSession session, TabSessionRequest request) {
  TabSessionsAccess::start(
      *this, owner_,
      [id = std::move(id), session = std::move(session)](const std::filesystem::path& folder) {
        return update_named_session(folder, id, session, tab_session_clock());
      },
      false, [request = std::move(request)](const TabSessionOutcome& outcome) { finish_tab_session_request(request, outcome); });
}

void AppContext::rename_tab_session(std::string id, std::string name, TabSessionRequest request) {
  TabSessionsAccess::start(
      *this, owner_,
      [id = std::move(id), name = std::move(name)](const std::filesystem::path& folder) {
        return rename_named_session(folder, id, name);
      },
      false, [request = std::move(request)](const TabSessionOutcome& outcome) { finish_tab_session_request(request, outcome); });
}

void AppContext::delete_tab_session(std::string id, TabSessionRequest request) {
  TabSessionsAccess::start(
      *this, owner_, [id = std::move(id)](const std::filesystem::path& folder) { return delete_named_session(folder, id); },
      false, [request = std::move(request)](const TabSessionOutcome& outcome) { finish_tab_session_request(request, outcome); });
}

}  // namespace tw
