// Thumbnails::request and the chain of producers behind it.
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "tw-app/picture_guard/guard.hpp"
#include "tw-app/picture_guard/trace.hpp"
#include "tw-app/thumbnails/cache_index.hpp"
#include "tw-app/thumbnails/desktop_thumbnailers.hpp"
#include "tw-app/thumbnails/document_thumbnail.hpp"
#include "tw-app/thumbnails/generate.hpp"
#include "tw-app/thumbnails/service.hpp"
#include "tw-app/thumbnails/thumbnails.hpp"
#include "tw-app/thumbnails/worker.hpp"
#include "tw-core/entry/type_names.hpp"
#include "tw-core/location/text_util.hpp"
#include "tw-core/thumbnail_cache/moved.hpp"
#include "tw-core/thumbnail_cache/policy.hpp"

namespace tw {

namespace {

using Done = std::move_only_function<void(Ref<GdkTexture>)>;

// Null means that nothing can cancel.
bool cancelled(GCancellable* c) { return c != nullptr && g_cancellable_is_cancelled(c); }

// --- Joining identical requests ---

struct InflightKey {
  // Part of the key, so a request for a changed file never joins the run for its older state.
  std::optional<std::int64_t> modified;
  std::string uri;
  std::int32_t pixel_size;
  bool operator==(const InflightKey&) const = default;
};
struct InflightKeyHash {
  std::size_t operator()(const InflightKey& k) const {
    // An absent time hashes like -1, which costs at most a collision because equality still tells
    // the two apart. Only the time's hash is multiplied by 31, as * binds tighter than ^.
    return std::hash<std::string>()(k.uri) ^ std::hash<std::int64_t>()(k.modified.value_or(-1)) * 31 ^
           std::hash<std::int32_t>()(k.pixel_size);
  }
};

// Holds everything join needs, so a waiter can ask again from the start when its leader is
// dropped.
struct Waiter {
  ThumbnailRequest request;
  bool remote = false;
  Ref<GCancellable> cancellable;
  Done done;
};
struct Inflight {
  // Tells this registration from a later one under the same key, so a late answer or hand-over
  // cannot touch its successor.
  std::uint64_t leader = 0;  // the registration's number
  std::vector<Waiter> waiters;
};
// One table per thread, without a lock. Hand-overs are posted to the default main context, so
// requests belong on the thread that runs it.
thread_local std::unordered_map<InflightKey, Inflight, InflightKeyHash> inflight;
thread_local std::uint64_t next_leader = 0;

// --- Remembered network answers ---

struct RemoteAnswer {
  bool remote = false;
  // Monotonic microseconds, so a change of the wall clock does not age an answer.
  std::int64_t checked_at = 0;
};
// Entries are overwritten but not dropped by age; check_remote judges the age while
// remembered_remote does not.
thread_local std::unordered_map<std::string, RemoteAnswer> remote_memory;
// The same answers by the local folder the item lies in.
thread_local std::unordered_map<std::string, RemoteAnswer> remote_folder_memory;
constexpr std::int64_t kRemoteMemoryUs = 30 * G_USEC_PER_SEC;

// --- This run's failures ---

thread_local std::set<std::pair<std::string, std::int64_t>> known_failures;

// Declared early because a hand-over calls join, which in turn calls lead.
void join(ThumbnailRequest request, bool remote, Ref<GCancellable> cancellable, Done done);

// Passes on an empty texture as well, so waiters share the leader's failure.
void deliver_thumbnail_to_waiters(const InflightKey& key, std::uint64_t leader, const Ref<GdkTexture>& texture) {
  auto it = inflight.find(key);
  if (it == inflight.end() || it->second.leader != leader) return;
  // The waiters are taken out and the entry erased before any callback runs, because a callback
  // may request the same key again and change the table.
  std::vector<Waiter> waiters = std::move(it->second.waiters);
  inflight.erase(it);
  for (Waiter& w : waiters)
    if (!cancelled(w.cancellable.get())) w.done(texture);
}

// The leader was dropped: its waiters ask again, and one of them leads.
void abandon_inflight(const InflightKey& key, std::uint64_t leader) {
  // The first waiter still wanted finds no entry and leads, and the rest join it. With A cancelled
  // and B and C waiting, B starts a new run and C waits on B.
  auto it = inflight.find(key);
  if (it == inflight.end() || it->second.leader != leader) return;
  std::vector<Waiter> waiters = std::move(it->second.waiters);
  inflight.erase(it);
  for (Waiter& w : waiters)
    if (!cancelled(w.cancellable.get())) join(std::move(w.request), w.remote, std::move(w.cancellable), std::move(w.done));
}

// Called when the key has no entry yet. Registers the request, ties its cancellable to the
// production, and on success feeds the waiters, the kept thumbnails and then its own callback.
void lead(ThumbnailRequest request, bool remote, Ref<GCancellable> cancellable, Done done) {
  const InflightKey key{request.modified, request.uri, request.pixel_size};
  const std::uint64_t leader = ++next_leader;
  inflight[key].leader = leader;
  // The production has its own cancellable: a dropped leader ends it and hands over.
  Ref<GCancellable> production = adopt(g_cancellable_new());
  struct Link {
    InflightKey key;
    std::uint64_t leader;
    Ref<GCancellable> production;
  };
  // The connection owns this and deletes it through the destroy notify.
  auto* link = new Link{key, leader, production};
  // Runs inside g_cancellable_cancel, so it only stops the production and posts the rest; no
  // waiter's code runs within the cancel.
  gulong handler = g_cancellable_connect(cancellable.get(), G_CALLBACK(+[](GCancellable*, gpointer data) {
    auto* l = static_cast<Link*>(data);
    g_cancellable_cancel(l->production.get());
    post_to_context(g_main_context_default(), [key = l->key, leader = l->leader] { abandon_inflight(key, leader); });
  }), link, +[](gpointer data) { delete static_cast<Link*>(data); });
  // Copied out now, because the request is moved into produce below.
  const KeptStamps stamps{request.modified, request.size};
  Thumbnails::produce(std::move(request), remote, production.get(),
                      [key, leader, stamps, cancellable, handler, done = std::move(done)](Ref<GdkTexture> texture) mutable {
    // Disconnected first, so a cancel that comes after the answer no longer starts a hand-over.
    g_cancellable_disconnect(cancellable.get(), handler);
    // The posted hand-over looks after the waiters in this case; delivering here too would take
    // them from it.
    if (cancelled(cancellable.get())) return;
    deliver_thumbnail_to_waiters(key, leader, texture);
    // Only pictures are kept; an empty answer leaves no trace here.
    if (texture) {
      KeptThumbnails::get().insert(KeptKey{key.uri, key.pixel_size}, stamps, texture.get());
      record_thumbnail_activity();
    }
    done(std::move(texture));
  });
}

// At most one production runs per key on a thread; equal requests wait for it with their own
// cancellable and callback.
void join(ThumbnailRequest request, bool remote, Ref<GCancellable> cancellable, Done done) {
  const InflightKey key{request.modified, request.uri, request.pixel_size};
  if (auto it = inflight.find(key); it != inflight.end()) {
    it->second.waiters.push_back(Waiter{std::move(request), remote, std::move(cancellable), std::move(done)});
    return;
  }
  lead(std::move(request), remote, std::move(cancellable), std::move(done));
}

// --- Production ---

struct Producing {
  ThumbnailRequest request;
  bool remote = false;
  Ref<GCancellable> cancellable;
  Done done;
  std::string cache_home;
  ThumbnailSizeClass size_class = ThumbnailSizeClass::Normal;
  bool office = false;

