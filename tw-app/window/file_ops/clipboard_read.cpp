/*
 * A read is a chain of callbacks that pass one shared ReaderRun along: file lists first, then
 * pictures kept as they come, then another image type converted to PNG. The chain ends in
 * conclude, which drops stale results, settles the keeper, updates the window's PasteState and
 * calls the caller back. That callback owns the PasteTurn, so destroying the run lets the next
 * waiting read start. A clipboard change raises the window's generation, which makes a run begun
 * under an older number stale. Parsing and decoding go to workers; the rest relies on the main
 * thread instead of locks.
 */
#include "tw-app/window/file_ops/clipboard_read.hpp"

#include <deque>
#include <memory>

#include "tw-app/app_context/clipboard_keeper.hpp"
#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/picture_guard/guard.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/file_ops/clipboard_items.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-core/base/handoff.hpp"

namespace tw {
namespace {

// Pictures with more pixels than this are not decoded to be pasted.
constexpr std::uint64_t kPastedPicturePixelLimit = 100'000'000;
constexpr std::size_t kChunkSize = 65'536;

struct PictureFormat {
  const char* mime;
  const char* extension;
};
// Written as they come, in this order of preference.
constexpr PictureFormat kPictureFormats[] = {
    {"image/png", "png"}, {"image/jpeg", "jpg"}, {"image/webp", "webp"}, {"image/gif", "gif"}, {"image/bmp", "bmp"}};

GdkClipboard* clipboard_of(BrowserWindow& window) { return gtk_widget_get_clipboard(GTK_WIDGET(window.widget())); }

// One format's read: the bytes so far, the single deadline and the cancellable that gives it up.
struct FormatRead {
  Ref<GCancellable> cancellable = Ref<GCancellable>::adopt(g_cancellable_new());
  Ref<GInputStream> stream;
  std::string data;
  ClipboardReadDone done;
  ClipboardReadLimits limits;
  guint timer = 0;
  bool finished = false;

  // Answers the caller once, whichever of the stream, the size bound or the timer gets here first;
  // later calls stop at the flag. Bytes gathered so far are dropped unless the status is Data.
  void finish(ClipboardReadStatus status) {
    if (finished) return;
    finished = true;
    if (timer != 0) g_source_remove(timer);
    timer = 0;
    // The callback of a cancelled operation still arrives; it finds finished set and just frees
    // what it was given.
    if (status != ClipboardReadStatus::Data) g_cancellable_cancel(cancellable.get());
    stream = {};
    // Moved out first, so the callback and all it captured are destroyed when finish returns, not
    // with the last reference to this read.
    ClipboardReadDone reply = std::move(done);
    reply({status, status == ClipboardReadStatus::Data ? std::move(data) : std::string()});
  }
};
using FormatReadPtr = std::shared_ptr<FormatRead>;

// The read an asynchronous call carried.
FormatReadPtr take_read(gpointer data) {
  // The heap copy was made for one asynchronous call, so its callback must come here once, before
  // any early return, or the read leaks.
  auto* held = static_cast<FormatReadPtr*>(data);
  FormatReadPtr read = std::move(*held);
  delete held;
  return read;
}

// One call asks for up to 65,536 bytes and its callback asks for more, so 150,000 bytes take at
// least three reads and a last empty one. The raw pointers are fetched first because the shared
// pointer is moved away in the same argument list.
void read_next_chunk(FormatReadPtr read) {
  GInputStream* stream = read->stream.get();
  GCancellable* cancellable = read->cancellable.get();
  g_input_stream_read_bytes_async(
      stream, kChunkSize, G_PRIORITY_DEFAULT, cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        FormatReadPtr read = take_read(data);
        GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, nullptr);
        if (read->finished) {
          if (bytes != nullptr) g_bytes_unref(bytes);
          return;
        }
        if (bytes == nullptr) return read->finish(ClipboardReadStatus::Unavailable);
        gsize size = 0;
        const auto* chunk = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        // An empty chunk is the end of the stream, while a null one above is an error.
        if (size == 0) {
          g_bytes_unref(bytes);
          return read->finish(ClipboardReadStatus::Data);
        }
        // Tested before appending, so data does not grow past the bound; exactly that many bytes
        // are still accepted.
        if (read->data.size() + size > read->limits.bound) {
          g_bytes_unref(bytes);
          return read->finish(ClipboardReadStatus::TooLarge);
        }
        read->data.append(chunk, size);
        g_bytes_unref(bytes);
        read_next_chunk(std::move(read));
      },
      new FormatReadPtr(std::move(read)));
}

