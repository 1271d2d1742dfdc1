/*
 * Offers a drag's content as a text/uri-list stream whose bytes exist only once a copy-out has
 * answered. A write request becomes a GTask, waits in await_zip_copies, then carries one
 * UriListWrite through the stream write and the close before the task completes. The content and
 * the running copy-out share a ZipCopiesCell, which goes from NotStarted through Preparing to a
 * stored CopyOutResult and never back.
 */
#include "tw-app/window/file_drop/zip_drag_content.hpp"

#include <cstring>
#include <new>
#include <variant>
#include <vector>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_drop/archive_copies.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {
namespace {

constexpr const char* kUriListMime = "text/uri-list";

using Waiter = std::move_only_function<void(CopyOutResult)>;

// NotStarted, Preparing (who waits, in order) or Done (the one answer of this drag).
struct NotStarted {};
struct Preparing {
  std::vector<Waiter> waiters;
};
using ZipCopiesState = std::variant<NotStarted, Preparing, CopyOutResult>;
// Shared by the content and the CopiesAnswer, so a copy-out that outlasts the content can still
// store its answer and call the waiters.
struct ZipCopiesCell {
  ZipCopiesState state;
};

// Settles the cell once: with the copy-out's answer, or with a failure when the copy-out lets
// go of it without answering, so no request waits forever.
class CopiesAnswer {
 public:
  explicit CopiesAnswer(std::shared_ptr<ZipCopiesCell> cell) : cell_(std::move(cell)) {}
  // Moving leaves the source's cell null, so the destructor of a moved-from answer settles
  // nothing.
  CopiesAnswer(CopiesAnswer&& other) noexcept : cell_(std::move(other.cell_)) {}
  CopiesAnswer(const CopiesAnswer&) = delete;
  CopiesAnswer& operator=(const CopiesAnswer&) = delete;
  CopiesAnswer& operator=(CopiesAnswer&&) = delete;
  ~CopiesAnswer() {
    if (cell_) settle(CopyOutResult::failed(translate("The copies could not be made.")));
  }
  void operator()(CopyOutResult result) {
    if (cell_) settle(std::move(result));
  }

 private:
  // The order matters. Emptying cell_ first makes a second call, or the destructor after a call,
  // do nothing. The waiters are moved out before the state is overwritten, as that assignment
  // destroys the Preparing that holds them. The result is stored before any waiter runs, so a
  // waiter that asks again gets it at once. The state must be Preparing here, or std::get throws.
  void settle(CopyOutResult result) {
    std::shared_ptr<ZipCopiesCell> cell = std::move(cell_);
    std::vector<Waiter> waiters = std::move(std::get<Preparing>(cell->state).waiters);
    cell->state = result;
    for (Waiter& waiter : waiters) waiter(result);
  }
  std::shared_ptr<ZipCopiesCell> cell_;
};

struct ZipDragData {
  std::shared_ptr<ZipCopiesCell> copies = std::make_shared<ZipCopiesCell>();
  std::shared_ptr<const CopiesPreparer> preparer;
};

}  // namespace
}  // namespace tw

// GObject runs no C++ constructors on the instance, so the C++ members sit behind a pointer that
// init creates and finalize deletes.
struct _TwZipDragContent {
  GdkContentProvider parent_instance;
  tw::ZipDragData* data;
};

G_DEFINE_FINAL_TYPE(TwZipDragContent, tw_zip_drag_content, GDK_TYPE_CONTENT_PROVIDER)

namespace tw {
namespace {

GdkContentFormats* ref_formats(GdkContentProvider*) {
  const char* mime_types[] = {kUriListMime};
  return gdk_content_formats_new(mime_types, 1);
}

// One write of the file list: the bytes stay alive until the stream has taken them all.
struct UriListWrite {
  Ref<GTask> task;
  Ref<GOutputStream> stream;
  Ref<GCancellable> own = adopt(g_cancellable_new());
  std::string bytes;
  int priority = G_PRIORITY_DEFAULT;
};

// Takes the write back from the raw user data, so it is freed on either path. The task succeeds
// only after the close has finished, so a failed close reaches the requester as an error.
void closed(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<UriListWrite> write(static_cast<UriListWrite*>(data));
  GError* error = nullptr;
  if (!g_output_stream_close_finish(G_OUTPUT_STREAM(source), result, &error))
    return g_task_return_error(write->task.get(), error);
  g_task_return_boolean(write->task.get(), TRUE);
}

void written(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<UriListWrite> write(static_cast<UriListWrite*>(data));
  GError* error = nullptr;
  if (!g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, &error))
    return g_task_return_error(write->task.get(), error);
  UriListWrite* raw = write.release();
  g_output_stream_close_async(raw->stream.get(), raw->priority, raw->own.get(), closed, raw);
}

// The data of one request: the copies, awaited, written out as a file list.
void write_zip_copies_future(TwZipDragContent* content, std::unique_ptr<UriListWrite> write) {
  await_zip_copies(content, [write = std::move(write)](CopyOutResult result) mutable {
    GTask* t = write->task.get();
    switch (result.kind) {
      case CopyOutResult::Kind::Failure:
        // The text goes through "%s" so that a percent sign in it is not read as a format
        // directive.
        return g_task_return_new_error(t, G_IO_ERROR, G_IO_ERROR_FAILED, "%s", result.failure.c_str());
      case CopyOutResult::Kind::Cancelled:
        return g_task_return_new_error(t, G_IO_ERROR, G_IO_ERROR_CANCELLED, "%s",
                                       translate("Operation cancelled.").c_str());
      case CopyOutResult::Kind::Copies: break;
    }
    // The stream does not copy the buffer, so the bytes are put in the heap-held struct before
    // their address is taken; after that only the pointer to the struct changes hands.
    write->bytes = uri_list_bytes(result.uris);
    UriListWrite* raw = write.release();
    g_output_stream_write_all_async(raw->stream.get(), raw->bytes.data(), raw->bytes.size(), raw->priority,
                                    raw->own.get(), written, raw);
  });
}

void write_mime_type_async(GdkContentProvider* provider, const char* mime_type, GOutputStream* stream,
                           int io_priority, GCancellable* cancellable, GAsyncReadyCallback callback,
                           gpointer user_data) {
  // The task holds a reference to the provider, which keeps the content alive until the request is
  // answered.
  Ref<GTask> task = adopt(g_task_new(provider, cancellable, callback, user_data));
  g_task_set_priority(task.get(), io_priority);
  g_task_set_source_tag(task.get(), reinterpret_cast<gpointer>(&write_mime_type_async));
  if (g_strcmp0(mime_type, kUriListMime) != 0)
    return g_task_return_new_error(task.get(), G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "Only a file list is offered.");
  write_zip_copies_future(TW_ZIP_DRAG_CONTENT(provider),
                          std::make_unique<UriListWrite>(
                              UriListWrite{task, Ref<GOutputStream>::share(stream), {}, {}, io_priority}));
}

gboolean write_mime_type_finish(GdkContentProvider*, GAsyncResult* result, GError** error) {
  return g_task_propagate_boolean(G_TASK(result), error);
}

}  // namespace
}  // namespace tw

