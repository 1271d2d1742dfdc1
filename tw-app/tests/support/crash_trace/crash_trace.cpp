// Linked into every test program: a test that crashes prints its stack before it dies, so that a
// log read after the fact (CI keeps only the output) says where. The signal is raised again with
// its default action, so the exit status stays what it was.
#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <initializer_list>

namespace {

void print_stack_and_die(int signal_number) {
  void* frames[64];
  const int count = backtrace(frames, 64);
  static const char kHead[] = "\n*** the test died of a signal; its stack:\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kHead, sizeof kHead - 1);
  backtrace_symbols_fd(frames, count, STDERR_FILENO);
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

[[gnu::constructor]] void install_crash_trace() {
  // backtrace() loads libgcc on first use, which must not happen inside the handler.
  void* warm[1];
  backtrace(warm, 1);
  for (int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) signal(signal_number, print_stack_and_die);
}

}  // namespace