// Runs `work` on GLib's worker pool and hands its result to `done` on this main context.
template <typename T>
void on_worker(std::move_only_function<T()> work, std::move_only_function<void(T)> done) {
  // Owned by the task, so the closures and the result outlive the worker's run. The worker fills
  // result before it returns the task and the callback reads it afterwards, so no lock is needed.
  struct Job {
    std::move_only_function<T()> work;
    std::move_only_function<void(T)> done;
    std::optional<T> result;
  };
  GTask* task = task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        auto* job = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
        if (job->result) job->done(std::move(*job->result));
      },
      nullptr);
  g_task_set_task_data(task, new Job{std::move(work), std::move(done), std::nullopt},
                       [](gpointer data) { delete static_cast<Job*>(data); });
  task_run_in_thread(task, [](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<Job*>(data);
    job->result.emplace(job->work());
    task_return_boolean(t, TRUE);
  });
  g_object_unref(task);
}

// Another program's picture in a type we do not write as it is: decoded under the pixel bound
// (judged from its header before any pixel is made) and written as PNG.
ClipboardContent picture_as_png(std::string bytes) {
  PictureBytes data(bytes.begin(), bytes.end());
  // Frees the first copy of the encoded bytes before decoding, which can need far more memory than
  // they do.
  bytes = {};
  const PictureLimits limits{kPastedPicturePixelLimit, kPastedPicturePixelLimit, {10, 0}};
  PictureResult decoded = decode_picture(PictureSource::reader(bytes_reader(std::move(data))), 65'535, 65'535, limits,
                                         nullptr);
  if (!decoded) {
    if (decoded.error().kind == PictureErrorKind::TooLarge) return ClipboardPictureTooLarge{};
    return ClipboardNothing{};
  }
  gchar* png = nullptr;
  gsize size = 0;
  if (!gdk_pixbuf_save_to_buffer(decoded->pixbuf.get(), &png, &size, "png", nullptr, nullptr) || size == 0) {
    g_free(png);
    return ClipboardNothing{};
  }
  ClipboardContent out = ClipboardNothing{};
  // The bound holds for the PNG too: a small, strongly compressed source can exceed it once it is
  // written again.
  if (size > kClipboardSizeLimit) out = ClipboardPictureTooLarge{};
  else out = ClipboardPicture{std::string(png, size), "png"};
  g_free(png);
  return out;
}

// The first "image/..." type on offer that is not one of the written formats.
std::optional<std::string> other_picture_type(GdkClipboard* clipboard) {
  // With image/png and image/tiff on offer this gives image/tiff, as read_pictures has already
  // tried the first. The result is a copy because the array belongs to the clipboard's formats.
  gsize count = 0;
  const char* const* mimes = gdk_content_formats_get_mime_types(gdk_clipboard_get_formats(clipboard), &count);
  for (gsize i = 0; i < count; ++i) {
    const std::string_view mime = mimes[i];
    if (mime.size() < 6 || !mime.starts_with("image/")) continue;
    if (std::ranges::none_of(kPictureFormats, [&](const PictureFormat& f) { return mime == f.mime; }))
      return std::string(mime);
  }
  return std::nullopt;
}

// The per-window clipboard state.
struct PasteState {
  // Raised when the clipboard changes; a read carries the number it was given and is stale once
  // the two differ.
  std::uint64_t generation = 0;
  bool pictures_snapshot = false;
  bool refresh_pending = false;
  ClipboardContentKind kind = ClipboardContentKind::Nothing;
  std::unordered_set<std::string> cut;
  Connection changed;
  Connection activated;
  Connection options;
};

