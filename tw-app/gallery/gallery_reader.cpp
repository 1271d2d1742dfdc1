/*
 * Reads the photos below a set of folders on a worker thread and hands them over in batches on the
 * main context of the thread that started the read. The worker walks each folder, keeps the
 * images, fills in their taken time and pixel size, and posts each batch. On the receiving side
 * the batches are merged by a timer, and the end of the read flushes what is left before reporting
 * the result. Both sides share a State object, of which the worker uses only the context and the
 * cancellable; destroying the GalleryRead stops the delivery without waiting for the worker.
 */
#include "tw-app/gallery/gallery_reader.hpp"

#include <glib.h>

#include <algorithm>
#include <iterator>

#include "tw-app/startup_trace/named_thread.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/base/main_context.hpp"
#include "tw-app/picture_guard/photo_facts.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/search/facets.hpp"
#include "tw-core/search/live_walk.hpp"
#include "tw-core/search/search_expression.hpp"
#include "tw-core/search/search_keys.hpp"

namespace tw {

namespace {

constexpr guint kMergeMs = 200;

}  // namespace

struct GalleryRead::State {
  ~State() {
    if (merge_timer != 0) g_source_remove(merge_timer);
    if (context != nullptr) g_main_context_unref(context);
  }
  GMainContext* context = nullptr;
  Ref<GCancellable> cancellable = adopt(g_cancellable_new());
  Deliver deliver;
  Finish finish;
  // Main context only, from here on.
  bool stopped = false;
  bool first_pending = true;
  std::vector<Entry> accumulated;
  guint merge_timer = 0;

  void deliver_accumulated() {
    first_pending = false;
    if (accumulated.empty() || stopped || !deliver) return;
    // The exchange empties the list before the callback runs, so no photo is handed over twice.
    deliver(std::exchange(accumulated, {}));
  }
  // The first batch is shown at once; later ones are merged into one delivery per 200 ms.
  void received(std::shared_ptr<State> self, std::vector<Entry> batch) {
    if (stopped) return;
    std::ranges::move(batch, std::back_inserter(accumulated));
    if (first_pending) return deliver_accumulated();
    // A running timer takes this batch along. With batches at 0, 50, 120 and 300 ms, the first
    // goes out at once, the next two together at about 250 ms, and the last arms a new timer.
    if (merge_timer != 0) return;
    // A weak pointer, so that a pending timer does not keep the State alive; the release function
    // frees it whether the timer fires or is removed.
    auto* held = new std::weak_ptr<State>(self);
    merge_timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, kMergeMs,
        +[](gpointer data) -> gboolean {
          if (std::shared_ptr<State> state = static_cast<std::weak_ptr<State>*>(data)->lock()) {
            // Cleared first, because this source ends now: a kept id would block the next timer
            // and later be removed a second time.
            state->merge_timer = 0;
            state->deliver_accumulated();
          }
          return G_SOURCE_REMOVE;
        },
        held, +[](gpointer data) { delete static_cast<std::weak_ptr<State>*>(data); });
  }
};

// If the collection is itself among the folders it is read alone. Otherwise duplicates are dropped
// and the order of first appearance is kept: a, b, a gives a, b.
std::vector<std::string> gallery_folders_to_read(const std::vector<std::string>& folders, const std::string& collection) {
  if (std::ranges::find(folders, collection) != folders.end()) return {collection};
  std::vector<std::string> out;
  for (const std::string& folder : folders)
    if (std::ranges::find(out, folder) == out.end()) out.push_back(folder);
  return out;
}

bool is_gallery_photo(const Entry& entry) {
  return !entry.is_dir && entry.content_type && entry.content_type->starts_with("image/");
}

void fill_photo_facts(std::vector<Entry>& batch, GCancellable* cancellable,
                      const std::function<void(std::vector<Entry>)>& send) {
  // Must happen before the records are built, since facts are matched to photos by index below. An
  // entry without a content type is dropped too.
  std::erase_if(batch, [](const Entry& entry) { return !is_gallery_photo(entry); });
  std::vector<PhotoRecord> records;
  records.reserve(batch.size());
  for (const Entry& entry : batch) {
    PhotoRecord record;
    record.uri = entry.uri;
    record.content_type = entry.content_type;
    record.stamps = PhotoStamps{entry.size ? std::optional<std::int64_t>(std::int64_t(*entry.size)) : std::nullopt,
                                entry.modified};
    records.push_back(std::move(record));
  }
  // The callback uses `batch` by reference and moves it out, so it has to run before this function
  // returns, and once only.
  read_picture_exif(std::move(records), cancellable, [&](std::vector<PhotoRecord> read) {
    // Nothing was skipped: the records stand in the batch's order.
    for (std::size_t i = 0; i < read.size() && i < batch.size(); ++i) {
      const PhotoFacts& facts = *read[i].facts;
      // A negative time does not fit the unsigned field; it is left unset, and photo_date then
      // falls back to the modified time.
      if (facts.taken && *facts.taken >= 0) batch[i].meta.taken = std::uint64_t(*facts.taken);
      if (facts.pixel_size) batch[i].meta.pixel_size = PixelSize{facts.pixel_size->first, facts.pixel_size->second};
    }
    send(std::move(batch));
  });
}

