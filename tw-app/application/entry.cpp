/*
 * Takes the process from its raw arguments to an exit code. process_main first tries the helper
 * modes, then prepares the renderer setting and the command line, and last builds and runs the GTK
 * application. Each stage can end the process early: a filled optional or an int in a variant is
 * an exit code, while the other alternative means go on. The argument list is threaded through the
 * stages, and what run_instance_commands returns is what GApplication later parses.
 */
#include "tw-app/application/entry.hpp"

#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <format>

#include "tw-app/application/application.hpp"
#include "tw-app/application/requests.hpp"
#include "tw-app/application/running_instance.hpp"
#include "tw-app/picture_guard/decode.hpp"
#include "tw-app/picture_guard/vector.hpp"
#include "tw-app/snapshot/snapshot_request.hpp"
#include "tw-app/startup_trace/crash_log.hpp"
#include "tw-app/startup_trace/startup_trace.hpp"
#include "tw-core/base/open_files_limit.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/media/media_helper.hpp"
#include "tw-core/media/player_helper.hpp"
#include "tw-core/update/identity.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

// Set by enable_service_mode and never cleared, so service_mode() answers false until that call
// has run.
std::atomic<bool> g_service_mode{false};

void write_err(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

// args[0] is the program name, so a list of one entry answers false before args[1] is read.
bool first_argument_is(const std::vector<std::string>& args, const char* word) {
  return args.size() >= 2 && args[1] == word;
}

}  // namespace

std::pair<bool, int> media_details_child_main(const std::vector<std::string>& args) {
  if (!first_argument_is(args, kMediaDetailsSwitch)) return {false, 0};
  return {true, run_media_details_helper(args)};
}

std::pair<bool, int> play_media_child_main(const std::vector<std::string>& args) {
  return play_media_mode(args);
}

std::pair<bool, int> decode_picture_child_main(const std::vector<std::string>& args) {
  if (!first_argument_is(args, "--tw-decode-picture")) return {false, 0};
  return {true, run_decoder_helper()};
}

std::pair<bool, int> vector_picture_child_main(const std::vector<std::string>& args) {
  return vector_picture_mode(args);
}

// The flag decides, not the code: a helper that succeeds gives {true, 0}, which returns a filled
// optional holding 0. Empty means no helper matched and normal start-up goes on.
std::optional<int> run_helper_process(const std::vector<std::string>& args) {
  for (auto helper : {&media_details_child_main, &play_media_child_main,
                      &decode_picture_child_main, &vector_picture_child_main}) {
    auto [handled, code] = helper(args);
    if (handled) return code;
  }
  return std::nullopt;
}

// A variable that is present but empty still counts as the user's choice and wins over the option.
void choose_renderer(const std::vector<std::string>& options) {
  if (std::getenv("GSK_RENDERER") != nullptr) return;
  if (option_given(options, AppOption::SoftwareRendering)) g_setenv("GSK_RENDERER", "cairo", TRUE);
}

bool refuse_administrator(unsigned user_id) {
  if (user_id != 0) return false;
  write_err("Run Tidewell as your regular desktop user, not with sudo.\n");
  return true;
}

void enable_service_mode(GApplication* application, const std::vector<std::string>& args) {
  auto split = split_command_line_args(args);
  for (const auto& option : split.options) {
    if (option == "--gapplication-service") {
      g_application_set_inactivity_timeout(application, 60000);
      g_service_mode.store(true);
      return;
    }
  }
}

bool service_mode() { return g_service_mode.load(); }

