// Playing 3 s of 720p30 VP8 (made by gst-launch-1.0) in an 800 x 600 window through the
// program's player (the --tw-play-media helper and a GtkVideo on its stream), against
// gst-launch-1.0 playbin scaling to RGBA into a fakesink at the same size, as CPU seconds of
// every process involved. Also the frames a second the window was handed and the resident
// sizes of the application and the helper half way and at the end. Interleaved rounds
// (TW_BENCH_ROUNDS, 10 by default), medians. Each round also shows the CPU of the frame reader
// thread, and every fourth round that of a bare GtkPicture in the same window handed ready
// textures of the frames' size as often: what drawing the frames costs the window whatever road
// they come by (it moves little from round to round). Every road plays in real time, so a round
// takes over twice the clip: 3 s keeps ten rounds near a minute while each side still burns
// half a second of CPU and more.
#include <gtk/gtk.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/ratio.hpp"
#include "tw-app/player/player_stream.hpp"

namespace tw {
void use_helper_program(std::string path);
}

namespace {

namespace fs = std::filesystem;
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kClipFrames = 90;  // 3 s at 30 frames a second

double cpu_of(const rusage& r) {
  return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

bool run_shell(const std::string& command) {
  gint status = 1;
  return g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr) && status == 0;
}

// CPU seconds of a gst-launch-1.0 run, from its own rusage.
std::optional<double> peer_seconds(const std::string& uri) {
  const std::string sink = "videoconvert ! videoscale ! video/x-raw,format=RGBA,width=" + std::to_string(kWidth) +
                           ",height=" + std::to_string(kWidth * 9 / 16) + " ! fakesink sync=true";
  const pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    const std::string video = "video-sink=" + sink;
    execlp("gst-launch-1.0", "gst-launch-1.0", "-q", "playbin", ("uri=" + uri).c_str(), video.c_str(),
           "audio-sink=fakesink", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return cpu_of(usage);
}

// The helper's pid: the child of this process that runs the player mode.
std::optional<pid_t> helper_pid() {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent != getpid()) continue;
    std::ifstream cmdline(entry.path() / "cmdline");
    const std::string args((std::istreambuf_iterator<char>(cmdline)), {});
    if (args.find("--tw-play-media") != std::string::npos) return pid_t(std::stoi(name));
  }
  return std::nullopt;
}

// utime + stime of a live process (or of the thread whose stat file is `stat_path`), in seconds.
std::optional<double> process_cpu(pid_t pid, const std::string& stat_path = {}) {
  std::ifstream stat(stat_path.empty() ? "/proc/" + std::to_string(pid) + "/stat" : stat_path);
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  std::vector<std::string> fields;
  while (rest >> field) fields.push_back(field);
  // Fields 14 and 15 of the file; the rest starts at field 3.
  if (fields.size() < 13) return std::nullopt;
  return double(std::stoull(fields[11]) + std::stoull(fields[12])) / double(sysconf(_SC_CLK_TCK));
}

long rss_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:")) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

// utime + stime of this process's thread named `name`, in seconds.
std::optional<double> thread_cpu(const std::string& name) {
  for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(entry.path() / "comm");
    std::string line;
    if (!std::getline(comm, line) || line != name) continue;
    return process_cpu(0, (entry.path() / "stat").string());
  }
  return std::nullopt;
}

struct PlayerRun {
  double cpu = 0;
  double helper_cpu = 0;
  double reader_cpu = 0;
  int frames = 0;
  double frames_per_second = 0;
  long app_rss_early = 0, app_rss_end = 0, helper_rss_early = 0, helper_rss_end = 0;
};

struct Watch {
  GMainLoop* loop = nullptr;
  int frames = 0;
  gint64 first_frame = 0, last_frame = 0, started = 0;
  std::optional<pid_t> helper;
  double helper_cpu = 0;
  PlayerRun* run = nullptr;
  bool early_taken = false;
};

