/*
 * Checks a name and command typed by the user, writes them as a one-action service menu, and reads
 * that file back to give the finished action. Every check on the input comes before the disk is
 * touched, and a failure after the file is created removes it again. save_user_action does the
 * work and blocks; save_user_action_task runs it on a worker thread and posts the result to the
 * caller's main context.
 */
#include "tw-core/service_actions/user_actions.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "tw-core/base/main_context.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/i18n/plural.hpp"
#include "tw-core/service_actions/command_line.hpp"
#include "tw-core/system_error/io_error.hpp"

namespace tw {

namespace {

// Counts the plain name as the first try, so the last suffix tried is "-99".
constexpr int kFileNameTries = 99;

// The combined choice leaves the switch for the last return, which also answers for a value
// outside the enum. The values are key-file lists, hence the closing semicolon.
const char* mime_type_for(UserActionShowFor show_for) {
  switch (show_for) {
    case UserActionShowFor::Files:
      return "all/allfiles;";
    case UserActionShowFor::Folders:
      return "inode/directory;";
    case UserActionShowFor::FilesAndFolders:
      break;
  }
  return "all/all;";
}

// A bare name is searched in PATH and an absolute path is taken as it is. A relative path such as
// "bin/tool" is refused, since its meaning would depend on the current folder. stat follows
// symbolic links, so a link to an executable regular file passes, and one execute bit of the three
// is enough.
std::optional<std::string> resolved_program(const std::string& program) {
  std::string path;
  if (program.starts_with('/')) {
    path = program;
  } else {
    if (program.find('/') != std::string::npos) return std::nullopt;
    char* found = g_find_program_in_path(program.c_str());
    if (found == nullptr) return std::nullopt;
    path = found;
    g_free(found);
    if (!path.starts_with('/')) return std::nullopt;
  }
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0)
    return std::nullopt;
  return path;
}

// write may take only part of the text, so the loop drops what was written and goes on. On failure
// errno is left for the caller to report.
bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::optional<std::string> quote_exec_argument(std::string_view text) {
  // Validation with an explicit length also fails on a NUL inside the text, so the C string quoted
  // below cannot be cut short.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return std::nullopt;
  const auto plain = [](char c) {
    return g_ascii_isalnum(c) || std::string_view("%_-./=:,+@").find(c) != std::string_view::npos;
  };
  // The percent sign counts as plain, so "%f" is written bare. Empty text must go on to the
  // quoting, which gives ''; written bare, the argument would vanish from the line.
  if (!text.empty() && std::ranges::all_of(text, plain)) return std::string(text);
  char* quoted = g_shell_quote(std::string(text).c_str());
  std::string out(quoted);
  g_free(quoted);
  return out;
}

// "Convert to PDF!" gives "convert-to-pdf". Each run of other characters becomes one hyphen, and
// none at the start, so the result holds no slash or dot and cannot lead out of the folder.
std::string user_action_file_stem(std::string_view name) {
  std::string stem;
  char* valid = g_utf8_make_valid(name.data(), static_cast<gssize>(name.size()));
  char* lower = g_utf8_strdown(valid, -1);
  g_free(valid);
  for (const char* p = lower; *p != '\0'; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    if (c < 0x80 && g_ascii_isalnum(static_cast<char>(c))) {
      stem += static_cast<char>(c);
    } else if (!stem.empty() && !stem.ends_with('-')) {
      stem += '-';
    }
  }
  g_free(lower);
  while (stem.ends_with('-')) stem.pop_back();
  // Only ASCII is left, so bytes are characters here.
  if (stem.size() > 40) stem.resize(40);
  if (stem.empty()) stem = "action";
  return stem;
}

std::string action_save_failure_text(int errno_value) {
  return translate_format("The action could not be saved: {error}",
                          {{"error", IoError::from_errno(errno_value).description()}});
}

std::expected<ServiceAction, std::string> save_user_action(const std::string& folder, std::string_view name_in,
                                                           std::string_view command_in, UserActionShowFor show_for) {
  const std::string name(trim_white_space(name_in));
  if (name.empty() || name.find_first_of("\r\n") != std::string::npos)
    return std::unexpected(translate("Type a name for the action."));
  auto arguments = check_exec_line(trim_white_space(command_in));
  if (!arguments) return std::unexpected(std::move(arguments.error()));
  const auto program = resolved_program(arguments->front());
  if (!program)
    return std::unexpected(translate_format("The program {program} is not installed.", {{"program", arguments->front()}}));

  std::string exec_line;
  for (std::size_t i = 0; i < arguments->size(); ++i) {
    // The program is stored by its resolved absolute path, so later launches do not search PATH
    // again.
    auto quoted = quote_exec_argument(i == 0 ? *program : (*arguments)[i]);
    if (!quoted) return std::unexpected(translate("The action could not be saved."));
    if (i > 0) exec_line += ' ';
    exec_line += *quoted;
  }
  // The resolved path was not part of the first check: a PATH folder with a percent sign in its
  // name is refused here.
  if (auto again = check_exec_line(exec_line); !again) return std::unexpected(std::move(again.error()));

  std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> key_file(g_key_file_new(), g_key_file_free);
  // g_key_file_set_string escapes line breaks and backslashes but leaves semicolons alone, so the
  // list values carry their own separators.
  g_key_file_set_string(key_file.get(), "Desktop Entry", "Type", "Service");
  g_key_file_set_string(key_file.get(), "Desktop Entry", "MimeType", mime_type_for(show_for));
  g_key_file_set_string(key_file.get(), "Desktop Entry", "Actions", "run;");
  g_key_file_set_string(key_file.get(), "Desktop Action run", "Name", name.c_str());
  g_key_file_set_string(key_file.get(), "Desktop Action run", "Exec", exec_line.c_str());
  gsize length = 0;
  char* data = g_key_file_to_data(key_file.get(), &length, nullptr);
  const std::string text(data, length);
  g_free(data);
  // The catalogue's reader does not take a longer file, so it is refused before anything is
  // created.
  if (text.size() > kServiceActionFileLimit) return std::unexpected(translate("The action could not be saved."));

  if (g_mkdir_with_parents(folder.c_str(), 0755) != 0) return std::unexpected(action_save_failure_text(errno));

  const std::string stem = user_action_file_stem(name);
  std::string path;
  int fd = -1;
  for (int n = 1; n <= kFileNameTries && fd < 0; ++n) {
    path = folder + "/tidewell-" + stem + (n == 1 ? std::string() : "-" + std::to_string(n)) + ".desktop";
    // O_EXCL makes the test and the creation one step, so two saves of the same name at once get
    // different files. Only "already exists" moves on to the next suffix.
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0 && errno != EEXIST) return std::unexpected(action_save_failure_text(errno));
  }
  if (fd < 0) return std::unexpected(translate("The action could not be saved."));
  // The umask may have narrowed the mode; the catalogue needs the file readable.
  fchmod(fd, 0644);
  if (!write_all(fd, text)) {
    // close and unlink may change errno, so the cause is kept first.
    const int failure = errno;
    close(fd);
    unlink(path.c_str());
    return std::unexpected(action_save_failure_text(failure));
  }
  // Some file systems report a failed write only at close, so this counts as a failed save too.
  if (close(fd) != 0) {
    const int failure = errno;
    unlink(path.c_str());
    return std::unexpected(action_save_failure_text(failure));
  }
  // Reading the file back gives the action with the id a later scan should find, and proves that
  // the parser accepts what was written.
  auto actions = parse_service_menu(path);
  if (actions.empty()) {
    unlink(path.c_str());
    return std::unexpected(translate("The action could not be saved."));
  }
  return std::move(actions.front());
}