// Created on first use and deleted along with the window's widget, so delayed callbacks must lock
// their weak window before they come here.
PasteState& paste_state(BrowserWindow& window) {
  constexpr const char* kKey = "tw-paste-state";
  auto* state = static_cast<PasteState*>(g_object_get_data(G_OBJECT(window.widget()), kKey));
  if (state == nullptr) {
    state = new PasteState;
    g_object_set_data_full(G_OBJECT(window.widget()), kKey, state,
                           [](gpointer data) { delete static_cast<PasteState*>(data); });
  }
  return *state;
}

bool paste_pictures_as_files(BrowserWindow& window) { return window.preferences_snapshot().paste_pictures_as_files; }

// One run of the reader.
struct ReaderRun {
  WeakObject<TwBrowserWindow> window;
  Ref<GdkClipboard> clipboard;
  std::uint64_t generation = 0;
  bool pictures = false;
  bool foreign = false;
  bool too_large = false;
  std::move_only_function<void(BrowserWindow&, ClipboardContent)> done;
};
using ReaderRunPtr = std::shared_ptr<ReaderRun>;

// Keeps the keeper's cut in step with what was read. Files in the first flavour and a picture that
// is too large leave it alone; a usable picture, or files in another flavour, clear it. It can
// turn the content into nothing, so it must run before the content is applied.
ClipboardContent reconcile_clipboard_keeper(BrowserWindow& window, GdkClipboard* clipboard, ClipboardContent content,
                                            bool foreign) {
  ClipboardKeeper& keeper = window_clipboard_keeper(window);
  if (std::holds_alternative<ClipboardNothing>(content)) {
    GdkContentFormats* formats = gdk_clipboard_get_formats(clipboard);
    gsize mimes = 0, types = 0;
    gdk_content_formats_get_mime_types(formats, &mimes);
    gdk_content_formats_get_gtypes(formats, &types);
    // Nothing usable was read, but another program does offer something, so the cut is over. An
    // empty clipboard, or one this process owns, leaves it in place.
    if (!gdk_clipboard_is_local(clipboard) && (mimes > 0 || types > 0)) keeper.clear_cut();
  } else if (auto* files = std::get_if<ClipboardPayload>(&content); files != nullptr && foreign) {
    // A cut this program has moved in full, offered again by another program, is spent.
    if (keeper.all_moved(*files)) return ClipboardNothing{};
    keeper.clear_cut();
  } else if (std::holds_alternative<ClipboardPicture>(content)) {
    keeper.clear_cut();
  }
  return content;
}

// Where a run ends. If the window is gone, the callback is dropped without running and the turn it
// holds goes with it; otherwise it runs once, with nothing for a stale or timed-out read.
void conclude(ReaderRunPtr run, ClipboardContent content, bool timed_out) {
  Ref<TwBrowserWindow> alive = run->window.lock();
  if (!alive) {
    g_debug("Failed to upgrade `window`");
    return;
  }
  BrowserWindow& window = BrowserWindow::of(alive.get());
  // A change during the read has asked for a fresh one; this one is stale.
  if (paste_state(window).generation != run->generation || paste_pictures_as_files(window) != run->pictures)
    return run->done(window, ClipboardNothing{});
  // A timeout does not tell what the owner holds, so the paste state is emptied but the keeper's
  // cut is left alone.
  if (timed_out) {
    apply_clipboard_content(window, ClipboardNothing{});
    return run->done(window, ClipboardNothing{});
  }
  content = reconcile_clipboard_keeper(window, run->clipboard.get(), std::move(content), run->foreign);
  apply_clipboard_content(window, content);
  run->done(window, std::move(content));
}