std::optional<PlayerRun> player_seconds(const fs::path& clip) {
  PlayerRun result;
  Watch watch;
  watch.run = &result;
  watch.loop = g_main_loop_new(nullptr, FALSE);
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_default_size(window, kWidth, kHeight);
  const std::string uri = "file://" + clip.string();
  tw::Ref<TwPlayerStream> stream = tw::PlayerStream::start(clip.string(), uri, tw::PlayerKind::Video, kWidth, kHeight);
  GtkMediaStream* media = GTK_MEDIA_STREAM(stream.get());
  gtk_window_set_child(window, gtk_video_new_for_media_stream(media));
  gtk_window_present(window);
  g_signal_connect(media, "invalidate-contents", G_CALLBACK(+[](GdkPaintable*, gpointer data) {
                     auto* w = static_cast<Watch*>(data);
                     const gint64 now = g_get_monotonic_time();
                     if (w->frames++ == 0) w->first_frame = now;
                     w->last_frame = now;
                   }),
                   &watch);
  g_signal_connect(media, "notify::ended", G_CALLBACK(+[](GObject* s, GParamSpec*, gpointer data) {
                     if (gtk_media_stream_get_ended(GTK_MEDIA_STREAM(s))) g_main_loop_quit(static_cast<Watch*>(data)->loop);
                   }),
                   &watch);
  g_signal_connect(media, "notify::error", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
                     g_main_loop_quit(static_cast<Watch*>(data)->loop);
                   }),
                   &watch);
  watch.started = g_get_monotonic_time();
  // The helper's CPU is read while it lives, every 200 ms; its sizes half way through the clip.
  const guint sampler = g_timeout_add(200, +[](gpointer data) -> gboolean {
    auto* w = static_cast<Watch*>(data);
    if (!w->helper) w->helper = helper_pid();
    if (w->helper)
      if (auto cpu = process_cpu(*w->helper)) w->helper_cpu = *cpu;
    if (!w->early_taken && g_get_monotonic_time() - w->started >= kClipFrames * G_USEC_PER_SEC / 60 && w->helper) {
      w->early_taken = true;
      w->run->app_rss_early = rss_kib(getpid());
      w->run->helper_rss_early = rss_kib(*w->helper);
    }
    return G_SOURCE_CONTINUE;
  }, &watch);
  // A run that never ends gives up after a minute (and counts as failed).
  guint limit = 0;
  struct Limit {
    GMainLoop* loop;
    guint* id;
  } limit_data{watch.loop, &limit};
  limit = g_timeout_add_seconds(60, +[](gpointer data) -> gboolean {
    auto* l = static_cast<Limit*>(data);
    *l->id = 0;
    g_main_loop_quit(l->loop);
    return G_SOURCE_REMOVE;
  }, &limit_data);
  gtk_media_stream_play(media);
  g_main_loop_run(watch.loop);
  if (limit != 0) g_source_remove(limit);
  g_source_remove(sampler);
  const bool ended = gtk_media_stream_get_ended(media);
  result.reader_cpu = thread_cpu("tw-player-event").value_or(0);
  if (watch.helper) {
    if (auto cpu = process_cpu(*watch.helper)) watch.helper_cpu = *cpu;
    result.helper_rss_end = rss_kib(*watch.helper);
  }
  result.app_rss_end = rss_kib(getpid());
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  tw::reap_player_helper(tw::PlayerStream::stop(stream.get()));
  gtk_window_destroy(window);
  stream = {};
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  g_main_loop_unref(watch.loop);
  if (!ended || watch.frames < 2) return std::nullopt;
  result.cpu = cpu_of(after) - cpu_of(before) + watch.helper_cpu;
  result.helper_cpu = watch.helper_cpu;
  result.frames = watch.frames;
  result.frames_per_second = double(watch.frames - 1) * G_USEC_PER_SEC / double(watch.last_frame - watch.first_frame);
  return result;
}

// CPU seconds of a bare GtkPicture in a window of the same size shown `frames` ready opaque
// textures of `width` x `height`, in turn, 30 a second.
double bare_drawing_seconds(int frames, int width, int height) {
  struct Feed {
    GtkWidget* picture = nullptr;
    GdkTexture* textures[2] = {};
    int shown = 0, frames = 0;
    GMainLoop* loop = nullptr;
  } feed;
  feed.frames = frames;
  for (int i = 0; i < 2; ++i) {
    std::vector<guint8> pixels(std::size_t(width) * height * 4, guint8(0x40 + 0x40 * i));
    for (std::size_t k = 3; k < pixels.size(); k += 4) pixels[k] = 0xFF;
    GBytes* bytes = g_bytes_new(pixels.data(), pixels.size());
    feed.textures[i] = gdk_memory_texture_new(width, height, GDK_MEMORY_B8G8R8A8_PREMULTIPLIED, bytes, gsize(width) * 4);
    g_bytes_unref(bytes);
  }
  feed.loop = g_main_loop_new(nullptr, FALSE);
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_default_size(window, kWidth, kHeight);
  feed.picture = gtk_picture_new();
  gtk_window_set_child(window, feed.picture);
  gtk_window_present(window);
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  const guint timer = g_timeout_add(1000 / 30, +[](gpointer data) -> gboolean {
    auto* f = static_cast<Feed*>(data);
    gtk_picture_set_paintable(GTK_PICTURE(f->picture), GDK_PAINTABLE(f->textures[f->shown % 2]));
    if (++f->shown >= f->frames) g_main_loop_quit(f->loop);
    return G_SOURCE_CONTINUE;
  }, &feed);
  g_main_loop_run(feed.loop);
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  g_source_remove(timer);
  gtk_window_destroy(window);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  for (GdkTexture* texture : feed.textures) g_object_unref(texture);
  g_main_loop_unref(feed.loop);
  return cpu_of(after) - cpu_of(before);
}

}  // namespace