void save_user_action_task(std::string folder, std::string name, std::string command, UserActionShowFor show_for,
                           std::function<void(std::expected<ServiceAction, std::string>)> done) {
  // Owned by the GTask, which deletes it; the destructor then drops the context reference taken
  // below.
  struct Save {
    std::string folder, name, command;
    UserActionShowFor show_for;
    std::function<void(std::expected<ServiceAction, std::string>)> done;
    GMainContext* context;
    ~Save() { g_main_context_unref(context); }
  };
  // The context must be taken here, on the calling thread; the worker would get its own default.
  auto* save = new Save{std::move(folder), std::move(name), std::move(command), show_for, std::move(done),
                        g_main_context_ref_thread_default()};
  GTask* task = g_task_new(nullptr, nullptr, nullptr, nullptr);
  g_task_set_task_data(task, save, +[](gpointer data) { delete static_cast<Save*>(data); });
  g_task_run_in_thread(task, +[](GTask*, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<Save*>(data);
    auto result = save_user_action(job->folder, job->name, job->command, job->show_for);
    // `done` is moved out because the task may free the Save before the posted function runs.
    post_to_context(job->context, [result = std::move(result), done = std::move(job->done)]() mutable {
      if (done) done(std::move(result));
    });
  });
  // The running task holds its own reference, so this does not stop the job.
  g_object_unref(task);
}

}  // namespace tw