void read_other_picture(ReaderRunPtr run) {
  if (!clipboard_offers_picture(run->clipboard.get())) return conclude(std::move(run), ClipboardNothing{}, false);
  const std::optional<std::string> mime = other_picture_type(run->clipboard.get());
  if (!mime) return conclude(std::move(run), ClipboardNothing{}, false);
  GdkClipboard* clipboard = run->clipboard.get();
  // The captured run is what keeps it alive until the answer comes. The closure runs once, so it
  // may move run out.
  read_clipboard_format(clipboard, mime->c_str(), [run](ClipboardReadOutcome read) mutable {
    switch (read.status) {
      case ClipboardReadStatus::TimedOut: return conclude(std::move(run), ClipboardNothing{}, true);
      case ClipboardReadStatus::TooLarge: return conclude(std::move(run), ClipboardPictureTooLarge{}, false);
      case ClipboardReadStatus::Unavailable: return conclude(std::move(run), ClipboardNothing{}, false);
      case ClipboardReadStatus::Data: break;
    }
    if (read.data.empty()) return conclude(std::move(run), ClipboardNothing{}, false);
    on_worker<ClipboardContent>([bytes = std::move(read.data)]() mutable { return picture_as_png(std::move(bytes)); },
                                [run](ClipboardContent content) mutable {
                                  conclude(std::move(run), std::move(content), false);
                                });
  });
}

// Steps through kPictureFormats by calling itself with the next index. An oversized format is
// remembered while the others are tried, so a PNG over the bound followed by a JPEG within it
// gives the JPEG. If none gives data, too_large decides the answer and no conversion is tried.
void read_pictures(ReaderRunPtr run, std::size_t index) {
  if (index == std::size(kPictureFormats)) {
    if (run->too_large) return conclude(std::move(run), ClipboardPictureTooLarge{}, false);
    return read_other_picture(std::move(run));
  }
  GdkClipboard* clipboard = run->clipboard.get();
  read_clipboard_format(clipboard, kPictureFormats[index].mime, [run, index](ClipboardReadOutcome read) mutable {
    switch (read.status) {
      // Ends the whole run, since an unresponsive owner could otherwise cost a full deadline for
      // one format after another.
      case ClipboardReadStatus::TimedOut: return conclude(std::move(run), ClipboardNothing{}, true);
      case ClipboardReadStatus::TooLarge: run->too_large = true; break;
      case ClipboardReadStatus::Unavailable: break;
      case ClipboardReadStatus::Data:
        if (!read.data.empty())
          return conclude(std::move(run), ClipboardPicture{std::move(read.data), kPictureFormats[index].extension},
                          false);
        break;
    }
    read_pictures(std::move(run), index + 1);
  });
}

// A flavour that is absent, too large or does not parse sends the run on to the next index, while
// a timeout ends it. Pictures come after the last flavour, so files win when both are offered.
void read_file_lists(ReaderRunPtr run, std::size_t index) {
  if (index == std::size(kClipboardFlavours)) {
    if (run->pictures) return read_pictures(std::move(run), 0);
    return conclude(std::move(run), ClipboardNothing{}, false);
  }
  const ClipboardFlavour flavour = kClipboardFlavours[index];
  auto parse = [run, index, flavour](std::string data, std::optional<std::string> marker) mutable {
    on_worker<std::optional<ClipboardPayload>>(
        [flavour, data = std::move(data), marker = std::move(marker)] {
          std::optional<std::string_view> cut;
          if (marker) cut = *marker;
          return parse_clipboard_flavour(flavour, data, cut);
        },
        [run, index](std::optional<ClipboardPayload> payload) mutable {
          if (!payload) return read_file_lists(std::move(run), index + 1);
          run->foreign = index != 0;
          conclude(std::move(run), std::move(*payload), false);
        });
  };
  GdkClipboard* clipboard = run->clipboard.get();
  read_clipboard_format(
      clipboard, clipboard_flavour_mime(flavour),
      [run, index, flavour, parse = std::move(parse)](ClipboardReadOutcome read) mutable {
        if (read.status == ClipboardReadStatus::TimedOut) return conclude(std::move(run), ClipboardNothing{}, true);
        if (read.status != ClipboardReadStatus::Data) return read_file_lists(std::move(run), index + 1);
        if (flavour != ClipboardFlavour::UriList) return parse(std::move(read.data), std::nullopt);
        // A URI list tells a cut by KDE's mark beside it.
        GdkClipboard* raw = run->clipboard.get();
        read_clipboard_format(raw, kKdeCutSelectionMime,
                              [run, data = std::move(read.data), parse = std::move(parse)](ClipboardReadOutcome mark) mutable {
                                if (mark.status == ClipboardReadStatus::TimedOut)
                                  return conclude(std::move(run), ClipboardNothing{}, true);
                                std::optional<std::string> marker;
                                // A missing or unreadable mark is no failure: the list is still
                                // parsed, with no marker.
                                if (mark.status == ClipboardReadStatus::Data) marker = std::move(mark.data);
                                parse(std::move(data), std::move(marker));
                              });
      });
}