// Order matters here. The version is answered before the administrator check, so root can still
// ask for it; everything below refuses uid 0 with code 1. Failures in talking to the running
// instance give 3.
std::variant<int, std::vector<std::string>> run_instance_commands(std::vector<std::string> args) {
  unsigned uid = geteuid();
  SplitArgs split = split_command_line_args(args);
  auto has = [&](AppOption option) { return option_given(split.options, option); };
  if (has(AppOption::Version)) {
    std::fputs(("Tidewell " + builtin_version().text() + "\n").c_str(), stdout);
    std::fflush(stdout);
    return 0;
  }
  if (refuse_administrator(uid)) return 1;
  // Answered before the bus connection is tried, so it works without a session bus.
  if (has(AppOption::Check)) {
    GVfs* vfs = g_vfs_get_default();
    const RuntimeIdentity identity = own_runtime_identity();
    std::string major = std::to_string(gtk_get_major_version());
    std::string minor = std::to_string(gtk_get_minor_version());
    std::string micro = std::to_string(gtk_get_micro_version());
    std::string text = translate_format(
        "Tidewell {running_version}\nGTK {value2}.{value3}.{value4}\nGIO/GVfs: {name}\nBuild: {build}",
        {{"running_version", identity.version},
         {"value2", major},
         {"value3", minor},
         {"value4", micro},
         {"name", vfs != nullptr ? G_OBJECT_TYPE_NAME(vfs) : "<invalid>"},
         {"build", identity.build.empty() ? "unknown" : identity.build}});
    std::fputs((text + "\n").c_str(), stdout);
    std::fflush(stdout);
    return 0;
  }
  // A failed connection is no error yet: --diagnose and --quit turn it into code 3, while a plain
  // start goes on alone.
  auto context = InstanceProbeContext::connect();
  if (has(AppOption::Diagnose)) {
    if (!context) {
      write_err(context.error().message() + "\n");
      return 3;
    }
    std::fputs((diagnosis_report(&*context) + "\n").c_str(), stdout);
    std::fflush(stdout);
    return 0;
  }
  if (has(AppOption::Quit)) {
    if (!context) {
      write_err(context.error().message() + "\n");
      return 3;
    }
    auto owner = running_instance_owner(*context);
    if (!owner) {
      write_err(owner.error().message() + "\n");
      return 3;
    }
    // Two layers: the outer one failed if the query failed, the inner one is empty if nobody owns
    // the name. Nothing to quit counts as success.
    if (!owner->has_value()) return 0;
    if (auto quit = quit_running_instance(*context, **owner); !quit) {
      write_err(quit.error().message() + "\n");
      return 3;
    }
    return 0;
  }
  // Without a session bus there is nobody to hand over to: start alone, as GApplication will.
  if (!context) return without_restart(args);
  if (auto handed = start_handover(*context, has(AppOption::Restart), has(AppOption::FileManagerService),
                                   &ask_restart_running_instance);
      !handed) {
    write_err(handed.error().message() + "\n");
    return 3;
  }
  return without_restart(args);
}

// For example, {"tidewell", "--restart", "a", "--", "--restart"} becomes {"tidewell", "a", "--",
// "--restart"}: the last entry is an operand, not an option.
std::vector<std::string> without_restart(const std::vector<std::string>& args) {
  std::vector<std::string> kept;
  bool after_dashes = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0 && !after_dashes && args[i] == "--restart") continue;
    if (i > 0 && args[i] == "--") after_dashes = true;
    kept.push_back(args[i]);
  }
  return kept;
}

int process_main(int argc, char** argv) {
  // A write to a closed pipe now fails with EPIPE instead of killing the process.
  signal(SIGPIPE, SIG_IGN);
  enable_helper_modes();
  raise_open_files_limit();
  std::vector<std::string> args(argv, argv + argc);
  // Must come before the command-line check and the instance commands, so a helper child never
  // goes through either.
  if (auto code = run_helper_process(args)) return *code;
  startup_mark_main();
  set_executable_digest_mark(+[] { startup_mark("executable-digest"); });
  install_crash_hook();
  install_catalogue("tidewell");

  auto scene = SnapshotRequest::from_env();
  if (!scene) {
    write_err(std::format("Tidewell snapshot: {}\n", scene.error().message()));
    return 1;
  }
  SplitArgs split = split_command_line_args(args);
  // Has to precede the creation of the application, because GTK reads the variable when it picks a
  // renderer.
  choose_renderer(split.options);
  if (auto checked = precheck_command_line(args); !checked) {
    write_err(checked.error().message + "\n");
    return 2;
  }
  // A scripted scene skips the instance commands, so it neither contacts nor replaces a running
  // instance there, and args stays as given.
  if (scene->has_value()) {
    if (refuse_administrator(geteuid())) return 1;
  } else {
    auto outcome = run_instance_commands(args);
    if (auto* code = std::get_if<int>(&outcome)) return *code;
    args = std::get<std::vector<std::string>>(std::move(outcome));
  }

  TwApplication* application = Application::create(std::move(*scene));
  enable_service_mode(G_APPLICATION(application), args);
  std::vector<char*> run_argv;
  // These pointers lead into the strings of args, so args must stay unchanged until
  // g_application_run returns. The closing null is not counted in the length passed.
  for (auto& arg : args) run_argv.push_back(arg.data());
  run_argv.push_back(nullptr);
  int status = g_application_run(G_APPLICATION(application), static_cast<int>(args.size()),
                                 run_argv.data());
  // Read before the unref, which may destroy the object holding the flag. A failed scripted run
  // gives 1 whatever the status was.
  bool failed = Application::of(application).scripted_run_failed();
  g_object_unref(application);
  if (failed) return 1;
  // Keeps the low eight bits, the part a parent process sees: -1 becomes 255.
  return status & 0xFF;
}

}  // namespace tw