static void tw_zip_drag_content_finalize(GObject* object) {
  TwZipDragContent* self = TW_ZIP_DRAG_CONTENT(object);
  delete self->data;
  self->data = nullptr;
  G_OBJECT_CLASS(tw_zip_drag_content_parent_class)->finalize(object);
}

static void tw_zip_drag_content_class_init(TwZipDragContentClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = tw_zip_drag_content_finalize;
  GdkContentProviderClass* provider = GDK_CONTENT_PROVIDER_CLASS(klass);
  provider->ref_formats = tw::ref_formats;
  provider->write_mime_type_async = tw::write_mime_type_async;
  provider->write_mime_type_finish = tw::write_mime_type_finish;
}

// The preparer stays null until create sets it; a request before that gets a failure.
static void tw_zip_drag_content_init(TwZipDragContent* self) { self->data = new tw::ZipDragData(); }

namespace tw {

TwZipDragContent* zip_drag_content::create(std::shared_ptr<const CopiesPreparer> preparer) {
  auto* content = TW_ZIP_DRAG_CONTENT(g_object_new(TW_TYPE_ZIP_DRAG_CONTENT, nullptr));
  content->data->preparer = std::move(preparer);
  return content;
}

std::shared_ptr<const CopiesPreparer> zip_drag_content::window_preparer(BrowserWindow& window,
                                                                        std::vector<ArchiveMemberRef> members) {
  WeakObject<TwBrowserWindow> weak(window.widget());
  return std::make_shared<const CopiesPreparer>([weak, members](std::move_only_function<void(CopyOutResult)> done) {
    Ref<TwBrowserWindow> alive = weak.lock();
    if (!alive) return done(CopyOutResult::failed(translate("The window closed.")));
    prepare_drag_copies(BrowserWindow::of(alive.get()), members, [weak, done = std::move(done)](CopyOutResult result) mutable {
      // The note is read before the result is moved into done. If the window has closed meanwhile,
      // only the toast is lost and the answer still goes on.
      if (result.kind == CopyOutResult::Kind::Copies && result.note)
        if (Ref<TwBrowserWindow> w = weak.lock()) BrowserWindow::of(w.get()).show_toast(*result.note);
      done(std::move(result));
    });
  });
}

// With two requests during one copy-out, the first stores its callback and starts the preparer,
// the second only adds its callback, and both get the one result in that order; a third, after the
// answer, is called back before this returns. A missing preparer fails the request without
// touching the state.
void await_zip_copies(TwZipDragContent* content, std::move_only_function<void(CopyOutResult)> done) {
  const std::shared_ptr<const CopiesPreparer> preparer = content->data->preparer;
  if (!preparer || !*preparer) return done(CopyOutResult::failed(translate("The copies could not be made.")));
  std::shared_ptr<ZipCopiesCell> cell = content->data->copies;
  if (auto* stored = std::get_if<CopyOutResult>(&cell->state)) return done(*stored);
  if (auto* preparing = std::get_if<Preparing>(&cell->state)) return preparing->waiters.push_back(std::move(done));
  Preparing first;
  first.waiters.push_back(std::move(done));
  // Must come before the preparer runs: it may answer within the call, as window_preparer does
  // when the window is gone, and settling needs the waiter list in place.
  cell->state = std::move(first);
  (*preparer)(CopiesAnswer(cell));
}

// A drag from another program has no GdkDrag here, so it gives null. The pointer is borrowed from
// the drag; take a reference to keep it longer.
TwZipDragContent* zip_drag_content_of_drop(GdkDrop* drop) {
  GdkDrag* drag = drop != nullptr ? gdk_drop_get_drag(drop) : nullptr;
  GdkContentProvider* content = drag != nullptr ? gdk_drag_get_content(drag) : nullptr;
  return content != nullptr && TW_IS_ZIP_DRAG_CONTENT(content) ? TW_ZIP_DRAG_CONTENT(content) : nullptr;
}

bool drop_carries_zip_copies(GdkDrop* drop) { return zip_drag_content_of_drop(drop) != nullptr; }

}  // namespace tw
