// Linked into every test program: a test that crashes prints its stack before it dies, so that a
// log read after the fact (CI keeps only the output) says where. The signal is raised again with
// its default action, so the exit status stays what it was.
//
// A crash in one thread is often caused by another (a destructor run at exit while a worker thread
// still uses what it frees), so when gdb is at hand every thread's stack is printed too. A test
// killed for running past its time limit gets SIGTERM: the same dump then says where it hung. A
// critical message is fatal in tests (SIGTRAP): the dump says who logged it.
#include <execinfo.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>

namespace {

pid_t g_test_pid = 0;
char g_pid_text[16];

void write_text(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text, length);
}

// Only async-signal-safe calls: fork, execv, waitpid, alarm-free polling with a bounded wait.
void print_every_thread() {
  if (getpid() != g_test_pid) return;  // a forked child of a test: its parent reports
  prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  const pid_t child = fork();
  if (child < 0) return;
  if (child == 0) {
    dup2(STDERR_FILENO, STDOUT_FILENO);
    const char* argv[] = {"/usr/bin/timeout", "-s", "KILL", "60", "/usr/bin/gdb", "-nx", "-batch", "-p", g_pid_text,
                          "-ex", "info threads", "-ex", "thread apply all bt 40", nullptr};
    execv(argv[0], const_cast<char* const*>(argv));
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
}

void print_stack_and_die(int signal_number) {
  if (signal_number == SIGTERM) {
    write_text("\n*** the test was stopped (SIGTERM, usually its time limit); every thread's stack:\n");
  } else {
    void* frames[64];
    const int count = backtrace(frames, 64);
    write_text("\n*** the test died of a signal; its stack:\n");
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
    write_text("\n*** every thread's stack:\n");
  }
  print_every_thread();
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

[[gnu::constructor]] void install_crash_trace() {
  g_test_pid = getpid();
  std::snprintf(g_pid_text, sizeof g_pid_text, "%d", static_cast<int>(g_test_pid));
  // backtrace() loads libgcc on first use, which must not happen inside the handler.
  void* warm[1];
  backtrace(warm, 1);
  for (int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGTERM})
    signal(signal_number, print_stack_and_die);
}

}  // namespace