// Call this holding the turn, with done owning it, so that it is kept until the run is destroyed.
// A paste passes the generation from when it was asked for, a refresh the current one.
void clipboard_formats_reader(BrowserWindow& window, std::uint64_t generation, ClipboardContentDone done) {
  auto run = std::make_shared<ReaderRun>();
  run->window = WeakObject<TwBrowserWindow>(window.widget());
  run->clipboard = Ref<GdkClipboard>::share(clipboard_of(window));
  run->generation = generation;
  run->pictures = paste_pictures_as_files(window);
  paste_state(window).pictures_snapshot = run->pictures;
  run->done = std::move(done);
  read_file_lists(std::move(run), 0);
}

// One queue for all windows of the process. While busy is true, newcomers go to the back of
// waiting and are served in order of arrival.
struct TurnQueue {
  bool busy = false;
  std::deque<std::move_only_function<void(PasteTurn)>> waiting;
};
TurnQueue& turn_queue() {
  static TurnQueue queue;
  return queue;
}

}  // namespace

// The cases are positions in the ClipboardContent variant (1 too large, 2 files, 3 picture), so
// reordering its alternatives means changing them here.
ClipboardContentKind content_kind(const ClipboardContent& content) {
  switch (content.index()) {
    case 1: return ClipboardContentKind::PictureTooLarge;
    case 2: return ClipboardContentKind::Files;
    case 3: return ClipboardContentKind::Picture;
    default: return ClipboardContentKind::Nothing;
  }
}

std::unordered_set<std::string> cut_uri_set(const ClipboardContent& content) {
  const auto* files = std::get_if<ClipboardPayload>(&content);
  if (files == nullptr || files->mode != ClipboardMode::Move) return {};
  return {files->uris.begin(), files->uris.end()};
}

