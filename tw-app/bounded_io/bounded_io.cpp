#include "tw-app/bounded_io/bounded_io.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "tw-core/base/main_context.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

constexpr std::size_t kLinkFileLimit = 65536;

bool ends_with_ascii_case(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return g_ascii_strncasecmp(text.data() + text.size() - suffix.size(), suffix.data(),
                             suffix.size()) == 0;
}

}  // namespace

class LinkAnswerChannel {
 public:
  explicit LinkAnswerChannel(GMainContext* context)
      : context_(context != nullptr ? g_main_context_ref(context) : nullptr) {}
  ~LinkAnswerChannel() {
    if (context_ != nullptr) g_main_context_unref(context_);
  }
  LinkAnswerChannel(const LinkAnswerChannel&) = delete;
  LinkAnswerChannel& operator=(const LinkAnswerChannel&) = delete;

  // Waiting side, on the main context.
  void wait(LinkTargetCallback done, std::chrono::milliseconds bound,
            const std::shared_ptr<LinkAnswerChannel>& self) {
    done_ = std::move(done);
    GSource* timer = g_timeout_source_new(static_cast<guint>(bound.count()));
    auto* held = new std::shared_ptr<LinkAnswerChannel>(self);
    g_source_set_callback(
        timer,
        [](gpointer data) -> gboolean {
          (*static_cast<std::shared_ptr<LinkAnswerChannel>*>(data))->finish(std::nullopt);
          return G_SOURCE_REMOVE;
        },
        held, [](gpointer data) { delete static_cast<std::shared_ptr<LinkAnswerChannel>*>(data); });
    g_source_attach(timer, context_);
    timer_ = timer;
  }

  // Sending side, on the look-up thread. A late answer is dropped.
  void send(DesktopLinkAnswer answer, const std::shared_ptr<LinkAnswerChannel>& self) {
    if (closed_.load()) return;
    std::optional<LinkTarget> target;
    if (auto* local = std::get_if<LinkLocalTarget>(&answer)) target = std::move(*local);
    else if (auto* web = std::get_if<LinkWebTarget>(&answer)) target = std::move(*web);
    else if (auto* refusal = std::get_if<LinkRefusal>(&answer)) target = std::move(*refusal);
    post_to_context(context_, [channel = self, target = std::move(target)]() mutable {
      channel->finish(std::move(target));
    }, G_PRIORITY_DEFAULT_IDLE);
  }

  // Main context: the first of the answer and the timer wins.
  void finish(std::optional<LinkTarget> target) {
    if (closed_.exchange(true)) return;
    if (timer_ != nullptr) {
      g_source_destroy(timer_);
      g_source_unref(timer_);
      timer_ = nullptr;
    }
    if (auto done = std::move(done_)) done(std::move(target));
  }

  [[nodiscard]] bool closed() const { return closed_.load(); }

 private:
  GMainContext* context_;
  GSource* timer_ = nullptr;
  LinkTargetCallback done_;
  std::atomic<bool> closed_{false};
};

DesktopLinkAnswer read_desktop_link(const std::string& path) {
  // The path itself must be a regular file, before and after opening: a symbolic link put in
  // its place meanwhile is not followed.
  struct stat named{};
  if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return NotALink{};
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return NotALink{};
  struct stat st{};
  std::string bytes;
  bool readable = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_ino == named.st_ino &&
                  st.st_dev == named.st_dev && static_cast<std::uint64_t>(st.st_size) <= kLinkFileLimit;
  if (readable) {
    char buffer[8192];
    while (bytes.size() <= kLinkFileLimit) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        readable = false;
        break;
      }
      if (n == 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  if (!readable || bytes.size() > kLinkFileLimit ||
      !g_utf8_validate_len(bytes.data(), bytes.size(), nullptr)) {
    return NotALink{};
  }

  GKeyFile* keys = g_key_file_new();
  DesktopLinkAnswer answer = NotALink{};
  if (g_key_file_load_from_data(keys, bytes.data(), bytes.size(), G_KEY_FILE_NONE, nullptr)) {
    gchar* type = g_key_file_get_string(keys, G_KEY_FILE_DESKTOP_GROUP, "Type", nullptr);
    gchar* url = g_key_file_get_string(keys, G_KEY_FILE_DESKTOP_GROUP, "URL", nullptr);
    if (url != nullptr) g_strstrip(url);
    if (type != nullptr && g_str_equal(type, "Link") && url != nullptr && url[0] != '\0') {
      gchar* scheme = g_uri_parse_scheme(url);
      gchar* lower = scheme != nullptr ? g_ascii_strdown(scheme, -1) : nullptr;
      const std::string_view s = lower != nullptr ? lower : "";
      if (s == "file" || s == "smb") {
        answer = LinkLocalTarget{url};
      } else if (s == "http" || s == "https" || s == "mailto") {
        answer = LinkWebTarget{url};
      } else {
        answer = LinkRefusal{translate("This link points to an address Tidewell cannot open.")};
      }
      g_free(lower);
      g_free(scheme);
    }
    g_free(type);
    g_free(url);
  }
  g_key_file_unref(keys);
  return answer;
}

bool is_desktop_file(std::optional<std::string_view> content_type, std::string_view name) {
  if (content_type && *content_type == "application/x-desktop") return true;
  return ends_with_ascii_case(name, ".desktop");
}

namespace {

struct LookJob {
  std::string path;
  LinkAnswerSender sender;
  FileLook look;
};

gpointer run_look(gpointer data) {
  std::unique_ptr<LookJob> job(static_cast<LookJob*>(data));
  DesktopLinkAnswer answer = job->look ? job->look(job->path) : read_desktop_link(job->path);
  job->sender->send(std::move(answer), job->sender);
  return nullptr;
}

}  // namespace

bool spawn_file_look_thread(std::string path, LinkAnswerSender sender, FileLook look) {
  auto* job = new LookJob{std::move(path), std::move(sender), std::move(look)};
  GError* error = nullptr;
  GThread* thread = g_thread_try_new("tw-file-look", run_look, job, &error);
  if (thread == nullptr) {
    g_error_free(error);
    delete job;
    return false;
  }
  g_thread_unref(thread);  // detached: it ends by itself however late the look-up returns
  return true;
}

void read_link_target_bounded(std::string_view uri, std::string_view name,
                              std::optional<std::string_view> content_type,
                              LinkTargetCallback done, FileLook look,
                              std::chrono::milliseconds bound) {
  GMainContext* context = g_main_context_ref_thread_default();
  auto channel = std::make_shared<LinkAnswerChannel>(context);
  g_main_context_unref(context);

  std::optional<std::string> path;
  if (is_desktop_file(content_type, name)) {
    const std::string address(uri);
    GFile* file = g_file_new_for_uri(address.c_str());
    if (gchar* local = g_file_get_path(file)) {
      path = local;
      g_free(local);
    }
    g_object_unref(file);
  }
  channel->wait(std::move(done), bound, channel);
  if (!path || !spawn_file_look_thread(std::move(*path), channel, std::move(look))) {
    // Answered on the main context like every other outcome, never from inside this call.
    channel->send(NotALink{}, channel);
  }
}

}  // namespace tw