  std::shared_ptr<ThumbnailSlots> pool() const { return ThumbnailSlots::pool_for(request); }
  // Null when the request brings no urgency; otherwise the callable keeps its own copy of the
  // request's, so a waiting slot can ask again.
  std::function<bool()> urgency() const {
    if (!request.urgency || !*request.urgency) return nullptr;
    return [u = request.urgency] { return (*u)(); };
  }
  // Needs a modification time. produce sends requests without one to gio_road before anything
  // calls this.
  CachedThumbnailRead read() const {
    CachedThumbnailRead r;
    r.uri = request.uri;
    r.modified = std::uint64_t(*request.modified);
    r.size = request.size;
    r.pixel_size = request.pixel_size;
    // A failure record in the cache does not stop an office document, because the conversion here
    // may still succeed.
    r.honour_shared_failures = !office;
    r.size_class = size_class;
    return r;
  }
  // A dropped request gets no call at all. The callback is moved out before it is called, so a
  // second answer would find none.
  void answer(Ref<GdkTexture> texture) {
    if (cancelled(cancellable.get())) return;
    auto d = std::move(done);
    d(std::move(texture));
  }
};
using P = std::shared_ptr<Producing>;

// How long a failure counts: Remembered holds in memory for this item and time, Recorded is also
// written to the cache on disk, and Passing leaves nothing, so the next request tries again.
enum class Weight { Remembered, Recorded, Passing };

// Like read, needs a modification time, since failures are filed under the address and that time.
void fail(const P& p, Weight weight) {
  if (weight != Weight::Passing) known_failures.emplace(p->request.uri, *p->request.modified);
  if (weight == Weight::Recorded)
    record_thumbnail_failure(p->cache_home, ThumbnailSubject{p->request.uri, std::uint64_t(*p->request.modified), p->request.size});
  p->answer({});
}

// The new file is noted before the answer goes out, so code run by the callback already finds it
// noted.
void written(const P& p, GeneratedThumbnail thumbnail) {
  note_written_thumbnail(p->request.uri, p->size_class);
  p->answer(std::move(thumbnail.texture));
}

// Runs `work` on a worker while holding a slot of the request's pool; `step` is cancelled with
// the request and when the work is over.
template <class R>
void with_slot(const P& p, std::shared_ptr<ThumbnailSlots> pool,
               std::move_only_function<R(GCancellable*)> work, std::move_only_function<void(R)> done) {
  // The pool is given apart from p because office conversions queue in one of their own.
  pool->acquire(p->urgency(), p->cancellable.get(),
                [p, work = std::move(work), done = std::move(done)](SlotGuard slot) mutable {
    // Shared so that the worker can give the slot back the moment the work ends, without waiting
    // for the result to reach this thread.
    auto guard = std::make_shared<SlotGuard>(std::move(slot));
    // Separate from the request's cancellable: it is cancelled below when the work is over, and
    // the request must live on for the steps that follow.
    Ref<GCancellable> step = adopt(g_cancellable_new());
    gulong link = g_cancellable_connect(p->cancellable.get(), G_CALLBACK(+[](GCancellable*, gpointer s) {
      g_cancellable_cancel(G_CANCELLABLE(s));
    }), g_object_ref(step.get()), g_object_unref);
    run_worker<R>(step.get(), [work = std::move(work), guard](GCancellable* c) mutable {
      R result = work(c);
      guard->reset();
      return result;
    }, [p, step, link, done = std::move(done)](R result) mutable {
      // Unlinked before done runs, since done may start the next step with a link of its own.
      g_cancellable_disconnect(p->cancellable.get(), link);
      g_cancellable_cancel(step.get());
      done(std::move(result));
    });
  });
}

// One conversion at a time in the thread: the office suite is heavy.
void convert_office_document(const P& p) {
  // Home, request and size class are captured as copies, so the worker does not read the shared
  // state of p.
  with_slot<DocumentOutcome>(p, ThumbnailSlots::office(), [home = p->cache_home, request = p->request, c = p->size_class](GCancellable* cancel) {
    return document_thumbnail_job(home, request, c, request.target_uri, cancel);
  }, [p](DocumentOutcome outcome) {
    if (auto* made = std::get_if<GeneratedThumbnail>(&outcome)) return written(p, std::move(*made));
    // Code 3 is remembered for this run, while 4 and above pass and may be tried again.
    fail(p, office_failure_code(outcome) < 4 ? Weight::Remembered : Weight::Passing);
  });
}

void run_desktop_thumbnailer_job(const P& p, bool too_large) {
  with_slot<DesktopJobResult>(p, p->pool(), [home = p->cache_home, request = p->request, c = p->size_class, too_large](GCancellable* cancel) {
    return desktop_thumbnailer_job(home, request, c, too_large, cancel);
  }, [p](DesktopJobResult result) {
    if (result.thumbnail) return written(p, std::move(*result.thumbnail));
    // A local office document gets its conversion before any failure is noted; a remote one goes
    // straight to the verdict below.
    if ((result.kind == 0 || result.kind == 1) && p->office && !p->remote) {
      // 40 pixels are converted, 39 are not. The small case is Passing because failures are stored
      // without a size, and a remembered one would also block larger requests.
      if (p->request.pixel_size > 39) return convert_office_document(p);
      return fail(p, Weight::Passing);
    }
    fail(p, result.kind == 0 ? Weight::Remembered : result.kind == 1 ? Weight::Recorded : Weight::Passing);
  });
}

void generate(const P& p) {
  with_slot<std::optional<GenerationResult>>(p, p->pool(), [home = p->cache_home, request = p->request, c = p->size_class](GCancellable* cancel) {
    return generate_thumbnail_task(home, request, c, cancel);
  }, [p](std::optional<GenerationResult> result) {
    // No result says nothing about the file, so nothing is remembered.
    if (!result) return fail(p, Weight::Passing);
    if (auto* made = std::get_if<GeneratedThumbnail>(&*result)) return written(p, std::move(*made));
    switch (std::get<ThumbnailFailure>(*result)) {
      // Another program may still read what this one cannot, so the desktop thumbnailers get their
      // turn before a failure counts.
      case ThumbnailFailure::Unreadable: return run_desktop_thumbnailer_job(p, false);
      case ThumbnailFailure::Damaged: return fail(p, Weight::Recorded);
      // The flag tells the job that the program's own decoder gave up over size.
      case ThumbnailFailure::TooLarge: return run_desktop_thumbnailer_job(p, true);
      case ThumbnailFailure::Failed: return fail(p, Weight::Remembered);
      // Both depend on the moment rather than the file, so the next request may try again.
      case ThumbnailFailure::TimedOut:
      case ThumbnailFailure::Cancelled: return fail(p, Weight::Passing);
    }
  });
}

// The way on without the thumbnail service: formats this program decodes go to its own generator,
// which may still pass the item to the desktop thumbnailers, and all others go there directly.
void fallbacks(const P& p) {
  if (decodable_in_program(p->request.content_type))
    generate(p);
  else
    run_desktop_thumbnailer_job(p, false);
}

// Asks the thumbnail service first and goes to fallbacks when it is absent, does not support the
// type or size, or loses the call.
void ask_service(const P& p) {
  ThumbnailerService::get([p](std::shared_ptr<ThumbnailerService> service) {
    // The service arrives by callback, and the request may have been dropped meanwhile.
    if (cancelled(p->cancellable.get())) return;
    if (!service || !service->supports(p->request.uri, p->request.content_type) ||
        !service->supports_flavor(p->size_class))
      return fallbacks(p);
    // The slot is held until the service has answered, not only while the call is sent, so the
    // pool also limits the items the service has in hand for us.
    p->pool()->acquire(p->urgency(), p->cancellable.get(), [p, service](SlotGuard slot) {
      auto guard = std::make_shared<SlotGuard>(std::move(slot));
      picture_trace("service", p->request.uri);
      service->queue(p->request.uri, p->request.content_type, p->size_class, p->cancellable.get(),
                     [p, guard](std::unique_ptr<QueuedHandle> queued) {
        // A refused or lost call says nothing of the item (the service may have died under
        // load): the program's own producers go on, as when there is no service.
        if (!queued) {
          // Given back first, because the fallbacks take a slot from the same pool and would
          // otherwise wait while this one is still held.
          guard->reset();
          return fallbacks(p);
        }
        // The handle lives until the answer, or until the request is dropped (then it dequeues).
        auto held = std::make_shared<std::unique_ptr<QueuedHandle>>(std::move(queued));
        // The weak pointer keeps this link from prolonging the handle's life: once the answer has
        // released it, a late drop finds nothing to reset.
        gulong drop = g_cancellable_connect(p->cancellable.get(), G_CALLBACK(+[](GCancellable*, gpointer data) {
          auto weak = *static_cast<std::weak_ptr<std::unique_ptr<QueuedHandle>>*>(data);
          post_to_context(g_main_context_default(), [weak] {
            if (auto h = weak.lock()) h->reset();
          });
        }), new std::weak_ptr<std::unique_ptr<QueuedHandle>>(held),
            +[](gpointer data) { delete static_cast<std::weak_ptr<std::unique_ptr<QueuedHandle>>*>(data); });
        QueuedHandle* handle = held->get();
        handle->wait([p, guard, held, drop](bool made) mutable {
          // Unlinked before anything else, so a cancel during the follow-up work does not reach a
          // settled handle.
          g_cancellable_disconnect(p->cancellable.get(), drop);
          guard->reset();
          // The handle settled; it goes once this answer is over.
          post_to_context(g_main_context_default(), [held] {});
          if (made) {
            // The service answers only yes or no; its picture is read back from the cache. If that
            // read finds none, the answer is empty and no failure is remembered.
            read_cached_thumbnail(p->cache_home, p->read(), p->cancellable.get(), [p](CachedReadReply reply) {
              p->answer(reply.kind == CachedReadReply::Kind::Thumbnail ? std::move(reply.texture) : Ref<GdkTexture>());
            });
          } else if (p->office || (*held)->lost()) {
            // Office documents still have the conversion ahead of them, and a lost answer is no
            // verdict on the item.
            fallbacks(p);
          } else {
            // The service tried and gave up: remembered in memory for this modification time,
            // without a record on disk.
            fail(p, Weight::Remembered);
          }
        });
      });
    });
  });
}

// For items without a modification time, which can be neither checked against the cache nor filed
// as failed. GIO may know a stored thumbnail; if not, the answer is empty and nothing is
// generated.
void gio_road(const P& p) {
  picture_trace("gio-query", p->request.uri);
  Ref<GFile> file = adopt(g_file_new_for_uri(p->request.uri.c_str()));
  g_file_query_info_async(file.get(), "thumbnail::path,thumbnail::is-valid,thumbnail::failed", G_FILE_QUERY_INFO_NONE, 300,
                          p->cancellable.get(), [](GObject* source, GAsyncResult* result, gpointer data) {
    // Takes the heap copy of the pointer back at once, so every return below frees it. GIO calls
    // back after a cancel too.
    P p = std::move(*std::unique_ptr<P>(static_cast<P*>(data)));
    Ref<GFileInfo> info = adopt(g_file_query_info_finish(G_FILE(source), result, nullptr));
    if (!info) return p->answer({});
    GioThumbnailState state = gio_thumbnail_state(info.get(), p->size_class);
    if (state.kind != GioThumbnailState::Kind::Usable) return p->answer({});
    // Reading a stored picture uses the pool for stored ones, so it does not wait behind
    // productions.
    ThumbnailSlots::stored()->acquire(nullptr, p->cancellable.get(), [p, path = state.path](SlotGuard slot) {
      auto guard = std::make_shared<SlotGuard>(std::move(slot));
      run_worker<Ref<GdkTexture>>(p->cancellable.get(), [path, size = p->request.pixel_size, guard](GCancellable* c) {
        // Dropped while it waited for its turn: the file is not touched.
        Ref<GdkTexture> texture = cancelled(c) ? Ref<GdkTexture>() : decode_cached_thumbnail(path, size);
        guard->reset();
        return texture;
      }, [p](Ref<GdkTexture> texture) { p->answer(std::move(texture)); });
    });
  }, new P(p));
}

// Filled at the first call in each thread and reused from then on.
std::unordered_set<std::string>& pixbuf_mime_types() {
  static thread_local std::optional<std::unordered_set<std::string>> types;
  if (!types) {
    types.emplace();
    GSList* formats = gdk_pixbuf_get_formats();
    for (GSList* f = formats; f != nullptr; f = f->next) {
      gchar** mimes = gdk_pixbuf_format_get_mime_types(static_cast<GdkPixbufFormat*>(f->data));
      for (gchar** m = mimes; m != nullptr && *m != nullptr; ++m) types->insert(*m);
      // This frees the strings as well, which is why the set stores copies.
      g_strfreev(mimes);
    }
    // Frees the list alone; the formats in it belong to gdk-pixbuf.
    g_slist_free(formats);
  }
  return *types;
}

}  // namespace

// "image/x-foo" counts even if no loader names it, while a bare "image" without a slash must be in
// the set.
bool is_picture_content_type(std::string_view content_type, const std::unordered_set<std::string>& mime_types) {
  if (content_type.substr(0, content_type.find('/')) == "image" && content_type.find('/') != std::string_view::npos)
    return true;
  return !mime_types.empty() && mime_types.contains(std::string(content_type));
}

bool decodable_in_program(std::string_view content_type) {
  return is_picture_content_type(content_type, pixbuf_mime_types());
}

// Blocking and without a cancellable: callers check for a cancel before they come here. Empty when
// the file does not decode.
Ref<GdkTexture> decode_cached_thumbnail(const std::string& path, std::int32_t pixel_size) {
  picture_trace("cache-read", path);
  Ref<GFile> file = adopt(g_file_new_for_path(path.c_str()));
  auto decoded = decode_picture(PictureSource::file(file.get()), pixel_size, pixel_size, kCachedThumbnailLimits, nullptr);
  if (!decoded) return {};
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  Ref<GdkTexture> texture = adopt(gdk_texture_new_for_pixbuf(decoded->pixbuf.get()));
  G_GNUC_END_IGNORE_DEPRECATIONS
  return texture;
}

void record_thumbnail_failure(const std::string& cache_home, const ThumbnailSubject& subject) {
  picture_trace("fail-written", subject.uri);
  // Runs without a cancellable, so a request dropped just after its failure does not stop the
  // record from being written.
  run_worker<bool>(nullptr, [cache_home, subject](GCancellable*) { return failure_record_job(cache_home, subject); },
                   [](bool) {});
}

bool failure_record_job(const std::string& cache_home, const ThumbnailSubject& subject) {
  (void)write_failure_record(cache_home, subject);  // success and failure alike are dropped
  return true;
}

// Gives one answer per address in the same order, since check_remote matches them by index.
// Blocking, so it runs on a worker.
std::vector<bool> mount_check_job(const std::vector<std::string>& uris) {
  std::vector<bool> answers;
  for (const std::string& c : uris) {
    // A location without a local path cannot be examined: remote.
    GLibPtr<char> path{g_filename_from_uri(c.c_str(), nullptr, nullptr)};
    answers.push_back(!path || is_network_location(path.get()));
  }
  return answers;
}

std::vector<std::pair<std::string, std::string>> moved_thumbnails_job(
    const std::string& cache_home, const std::vector<std::pair<std::string, std::string>>& paths) {
  return collect_moved_thumbnails(cache_home, paths, [](const std::string& uri) { picture_trace("moved", uri); });
}

// --- Waiters of network checks ---

std::map<std::vector<std::string>, std::vector<MountCheckWaiters::Waiter>>& MountCheckWaiters::table() {
  // A key that is present means a check is running, even when its list of waiters is still empty.
  static thread_local std::map<std::vector<std::string>, std::vector<Waiter>> waiting;
  return waiting;
}

MountCheckWaiters::Guard MountCheckWaiters::open(std::vector<std::string> key) {
  // Earlier waiters of the same key see their channel closed.
  std::vector<Waiter> earlier = std::exchange(table()[key], {});
  // The new guard exists before the earlier waiters are called, so one that asks again at once
  // finds the key open and waits on the new check.
  Guard guard(std::move(key));
  for (Waiter& w : earlier) w(std::nullopt);
  return guard;
}

bool MountCheckWaiters::waiting(const std::vector<std::string>& key) { return table().contains(key); }

void MountCheckWaiters::wait(const std::vector<std::string>& key, Waiter waiter) {
  auto it = table().find(key);
  // With no check open the waiter is told so immediately, within this call.
  if (it == table().end()) return waiter(std::nullopt);
  it->second.push_back(std::move(waiter));
}

void MountCheckWaiters::settle(Guard& guard, std::optional<bool> answer) {
  if (!guard.key_) return;
  auto it = table().find(*guard.key_);
  // Emptied before any waiter runs, so settling the same guard twice does nothing the second time.
  guard.key_.reset();
  if (it == table().end()) return;
  std::vector<Waiter> waiters = std::move(it->second);
  // Erased before the calls: a waiter given no answer may open the same key again, and erasing
  // later would drop its new entry.
  table().erase(it);
  for (Waiter& w : waiters) w(answer);
}

void MountCheckWaiters::finish(Guard& guard, bool answer) { settle(guard, answer); }

// Waiters get no answer rather than a false one; check_remote takes that as a reason to start
// over.
void MountCheckWaiters::abandon(Guard& guard) { settle(guard, std::nullopt); }

MountCheckWaiters::Guard& MountCheckWaiters::Guard::operator=(Guard&& other) noexcept {
  if (this != &other) {
    // The guard's own key is settled before it is replaced, or its waiters would stay in the table
    // for good.
    abandon(*this);
    key_ = std::move(other.key_);
    // A moved-from optional still counts as filled, so without this reset both guards would claim
    // the key.
    other.key_.reset();
  }
  return *this;
}

bool is_office_item(const ThumbnailRequest& request) {
  std::string_view uri = request.uri;
  std::string_view last = uri.substr(uri.rfind('/') == std::string_view::npos ? 0 : uri.rfind('/') + 1);
  // A malformed escape stays as it is and the others are still decoded.
  return is_office_document(request.content_type, location_detail::percent_decode_bytes(last));
}

// Blocks on the query, unlike gio_road, so it belongs on a worker.
std::optional<std::string> gio_thumbnail_path(const std::string& uri) {
  Ref<GFile> file = adopt(g_file_new_for_uri(uri.c_str()));
  Ref<GFileInfo> info = adopt(g_file_query_info(file.get(), "thumbnail::path,thumbnail::is-valid,thumbnail::failed",
                                                G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
  if (!info || !g_file_info_get_attribute_boolean(info.get(), G_FILE_ATTRIBUTE_THUMBNAIL_IS_VALID)) return std::nullopt;
  const char* path = g_file_info_get_attribute_byte_string(info.get(), G_FILE_ATTRIBUTE_THUMBNAIL_PATH);
  if (path == nullptr) return std::nullopt;
  // The string belongs to info, which goes at the return, so it is copied.
  return std::string(path);
}

// The way in: settles whether the item is remote, tries the kept thumbnails and only then joins or
// starts a production. The callback may run before this returns, and a cancelled request is not
// called back.
void Thumbnails::request(ThumbnailRequest request, GCancellable* cancellable, Done done) {
  // A missing cancellable is replaced by a fresh one, so the later steps can connect to it without
  // a null check.
  Ref<GCancellable> cancel = cancellable != nullptr ? share(cancellable) : adopt(g_cancellable_new());
  // Office documents at 39 pixels or less are answered empty before any check or production.
  if (request.pixel_size <= 39 && is_office_item(request)) return done({});
  // These three are copied before the request is moved into go, because check_remote needs them
  // beside it.
  const bool assume_remote = request.assume_remote;
  const std::string uri = request.uri;
  const auto target = request.target_uri;
  auto go = [request = std::move(request), cancel, done = std::move(done)](bool remote) mutable {
    if (cancelled(cancel.get())) return;
    // Comes before the kept lookup, so a local_only request gets nothing for a remote item even if
    // a picture is kept.
    if (remote && request.local_only) return done({});
    record_thumbnail_activity();
    if (Ref<GdkTexture> kept = KeptThumbnails::get().lookup(request)) {
      picture_trace("kept-hit", request.uri);
      return done(std::move(kept));
    }
    join(std::move(request), remote, std::move(cancel), std::move(done));
  };
  if (assume_remote) return go(true);
  check_remote(uri, target, std::move(go));
}

// Gives the last answer whatever its age, and starts no check; none means never checked on this
// thread.
std::optional<bool> Thumbnails::remembered_remote(const std::string& uri) {
  auto it = remote_memory.find(uri);
  if (it == remote_memory.end()) return std::nullopt;
  return it->second.remote;
}

std::optional<std::string> Thumbnails::local_folder_of(const std::string& uri) {
  GLibPtr<char> path{g_filename_from_uri(uri.c_str(), nullptr, nullptr)};
  if (!path) return std::nullopt;
  GLibPtr<char> folder{g_path_get_dirname(path.get())};
  return std::string(folder.get());
}

std::optional<bool> Thumbnails::remembered_remote_folder(const std::string& folder_path) {
  auto it = remote_folder_memory.find(folder_path);
  if (it == remote_folder_memory.end()) return std::nullopt;
  return it->second.remote;
}

// An item counts as remote when either its own address or its target's is. Fresh answers are used
// at once; otherwise equal checks share one worker run.
void Thumbnails::check_remote(const std::string& uri, const std::optional<std::string>& target_uri,
                              std::move_only_function<void(bool)> done) {
  std::vector<std::string> candidates{uri};
  if (target_uri) candidates.push_back(*target_uri);
  const std::int64_t now = g_get_monotonic_time();
  bool all_fresh = true, any_remote = false;
  for (const std::string& c : candidates) {
    auto it = remote_memory.find(c);
    // One missing or old answer sends all the candidates to a new check. At exactly 30 seconds an
    // answer is still used.
    if (it == remote_memory.end() || now - it->second.checked_at > kRemoteMemoryUs) {
      all_fresh = false;
      break;
    }
    any_remote = any_remote || it->second.remote;
  }
  if (all_fresh) return done(any_remote);
  // No answer means the check was replaced or abandoned, so the question is asked again with the
  // same callback.
  auto retry = [uri, target_uri, done = std::move(done)](std::optional<bool> answer) mutable {
    if (answer) return done(*answer);
    check_remote(uri, target_uri, std::move(done));
  };
  // Read before open, which enters the key and would make this true for everyone.
  const bool joined = MountCheckWaiters::waiting(candidates);
  std::shared_ptr<MountCheckWaiters::Guard> guard;
  if (!joined) guard = std::make_shared<MountCheckWaiters::Guard>(MountCheckWaiters::open(candidates));
  // Registered before the worker starts, so its answer cannot miss this waiter.
  MountCheckWaiters::wait(candidates, std::move(retry));
  if (joined) return;
  run_worker<std::vector<bool>>(nullptr, [candidates](GCancellable*) { return mount_check_job(candidates); },
                                [candidates, guard](std::vector<bool> answers) {
    const std::int64_t at = g_get_monotonic_time();
    // A count that does not match leaves something unanswered, which is treated as remote.
    bool any = answers.size() != candidates.size();
    for (std::size_t i = 0; i < candidates.size() && i < answers.size(); ++i) {
      remote_memory[candidates[i]] = RemoteAnswer{answers[i], at};
      // The folder takes the answer of the item checked last in it.
      if (auto folder = local_folder_of(candidates[i])) remote_folder_memory[*folder] = RemoteAnswer{answers[i], at};
      any = any || answers[i];
    }
    // Comes after both memories are filled, so a waiter that asks again from its callback finds
    // fresh answers.
    MountCheckWaiters::finish(*guard, any);
  });
}

// Tries the cheap sources first: the failures of this run, then the cache on disk, then the
// thumbnail service and at last the program's own producers.
void Thumbnails::produce(ThumbnailRequest request, bool remote, GCancellable* cancellable, Done done) {
  auto p = std::make_shared<Producing>();
  p->cache_home = g_get_user_cache_dir();
  p->size_class = size_class_for_pixels(request.pixel_size);
  p->office = is_office_item(request);
  p->remote = remote;
  p->cancellable = share(cancellable);
  p->done = std::move(done);
  // The lines above still read the request, so it moves only now; the pool flag is then set on the
  // stored copy.
  p->request = std::move(request);
  p->request.dedicated_pool = remote;
  // Resolving the cache's path may block: a worker decides whether the item lies inside it.
  run_worker<bool>(nullptr, [home = p->cache_home, uri = p->request.uri](GCancellable*) {
    return is_inside_thumbnail_cache(home, uri);
  }, [p](bool inside) {
    if (cancelled(p->cancellable.get())) return;
    // Files of the thumbnail cache get no thumbnails, or browsing the cache would add new entries
    // to it.
    if (inside) return p->answer({});
    // The steps below dereference the time, so an undated item must leave the chain here.
    if (!p->request.modified) return gio_road(p);
    // The time is part of the entry, so a changed file gets a new try.
    if (known_failures.contains({p->request.uri, *p->request.modified})) return p->answer({});
    read_cached_thumbnail(p->cache_home, p->read(), p->cancellable.get(), [p](CachedReadReply reply) {
      switch (reply.kind) {
        case CachedReadReply::Kind::Thumbnail: return p->answer(std::move(reply.texture));
        case CachedReadReply::Kind::FailedBefore:
          // Copied from disk into memory, so the next request is answered without reading the
          // cache.
          known_failures.emplace(p->request.uri, *p->request.modified);
          return p->answer({});
        case CachedReadReply::Kind::Missing: return ask_service(p);
      }
    });
  });
}

void Thumbnails::carry_over(std::vector<std::pair<std::string, std::string>> paths, const std::string& cache_home,
                            std::move_only_function<void(std::vector<std::pair<std::string, std::string>>)> done) {
  // With nothing to move, done is not called.
  if (paths.empty()) return;
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  run_worker<Pairs>(nullptr, [paths = std::move(paths), cache_home](GCancellable*) {
    return moved_thumbnails_job(cache_home, paths);
  }, [done = std::move(done)](Pairs carried) mutable {
    for (const auto& [old_uri, new_uri] : carried) {
      // The kept picture of the old address goes, so a new file under that name does not inherit
      // it.
      KeptThumbnails::get().forget_uri(old_uri);
      // The result does not say which sizes moved, so the new address is noted for every size
      // class.
      if (auto key = thumbnail_uri_key(new_uri))
        for (ThumbnailSizeClass c : kThumbnailSizeClasses) ThumbnailIndex::record(c, *key);
    }
    if (done) done(std::move(carried));
  });
}

// Only pairs with a local path on both sides are carried over; the others are left out silently.
void Thumbnails::carry_over_addresses(const std::vector<std::pair<std::string, std::string>>& uris) {
  std::vector<std::pair<std::string, std::string>> paths;
  for (const auto& [from, to] : uris) {
    GLibPtr<char> a{g_filename_from_uri(from.c_str(), nullptr, nullptr)};
    GLibPtr<char> b{g_filename_from_uri(to.c_str(), nullptr, nullptr)};
    if (a && b) paths.emplace_back(a.get(), b.get());
  }
  carry_over(std::move(paths), g_get_user_cache_dir());
}

// Clears the calling thread's memories and resets the service. Failure records on disk stay, so an
// item recorded there can still be answered as failed before.
void Thumbnails::forget_failures() {
  known_failures.clear();
  remote_memory.clear();
  remote_folder_memory.clear();
  ThumbnailerService::reset();
}

}  // namespace tw