void read_clipboard_format(GdkClipboard* clipboard, const char* mime, ClipboardReadDone done,
                           ClipboardReadLimits limits) {
  // In this case done runs before the function returns, so callers cannot count on a later answer.
  if (!gdk_content_formats_contain_mime_type(gdk_clipboard_get_formats(clipboard), mime))
    return done({ClipboardReadStatus::Unavailable, {}});
  // The pending call holds this strongly and the timers weakly, so a timer does not keep a
  // finished read alive.
  auto read = std::make_shared<FormatRead>();
  read->done = std::move(done);
  read->limits = limits;
  // One deadline for the whole format: an owner that drips its bytes cannot hold the read longer.
  read->timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(limits.deadline.count()),
      [](gpointer data) -> gboolean {
        auto* weak = static_cast<std::weak_ptr<FormatRead>*>(data);
        FormatReadPtr read = weak->lock();
        if (read == nullptr) return G_SOURCE_REMOVE;
        // The deadline does not end the read but arms a second timer, and an answer within the
        // grace period still counts: by default the timeout comes after 5000 + 100 ms. The new id
        // is stored so that finish can remove it.
        read->timer = g_timeout_add_full(
            G_PRIORITY_DEFAULT, static_cast<guint>(read->limits.grace.count()),
            [](gpointer again) -> gboolean {
              if (FormatReadPtr late = static_cast<std::weak_ptr<FormatRead>*>(again)->lock()) {
                // This source goes away by its return value, so its id is cleared to keep finish
                // from removing it again.
                late->timer = 0;
                late->finish(ClipboardReadStatus::TimedOut);
              }
              return G_SOURCE_REMOVE;
            },
            new std::weak_ptr<FormatRead>(read), [](gpointer p) { delete static_cast<std::weak_ptr<FormatRead>*>(p); });
        return G_SOURCE_REMOVE;
      },
      new std::weak_ptr<FormatRead>(read), [](gpointer p) { delete static_cast<std::weak_ptr<FormatRead>*>(p); });
  const char* mimes[] = {mime, nullptr};
  GCancellable* cancellable = read->cancellable.get();
  gdk_clipboard_read_async(
      clipboard, mimes, G_PRIORITY_DEFAULT, cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        FormatReadPtr read = take_read(data);
        GInputStream* stream = gdk_clipboard_read_finish(GDK_CLIPBOARD(source), result, nullptr, nullptr);
        // The read timed out before the owner answered; a stream that still arrives is released
        // here, as nothing else will take it.
        if (read->finished) {
          if (stream != nullptr) g_object_unref(stream);
          return;
        }
        if (stream == nullptr) return read->finish(ClipboardReadStatus::Unavailable);
        read->stream = Ref<GInputStream>::adopt(stream);
        read_next_chunk(std::move(read));
      },
      new FormatReadPtr(read));
}

bool clipboard_offers_picture(GdkClipboard* clipboard) {
  gsize count = 0;
  const char* const* mimes = gdk_content_formats_get_mime_types(gdk_clipboard_get_formats(clipboard), &count);
  for (gsize i = 0; i < count; ++i)
    if (std::string_view(mimes[i]).size() >= 6 && std::string_view(mimes[i]).starts_with("image/")) return true;
  return false;
}

// A moved-from turn holds nothing, so a turn that is passed along is released once. With nobody
// waiting busy is cleared; otherwise it stays true until the idle callback runs, so a newcomer
// cannot overtake the waiter chosen here.
PasteTurn::~PasteTurn() {
  if (!held_) return;
  TurnQueue& queue = turn_queue();
  if (queue.waiting.empty()) {
    queue.busy = false;
    return;
  }
  auto* next = new std::move_only_function<void(PasteTurn)>(std::move(queue.waiting.front()));
  queue.waiting.pop_front();
  // Handed on from the main loop, not from inside the read that just ended.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* then = static_cast<std::move_only_function<void(PasteTurn)>*>(data);
        // A moved-from function is left in an unspecified state, so it is then set to null
        // explicitly; the destroy notify tells by that whether the turn was delivered.
        std::move_only_function<void(PasteTurn)> run = std::move(*then);
        *then = nullptr;
        run(PasteTurn());
        return G_SOURCE_REMOVE;
      },
      next,
      [](gpointer data) {
        auto* then = static_cast<std::move_only_function<void(PasteTurn)>*>(data);
        // Never delivered: the turn goes on to whoever waits next.
        if (*then) {
          // Its destructor does the handover; without it busy would stay true with no holder, and
          // later reads would wait forever.
          PasteTurn dropped;
        }
        delete then;
      });
}

// When the queue is free, then runs inside this call, so callers must have their own state ready
// before asking.
void wait_for_paste_turn(std::move_only_function<void(PasteTurn)> then) {
  TurnQueue& queue = turn_queue();
  if (queue.busy) return queue.waiting.push_back(std::move(then));
  queue.busy = true;
  then(PasteTurn());
}

