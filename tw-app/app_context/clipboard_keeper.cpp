/*
 * Offers a payload on the clipboard through a content provider, and keeps the application running
 * while the clipboard content is its own. A read is served from bytes already made, or a worker
 * makes them first and the offer keeps them for the write. The keeper hangs on an owner object and
 * holds the application from keep() until a "changed" signal finds the content no longer local, or
 * until the keeper is destroyed. It also records which addresses of a cut have been moved.
 */
#include "tw-app/app_context/clipboard_keeper.hpp"

#include <algorithm>

#include "tw-core/base/gobject.hpp"
#include "tw-core/base/handoff.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

struct ClipboardKeeper::Hold {
  GWeakRef application{};
  GdkClipboard* clipboard = nullptr;  // a reference of its own
  gulong handler = 0;

  // Drops references only: release() must disconnect the handler and release the application
  // before this runs, as it needs both fields for that.
  ~Hold() {
    g_weak_ref_clear(&application);
    g_object_unref(clipboard);
  }
};

}  // namespace tw

// The clipboard content of a claim: answers each format from the offer, made when first read.
struct _TwClipboardContent {
  GdkContentProvider parent_instance;
  tw::ClipboardOffer* offer;
};

G_DEFINE_FINAL_TYPE(TwClipboardContent, tw_clipboard_content, GDK_TYPE_CONTENT_PROVIDER)

namespace {

using tw::ClipboardOffer;
using tw::Ref;

GdkContentFormats* content_ref_formats(GdkContentProvider* provider) {
  GdkContentFormatsBuilder* builder = gdk_content_formats_builder_new();
  for (const std::string& mime : TW_CLIPBOARD_CONTENT(provider)->offer->mimes())
    gdk_content_formats_builder_add_mime_type(builder, mime.c_str());
  return gdk_content_formats_builder_free_to_formats(builder);
}

// Takes over the caller's reference to the task and gives it up in the callback. The stream does
// not copy the bytes, so they must stay unchanged until the write has finished.
void write_offered(GTask* task, GOutputStream* stream, const std::string* bytes) {
  // The provider (and so the bytes) stays alive with the task.
  g_output_stream_write_all_async(
      stream, bytes->data(), bytes->size(), g_task_get_priority(task), g_task_get_cancellable(task),
      [](GObject* out, GAsyncResult* result, gpointer task) {
        GError* error = nullptr;
        if (g_output_stream_write_all_finish(G_OUTPUT_STREAM(out), result, nullptr, &error))
          g_task_return_boolean(G_TASK(task), TRUE);
        else
          g_task_return_error(G_TASK(task), error);
        g_object_unref(task);
      },
      task);
}

// A format of a large selection is made on the worker pool, so the main loop never stalls on it.
struct MakeFormat {
  GTask* write;  // holds the provider, and so the offer, until it returns
  Ref<GOutputStream> stream;
  std::string mime;
  const ClipboardOffer* offer;
  // Filled by the worker and moved out by the completion callback, so the two never touch it at
  // the same time.
  std::string bytes;
};

void content_write_mime_type_async(GdkContentProvider* provider, const char* mime, GOutputStream* stream, int priority,
                                   GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
  GTask* task = g_task_new(provider, cancellable, callback, data);
  g_task_set_priority(task, priority);
  g_task_set_source_tag(task, reinterpret_cast<gpointer>(content_write_mime_type_async));
  ClipboardOffer& offer = *TW_CLIPBOARD_CONTENT(provider)->offer;
  // An unknown format still has to complete the task, or the reader would wait forever.
  if (!offer.offers(mime)) {
    g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "Cannot provide contents as “%s”", mime);
    g_object_unref(task);
    return;
  }
  if (const std::string* made = offer.made(mime)) return write_offered(task, stream, made);
  // The making gets no cancellable: a request cancelled meanwhile still leaves its bytes in the
  // offer, and the cancellation takes effect at the write.
  GTask* make = tw::task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        auto* job = static_cast<MakeFormat*>(g_task_get_task_data(G_TASK(result)));
        auto* content = TW_CLIPBOARD_CONTENT(g_task_get_source_object(job->write));
        // What is written is the offer's copy, because the job and its string are freed with the
        // making task while the write is still running.
        write_offered(job->write, job->stream.get(), content->offer->keep(job->mime, std::move(job->bytes)));
      },
      nullptr);
  // The job shares the stream and copies the format name, since the caller's arguments need not
  // outlive this call.
  g_task_set_task_data(make, new MakeFormat{task, Ref<GOutputStream>::share(stream), mime, &offer, {}},
                       [](gpointer job) { delete static_cast<MakeFormat*>(job); });
  tw::task_run_in_thread(make, [](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<MakeFormat*>(data);
    job->bytes = job->offer->make(job->mime);
    tw::task_return_boolean(t, TRUE);
  });
  g_object_unref(make);
}

gboolean content_write_mime_type_finish(GdkContentProvider*, GAsyncResult* result, GError** error) {
  return g_task_propagate_boolean(G_TASK(result), error);
}

}  // namespace

static void tw_clipboard_content_finalize(GObject* object) {
  delete TW_CLIPBOARD_CONTENT(object)->offer;
  G_OBJECT_CLASS(tw_clipboard_content_parent_class)->finalize(object);
}

