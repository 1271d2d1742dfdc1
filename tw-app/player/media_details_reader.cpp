/*
 * Starts a helper process per request, gathers its standard output and hands the parsed record, or
 * none, to the caller's callback. After the spawn, a timer, a wait for the exit and a chain of
 * reads run side by side on the main context and share one request state. Success needs both the
 * end of the output and a clean exit, in whichever order they come; a failure in any of the three
 * ends the request at once. Both ways lead to one closing step, which acts only the first time and
 * calls off the rest.
 */
#include "tw-app/player/media_details_reader.hpp"

#include "tw-app/picture_guard/vector.hpp"
#include "tw-core/media/media_helper.hpp"

namespace tw {

namespace {

constexpr guint kAnswerMilliseconds = 10'000;
constexpr gsize kReadChunk = 65'536;

// The timer, the wait and the pending read each own a heap-allocated share of this, so it lives
// until the last of their callbacks has let go.
struct Request {
  Ref<GSubprocess> child;
  Ref<GCancellable> cancellable = adopt(g_cancellable_new());
  MediaHelperSlot slot;
  MediaDetailsDone done;
  std::string answer;
  guint timer = 0;
  bool read_all = false;
  bool exited = false;
  bool finished = false;
};
using Shared = std::shared_ptr<Request>;

// Marks the request finished before anything else, so a callback that arrives later, or a second
// call, changes nothing. Removing the timer frees the timer's share, so `request` must belong to
// another holder or the timer must already be 0.
void finish(const Shared& request, std::optional<MediaDetails> details) {
  if (request->finished) return;
  request->finished = true;
  if (request->timer != 0) g_source_remove(std::exchange(request->timer, 0));
  // Cancelling does not drop the pending wait and read: their callbacks still run later, see
  // `finished` and free their shares.
  g_cancellable_cancel(request->cancellable.get());
  // The slot may hold a newer helper of the same caller by now: that one stays.
  if (request->slot->helper == request->child) request->slot->helper.reset();
  g_subprocess_force_exit(request->child.get());
  MediaDetailsDone done = std::move(request->done);
  done(std::move(details));
}

// Called from both the read and the wait; the first call returns here without effect and the
// second one decides.
void conclude(const Shared& request) {
  if (!request->read_all || !request->exited) return;
  GSubprocess* child = request->child.get();
  // The exit status only has a meaning after a normal exit, so a helper ended by a signal is ruled
  // out first.
  const bool ok = g_subprocess_get_if_exited(child) && g_subprocess_get_exit_status(child) == 0;
  finish(request, ok && !request->answer.empty() ? read_media_details(request->answer) : std::nullopt);
}

Shared* hold(const Shared& request) { return new Shared(request); }

// A request that fails before its helper starts still completes from the main context, never
// inside the caller's own call.
void complete_empty(MediaDetailsDone done) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        MediaDetailsDone& d = *static_cast<MediaDetailsDone*>(data);
        std::exchange(d, {})(std::nullopt);
        return G_SOURCE_REMOVE;
      },
      new MediaDetailsDone(std::move(done)), +[](gpointer data) { delete static_cast<MediaDetailsDone*>(data); });
}

void read_more(const Shared& request) {
  GInputStream* out = g_subprocess_get_stdout_pipe(request->child.get());
  g_input_stream_read_bytes_async(
      out, kReadChunk, G_PRIORITY_DEFAULT, request->cancellable.get(),
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Shared> held(static_cast<Shared*>(data));
        const Shared& r = *held;
        GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, nullptr);
        // Bytes that arrive after the finish still have to be released here.
        if (r->finished) {
          if (bytes) g_bytes_unref(bytes);
          return;
        }
        if (bytes == nullptr) return finish(r, std::nullopt);
        gsize size = 0;
        const auto* chunk = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        r->answer.append(chunk, size);
        g_bytes_unref(bytes);
        // A helper that talks past the limit is ended, not listened to.
        if (r->answer.size() > kMediaAnswerLimit) return finish(r, std::nullopt);
        // An empty block is the end of the output, not a pause.
        if (size == 0) {
          r->read_all = true;
          return conclude(r);
        }
        read_more(r);
      },
      hold(request));
}

}  // namespace

std::vector<std::string> media_details_arguments(const std::string& program, const std::string& uri, MediaKind kind,
                                                 std::optional<std::uint64_t> size) {
  // An unknown size becomes an empty argument, so the list keeps five entries; a known size of 0
  // is sent as "0".
  return {program, kMediaDetailsSwitch, media_kind_word(kind), uri, size ? std::to_string(*size) : std::string()};
}

void read_media_details_async(const std::string& uri, MediaKind kind, std::optional<std::uint64_t> size,
                              const MediaHelperSlot& slot, MediaDetailsDone done) {
  const std::expected<std::string, std::string> program = helper_program_path();
  if (!program) return complete_empty(std::move(done));
  const std::vector<std::string> args = media_details_arguments(*program, uri, kind, size);
  // These pointers borrow from `args`, which has to stay unchanged until the spawn.
  std::vector<const gchar*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);

  Ref<GSubprocessLauncher> launcher =
      adopt(g_subprocess_launcher_new(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE)));
  g_subprocess_launcher_unsetenv(launcher.get(), "DISPLAY");
  g_subprocess_launcher_unsetenv(launcher.get(), "WAYLAND_DISPLAY");
  GSubprocess* child = g_subprocess_launcher_spawnv(launcher.get(), argv.data(), nullptr);
  if (child == nullptr) return complete_empty(std::move(done));

  auto request = std::make_shared<Request>();
  request->child = adopt(child);
  request->slot = slot;
  request->done = std::move(done);
  // The slot is touched only after a successful spawn, so a failed one leaves the older helper
  // running. The older request then completes with none through its own wait.
  if (Ref<GSubprocess> older = std::exchange(slot->helper, request->child)) g_subprocess_force_exit(older.get());

  // Timed to the millisecond: the seconds timer may fire up to a second off.
  request->timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kAnswerMilliseconds,
      +[](gpointer data) -> gboolean {
        const Shared& r = *static_cast<Shared*>(data);
        // Zeroed first so that `finish` does not remove the source that is running now, which
        // would free `r` while in use.
        r->timer = 0;
        finish(r, std::nullopt);
        return G_SOURCE_REMOVE;
      },
      hold(request), +[](gpointer data) { delete static_cast<Shared*>(data); });
  g_subprocess_wait_async(
      child, request->cancellable.get(),
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Shared> held(static_cast<Shared*>(data));
        const bool waited = g_subprocess_wait_finish(G_SUBPROCESS(source), result, nullptr);
        const Shared& r = *held;
        if (r->finished) return;
        // A helper that failed or was ended answers nothing, even while something it started
        // still holds the pipe open.
        GSubprocess* child = G_SUBPROCESS(source);
        // The exit can only be asked about once the wait has succeeded, hence the order of the
        // tests.
        if (!waited || !g_subprocess_get_if_exited(child) || g_subprocess_get_exit_status(child) != 0)
          return finish(r, std::nullopt);
        r->exited = true;
        conclude(r);
      },
      hold(request));
  read_more(request);
}

}  // namespace tw