int main() {
  const char* program = std::getenv("TW_PROGRAM");
  if (program == nullptr) {
    std::fprintf(stderr, "TW_PROGRAM is not set\n");
    return 1;
  }
  gtk_init();
  tw::use_helper_program(program);
  const char* rounds_text = std::getenv("TW_BENCH_ROUNDS");
  const int rounds = rounds_text != nullptr ? std::max(1, std::atoi(rounds_text)) : 10;
  gchar* dir = g_dir_make_tmp("bench-player-XXXXXX", nullptr);
  if (dir == nullptr) return 1;
  const fs::path clip = fs::path(dir) / "clip.webm";
  g_free(dir);
  if (!run_shell("gst-launch-1.0 -q videotestsrc num-buffers=" + std::to_string(kClipFrames) + " pattern=ball ! "
                 "video/x-raw,width=1280,height=720,framerate=30/1 ! vp8enc deadline=1 cpu-used=8 ! webmmux ! "
                 "filesink location=" + clip.string())) {
    std::fprintf(stderr, "gst-launch-1.0 could not make the video\n");
    return 1;
  }
  std::vector<double> peers, ours, ratios, rates, drawn_ratios;
  std::vector<PlayerRun> runs;
  double drawing_per_frame = 0;
  for (int round = 0; round < rounds; ++round) {
    const auto peer = peer_seconds("file://" + clip.string());
    const auto mine = player_seconds(clip);
    if (!peer || !mine) {
      std::fprintf(stderr, "round %d failed (%s)\n", round, peer ? "player" : "gst-launch-1.0");
      continue;
    }
    // The bare drawing plays in real time too: the rounds between take the last one's cost a frame.
    if (round % 4 == 0 || drawing_per_frame == 0)
      drawing_per_frame = bare_drawing_seconds(mine->frames, kWidth, kWidth * 9 / 16) / std::max(mine->frames, 1);
    const double drawing = drawing_per_frame * mine->frames;
    drawn_ratios.push_back(mine->cpu / (*peer + drawing));
    peers.push_back(*peer);
    ours.push_back(mine->cpu);
    ratios.push_back(mine->cpu / *peer);
    rates.push_back(mine->frames_per_second);
    runs.push_back(*mine);
    std::printf("round %d: player %.2f s CPU (helper %.2f s, frame reader %.2f s), %.1f frames/s; playbin %.2f s CPU; "
                "bare GtkPicture drawing %d frames %.2f s CPU; RSS app %ld -> %ld KiB, helper %ld -> %ld KiB\n",
                round, mine->cpu, mine->helper_cpu, mine->reader_cpu, mine->frames_per_second, *peer, mine->frames, drawing,
                mine->app_rss_early, mine->app_rss_end, mine->helper_rss_early, mine->helper_rss_end);
    std::fflush(stdout);
  }
  std::error_code ignored;
  fs::remove_all(clip.parent_path(), ignored);
  if (ratios.empty()) return 1;
  std::printf("player CPU %.2f s, playbin CPU %.2f s (medians of %zu)\n", bench::median_of(ours), bench::median_of(peers),
              ratios.size());
  bench::ratio_row("player CPU / gst-launch-1.0 playbin (720p30 VP8, 800x600)", bench::median_of(ratios), "<=1.4",
                   bench::spread_of(ratios));
  bench::ratio_row("player CPU / playbin plus a bare GtkPicture drawing as many frames", bench::median_of(drawn_ratios),
                   "", bench::spread_of(drawn_ratios));
  bench::ratio_row("player frames shown per second", bench::median_of(rates), ">=29", bench::spread_of(rates));
  return 0;
}
