/*
 * Runs loading, adding and forgetting of saved searches as pool tasks and brings each resulting
 * list back to the main context. The three public functions differ only in the file work and the
 * completion they hand to run_file_operation. The work runs inside under_lock, which pairs the
 * result with a serial; the answer then goes through take_over on the list attached to the
 * context. Windows are told only when that list really changed.
 */
#include "tw-app/app_context/saved_searches.hpp"

#include <mutex>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/archive/worker.hpp"

namespace tw {

// Answers can arrive out of order. With serial 3 applied, an answer numbered 5 with the same list
// returns false but still moves applied_serial to 5, so that a late 4 is dropped.
bool SavedSearchList::take_over(std::uint64_t serial, std::vector<SavedSearch> newer) {
  if (serial <= applied_serial) return false;
  applied_serial = serial;
  // The same list again (an empty file at start) changes nothing the windows show.
  if (newer == list) return false;
  list = std::move(newer);
  return true;
}

SavedSearchList& saved_search_list(TwAppContext* context) {
  static const GQuark key = g_quark_from_static_string("tw-saved-searches");
  auto* list = static_cast<SavedSearchList*>(g_object_get_qdata(G_OBJECT(context), key));
  if (list == nullptr) {
    // Made at the first request and owned by the context from then on; the returned reference must
    // not outlive the context.
    list = new SavedSearchList();
    g_object_set_qdata_full(G_OBJECT(context), key, list, +[](gpointer data) { delete static_cast<SavedSearchList*>(data); });
  }
  return *list;
}

namespace {

struct FileAnswer {
  std::uint64_t serial = 0;
  IndexResult<std::vector<SavedSearch>> list = std::vector<SavedSearch>{};
};

// One file operation at a time; its serial is taken while it holds the lock.
FileAnswer under_lock(const std::function<IndexResult<std::vector<SavedSearch>>()>& work) {
  static std::mutex lock;
  static std::uint64_t counter = 0;
  const std::scoped_lock held(lock);
  FileAnswer answer;
  answer.serial = ++counter;
  answer.list = work();
  return answer;
}

using Operation = std::function<IndexResult<std::vector<SavedSearch>>(const std::filesystem::path&)>;

// Runs the file work on the pool; `done` hears the answer on the main context while the context
// lives, after a newer list was taken over and places-changed went out.
void run_file_operation(TwAppContext* context, Operation work,
                        std::function<void(AppContext&, const IndexResult<std::vector<SavedSearch>>&)> done) {
  // Read before the task starts, so that the worker uses its own copy of the path and never
  // touches the context.
  const std::filesystem::path folder = AppContext::of(context).config_folder();
  run_archive_task<FileAnswer>(
      Ref<GCancellable>(),
      [folder, work = std::move(work)] { return under_lock([&] { return work(folder); }); },
      [weak = WeakObject<TwAppContext>(context), done = std::move(done)](FileAnswer answer) {
        Ref<TwAppContext> alive = weak.lock();
        if (!alive) return;
        AppContext& app = AppContext::of(alive.get());
        if (answer.list && saved_search_list(alive.get()).take_over(answer.serial, *answer.list))
          app.broadcast_places_changed();
        // Reached for a failed or outdated answer as well, so a caller hears of its own operation
        // even when its list was not taken over.
        if (done) done(app, answer.list);
      });
}

}  // namespace

void load_saved_searches(TwAppContext* context) {
  run_file_operation(context, [](const std::filesystem::path& folder) { return SavedSearches::load(folder); }, {});
}

void add_saved_search(TwAppContext* context, SavedSearch search, std::function<void(std::optional<std::string>)> reply) {
  run_file_operation(
      context, [search](const std::filesystem::path& folder) { return SavedSearches::add(folder, search); },
      [reply = std::move(reply)](AppContext&, const IndexResult<std::vector<SavedSearch>>& list) {
        if (reply) reply(list ? std::nullopt : std::optional<std::string>(list.error().message()));
      });
}

void forget_saved_search(TwAppContext* context, SavedSearch search) {
  run_file_operation(
      context, [search](const std::filesystem::path& folder) { return SavedSearches::remove(folder, search); },
      [](AppContext&, const IndexResult<std::vector<SavedSearch>>& list) {
        if (!list) g_warning("Could not forget the saved search: %s", list.error().message().c_str());
      });
}

}  // namespace tw
