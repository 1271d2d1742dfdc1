// Thumbnail jobs run on worker threads that can still be busy while the
// process exits: the shared tables they read must outlive the exit handlers.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <format>
#include <functional>
#include <string>

#include "tw-app/thumbnails/desktop_thumbnailers.hpp"
#include "tw-app/thumbnails/pdf_pages.hpp"

namespace tw {
namespace {

constexpr const char* kChildVariable = "TW_TEST_EXIT_TIME_READER";

struct Reader {
    const char* name;
    std::string (*read)();
};

const Reader kReaders[] = {
    {"desktop thumbnailers",
     [] {
         const std::shared_ptr<const DesktopThumbnailers> set = discover_desktop_thumbnailers();
         const std::vector<DesktopThumbnailer> entries = set->entries;
         return std::format("{} entries, sandbox {}", entries.size(), set->runner.has_value());
     }},
    {"PDF sandbox",
     [] {
         const std::optional<SandboxRunner> runner = pdf_page_runner();
         return runner ? runner->bwrap : std::string("none");
     }},
};

const Reader* g_reader = nullptr;
// Kept on the heap and never freed, so the exit handler can read it last of all.
const std::string* g_read_before = nullptr;

void read_again_at_exit() { _exit(g_reader->read() == *g_read_before ? 0 : 3); }

// In the child the handler is registered before the reader builds anything on first use, so it
// runs after every exit-time destructor of the process.
[[maybe_unused]] const bool g_child = [] {
    const char* name = std::getenv(kChildVariable);
    if (name == nullptr) return false;
    for (const Reader& reader : kReaders)
        if (std::string_view(reader.name) == name) g_reader = &reader;
    if (g_reader == nullptr) _exit(126);
    std::atexit(read_again_at_exit);
    g_read_before = new std::string(g_reader->read());
    std::exit(0);
}();

TEST(ExitTime, SharedTablesAreStillReadableAfterTheExitDestructorsRan) {
    for (const Reader& reader : kReaders) {
        SCOPED_TRACE(reader.name);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv(kChildVariable, reader.name, 1);
            execl("/proc/self/exe", "test-app-thumbnails", static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "3: read differently after exit";
    }
}

}  // namespace
}  // namespace tw