namespace {

// Every picture below the folders, through the live-search walker, with its facts filled in.
void scan_gallery_folders(const std::vector<std::string>& folders, bool skip_hidden, GCancellable* cancellable,
                          const std::function<void(std::vector<Entry>)>& send) {
  GDateTime* now = g_date_time_new_now_local();
  if (now == nullptr) return;
  SearchFacets pictures;
  pictures.kind = KindFacet::Images;
  const FacetMatcher facets = FacetMatcher::combine(pictures, SearchFacets{}, now);
  g_date_time_unref(now);
  std::vector<std::string> read;
  for (const std::string& folder : folders) {
    // A folder listed twice is walked once, so its photos are not sent twice.
    if (std::ranges::find(read, folder) != read.end()) continue;
    read.push_back(folder);
    LiveWalkRequest request;
    request.facets = facets;
    request.folder = folder;
    request.expression = SearchExpression::parse("", search_text_of);
    request.skip_hidden = skip_hidden;
    // A folder that cannot be listed gives nothing; the others are still read.
    (void)walk_live_search(request, cancellable, [&](std::vector<Entry> batch) {
      // Checked again for each batch, to avoid reading picture facts that would no longer be
      // wanted.
      if (!g_cancellable_is_cancelled(cancellable)) fill_photo_facts(batch, cancellable, send);
    });
    if (g_cancellable_is_cancelled(cancellable)) return;
  }
}

}  // namespace

std::unique_ptr<GalleryRead> GalleryRead::start(std::vector<std::string> folders, bool skip_hidden, Deliver deliver,
                                                Finish finish) {
  auto state = std::make_shared<State>();
  // Fixes where the callbacks run: call start() on the thread that is to receive them. The
  // reference is given back in the State's destructor.
  state->context = g_main_context_ref_thread_default();
  state->deliver = std::move(deliver);
  state->finish = std::move(finish);
  auto end = [](const std::shared_ptr<State>& s, ListingResult result) {
    post_to_context(s->context, [s, result = std::move(result)]() mutable {
      if (s->stopped) return;
      // What the timer would have delivered goes out right here, so the last photos arrive before
      // `finish`.
      if (s->merge_timer != 0) g_source_remove(std::exchange(s->merge_timer, 0));
      s->deliver_accumulated();
      // Only after the flush, because deliver_accumulated() hands over nothing once stopped is
      // set.
      s->stopped = true;
      if (s->finish) s->finish(std::move(result));
    });
  };
  auto started = start_detached_thread("tidewell-gallery", [state, folders = std::move(folders), skip_hidden, end] {
    scan_gallery_folders(folders, skip_hidden, state->cancellable.get(), [&state](std::vector<Entry> batch) {
      post_to_context(state->context, [state, batch = std::move(batch)]() mutable {
        state->received(state, std::move(batch));
      });
    });
    // Reached after a cancelled scan as well; the stopped flag then keeps `finish` from being
    // called.
    end(state, ListingResult{});
  });
  if (!started) {
    g_warning("gallery reader: %s", started.error().c_str());
    // A failed start reports through the same posted path as a finished read, so the caller has
    // one place to handle the end.
    end(state, std::unexpected(ActionError{ActionError::Kind::Message, translate("Gallery could not start reading your photos.")}));
  }
  return std::unique_ptr<GalleryRead>(new GalleryRead(state));
}

GalleryRead::~GalleryRead() {
  // Batches and results already posted find this flag and are dropped. The worker holds its own
  // share of the State, so it can wind down after this object is gone.
  state_->stopped = true;
  if (state_->merge_timer != 0) g_source_remove(std::exchange(state_->merge_timer, 0));
  g_cancellable_cancel(state_->cancellable.get());
}

}  // namespace tw