void read_clipboard_for_paste(BrowserWindow& window, ClipboardContentDone done) {
  // Taken now, not when the turn comes: if the number goes from 4 to 5 while this waits, conclude
  // sees the difference and the paste gets nothing instead of content that arrived after the
  // request.
  const std::uint64_t generation = paste_state(window).generation;
  WeakObject<TwBrowserWindow> weak(window.widget());
  wait_for_paste_turn([weak, generation, done = std::move(done)](PasteTurn turn) mutable {
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return;
    // Captured by the callback below, so the turn is still held while done runs; a read requested
    // from inside done has to wait.
    auto held = std::make_shared<PasteTurn>(std::move(turn));
    clipboard_formats_reader(BrowserWindow::of(alive.get()), generation,
                             [held, done = std::move(done)](BrowserWindow& w, ClipboardContent content) mutable {
                               done(w, std::move(content));
                             });
  });
}

void refresh_paste_state(BrowserWindow& window) {
  PasteState& state = paste_state(window);
  state.pictures_snapshot = paste_pictures_as_files(window);
  if (state.refresh_pending) return;
  // Set before asking for the turn, because the closure below may run at once and clear it.
  state.refresh_pending = true;
  WeakObject<TwBrowserWindow> weak(window.widget());
  wait_for_paste_turn([weak](PasteTurn turn) {
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return g_debug("Failed to upgrade `window`");
    BrowserWindow& w = BrowserWindow::of(alive.get());
    PasteState& s = paste_state(w);
    // Cleared before the read starts, so a change during it can queue another. Three changes
    // during the wait cost one read; a change during the read costs one more.
    s.refresh_pending = false;
    auto held = std::make_shared<PasteTurn>(std::move(turn));
    // Uses the present generation, so changes made during the wait do not make this read stale.
    // The callback does nothing but hold the turn, as conclude has already updated the state.
    clipboard_formats_reader(w, s.generation, [held](BrowserWindow&, ClipboardContent) {});
  });
}

void apply_clipboard_content(BrowserWindow& window, const ClipboardContent& content) {
  PasteState& state = paste_state(window);
  std::unordered_set<std::string> cut = cut_uri_set(content);
  const ClipboardContentKind kind = content_kind(content);
  // Every pane, also one opened since the last change: cut items look dimmed in all of them.
  for (TwFolderPane* pane : window.panes())
    if (const auto owners = FolderPaneWidget::cell_owners(pane)) owners->set_cut_items(cut);
  // The panes have their marks by now; with the same cut and kind the action states need no
  // update.
  if (cut == state.cut && kind == state.kind) return;
  state.cut = std::move(cut);
  state.kind = kind;
  window.schedule_action_state_update();
}

ClipboardContentKind window_paste_kind(BrowserWindow& window) { return paste_state(window).kind; }

const std::unordered_set<std::string>& window_cut_items(BrowserWindow& window) { return paste_state(window).cut; }

void watch_window_clipboard(BrowserWindow& window) {
  PasteState& state = paste_state(window);
  WeakObject<TwBrowserWindow> weak(window.widget());
  state.changed = connect(clipboard_of(window), "changed", [weak](GdkClipboard*) {
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) {
      g_debug("Failed to upgrade `window`");
      return;
    }
    BrowserWindow& w = BrowserWindow::of(alive.get());
    // Raised before the refresh, so a read in progress turns stale and the refresh carries the new
    // number even if it starts at once.
    ++paste_state(w).generation;
    refresh_paste_state(w);
  });
  state.activated = connect(window.widget(), "notify::is-active", [](TwBrowserWindow* w, GParamSpec*) {
    if (gtk_window_is_active(GTK_WINDOW(w))) refresh_paste_state(BrowserWindow::of(w));
  });
  // Whether pictures paste as files decides what the same clipboard offers.
  if (TwAppContext* context = window.context())
    state.options = connect(context, "places-changed", [weak](TwAppContext*) {
      Ref<TwBrowserWindow> alive = weak.lock();
      if (!alive) return;
      BrowserWindow& w = BrowserWindow::of(alive.get());
      // Compared with the value last used, so the signal alone does not cause a read.
      if (paste_pictures_as_files(w) != paste_state(w).pictures_snapshot) refresh_paste_state(w);
    });
  // Content already on the clipboard brings no change signal, so the first state has to be asked
  // for.
  refresh_paste_state(window);
}

}  // namespace tw