static void tw_clipboard_content_class_init(TwClipboardContentClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = tw_clipboard_content_finalize;
  GdkContentProviderClass* provider = GDK_CONTENT_PROVIDER_CLASS(klass);
  provider->ref_formats = content_ref_formats;
  provider->write_mime_type_async = content_write_mime_type_async;
  provider->write_mime_type_finish = content_write_mime_type_finish;
}

// Stays null until set_clipboard_content fills it right after construction; the provider's methods
// read it unchecked.
static void tw_clipboard_content_init(TwClipboardContent* self) { self->offer = nullptr; }

namespace tw {

std::expected<void, std::string> set_clipboard_content(GdkClipboard* clipboard, const ClipboardPayload& payload,
                                                       const Environment& env, bool include_plain_text,
                                                       bool own_format_only) {
  auto* content = TW_CLIPBOARD_CONTENT(g_object_new(tw_clipboard_content_get_type(), nullptr));
  content->offer = new ClipboardOffer(payload, env, include_plain_text, own_format_only);
  // The offer must be in place by now, because claiming the clipboard asks the provider for its
  // formats. The clipboard takes its own reference, so the unref below frees provider and offer at
  // once if the claim fails.
  const bool set = gdk_clipboard_set_content(clipboard, GDK_CONTENT_PROVIDER(content));
  g_object_unref(content);
  if (!set) return std::unexpected(translate("Can't set new clipboard content"));
  return {};
}

// Makes the keeper on first use and stores it as data of the owner, which deletes it when it goes.
// The pointer back to the owner holds no reference, so the two form no cycle.
ClipboardKeeper& ClipboardKeeper::of(GObject* owner) {
  constexpr const char* kKey = "tw-clipboard-keeper";
  auto* keeper = static_cast<ClipboardKeeper*>(g_object_get_data(owner, kKey));
  if (keeper == nullptr) {
    keeper = new ClipboardKeeper();
    keeper->owner_ = owner;
    g_object_set_data_full(owner, kKey, keeper, [](gpointer data) { delete static_cast<ClipboardKeeper*>(data); });
  }
  return *keeper;
}

ClipboardKeeper::~ClipboardKeeper() { release(); }

void ClipboardKeeper::keep(GApplication* application, GdkClipboard* clipboard) {
  // One hold at most: with two copies in a row the second returns here, so a single release()
  // balances the application's hold count.
  if (!gdk_clipboard_is_local(clipboard) || hold_ != nullptr) return;
  // The clipboard can outlive the owner, so the handler gets a weak reference, freed along with
  // its closure.
  auto* weak_owner = new GWeakRef;
  g_weak_ref_init(weak_owner, owner_);
  auto hold = std::make_unique<Hold>();
  hold->handler = g_signal_connect_data(
      clipboard, "changed", G_CALLBACK(on_clipboard_changed), weak_owner,
      [](gpointer data, GClosure*) {
        auto* weak = static_cast<GWeakRef*>(data);
        g_weak_ref_clear(weak);
        delete weak;
      },
      GConnectFlags(0));
  g_application_hold(application);
  g_weak_ref_init(&hold->application, application);
  hold->clipboard = GDK_CLIPBOARD(g_object_ref(clipboard));
  hold_ = std::move(hold);
}

void ClipboardKeeper::on_clipboard_changed(GdkClipboard* clipboard, gpointer weak_owner) {
  GObject* owner = static_cast<GObject*>(g_weak_ref_get(static_cast<GWeakRef*>(weak_owner)));
  if (owner == nullptr) {
    g_debug("Failed to upgrade `context`");
    return;
  }
  // Our own changes keep the hold; another program's take-over ends it.
  if (!gdk_clipboard_is_local(clipboard)) ClipboardKeeper::of(owner).release();
  // Comes last, since the keeper being released belongs to the owner and must not vanish midway.
  g_object_unref(owner);
}

void ClipboardKeeper::release() {
  // Emptying the field first makes a repeated call, such as the destructor's after a take-over, do
  // nothing.
  std::unique_ptr<Hold> hold = std::move(hold_);
  if (hold == nullptr) return;
  g_signal_handler_disconnect(hold->clipboard, hold->handler);
  if (auto* application = static_cast<GApplication*>(g_weak_ref_get(&hold->application))) {
    g_application_release(application);
    g_object_unref(application);
  }
}

void ClipboardKeeper::clear_cut() {
  cut_token_.clear();
  moved_ = {};
}

// Addresses add up under one token, and a new token starts over: two addresses under "a" and a
// third under "a" give three, then one under "b" leaves just that one.
void ClipboardKeeper::remember_moved(std::string_view token, std::span<const std::string> addresses) {
  if (token != cut_token_) {
    cut_token_ = token;
    moved_.clear();
  }
  moved_.insert(addresses.begin(), addresses.end());
}

// True only for a move whose every address was recorded: with two of three moved it is false. The
// empty check keeps a cut with nothing recorded from counting as done.
bool ClipboardKeeper::all_moved(const ClipboardPayload& payload) const {
  if (payload.mode != ClipboardMode::Move || moved_.empty()) return false;
  return std::ranges::all_of(payload.uris, [&](const std::string& uri) { return moved_.contains(uri); });
}

}  // namespace tw
