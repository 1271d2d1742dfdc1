// Office documents to cached PDFs, with a stand-in office program of ours in the real sandbox:
// refusals, the cache, remembered failures, time-outs and an interactive request overtaking a
// background one; and the installed office suite itself, where there is one.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <format>
#include <fstream>
#include <mutex>
#include <thread>

#include "tw-core/preview/document_converter.hpp"
#include "tw-core/tests/preview/scratch.hpp"
#include "tw-core/tests/sandbox/without_task_cap.hpp"
#include "tw-core/tests/support/build_root.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Writes a PDF named after the document's first line; flag files beside it make it slow, fail,
// write nothing, leave a link to another PDF in its place, or wait for the user's other
// programs to crowd in before its next process start; it refuses to run without its profile
// or with a writable document.
constexpr const char* kStandIn = R"SH(#!/bin/sh
here=$(dirname "$0")
outdir=
last=
while [ $# -gt 0 ]; do
  case "$1" in --outdir) outdir=$2; shift ;; esac
  last=$1
  shift
done
[ "$MAX_CONCURRENCY" = 4 ] || exit 3
grep -q DisableMacrosExecution /tmp/profile/user/registrymodifications.xcu || exit 5
if (: >> "$last") 2>/dev/null; then exit 4; fi
[ -f "$here/sleep" ] && sleep 30
if [ -f "$here/crowded" ]; then while [ ! -f "$here/crowd" ]; do sleep 0.05; done; fi
grep -q slow "$last" && sleep 2
[ -f "$here/fail" ] && exit 1
[ -f "$here/empty" ] && exit 0
if [ -f "$here/link" ]; then ln -s "$here/statement.pdf" "$outdir/tidewell-item.pdf"; exit 0; fi
printf '%%PDF-1.4\n%% %s\n%%%%EOF\n' "$(head -c 40 "$last" | tr -dc 'a-z')" > "$outdir/tidewell-item.pdf"
)SH";

class DocumentConversion : public ::testing::Test {
 protected:
  void SetUp() override {
    runner_ = detect_thumbnailer_sandbox();
    if (!runner_) TW_SKIP_UNLESS_IN_ROOT("no sandbox here");
    runner_ = without_task_cap(*runner_);
    // Outside the temporary folder, which the sandbox replaces with its own.
    char folder[] = "/var/tmp/tw-office-XXXXXX";
    ASSERT_NE(g_mkdtemp(folder), nullptr);
    bin_ = folder;
    std::ofstream(office()) << kStandIn;
    fs::permissions(office(), fs::perms::owner_all);
  }
  void TearDown() override {
    fs::remove_all(scratch_.dir + "/cache");
    if (!bin_.empty()) fs::remove_all(bin_);
  }
  std::string bin() const { return bin_; }
  std::string office() const { return bin() + "/soffice"; }
  std::string cache() const { return scratch_.dir + "/cache"; }
  void flag(const char* name, bool on) const {
    if (on) std::ofstream(bin() + "/" + name) << "";
    else fs::remove(bin() + "/" + name);
  }
  DocumentConverter make(std::uint64_t limit = 15) const {
    return DocumentConverter(ConverterSetup{office(), *runner_, cache(), limit});
  }
  // Whether our stand-in is running inside the sandbox now (not just its bwrap starting it).
  // A process that exits while its file is read makes the read fail with ESRCH, which a filebuf
  // turns into an exception: read with plain calls and keep what came.
  static std::string read_proc_file(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
    close(fd);
    return text;
  }
  bool stand_in_running() const {
    // Processes come and go while /proc is read: nothing here may throw.
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return false;
    bool found = false;
    while (!found) {
      const dirent* entry = readdir(proc);
      if (entry == nullptr) break;
      const std::string line = read_proc_file(std::string("/proc/") + entry->d_name + "/cmdline");
      const std::size_t first = line.find('\0');
      found = first != std::string::npos && line.substr(0, first).ends_with("sh") &&
              line.compare(first + 1, office().size(), office()) == 0;
    }
    closedir(proc);
    return found;
  }
  // Waits for the stand-in to start: a loaded machine can take seconds to set up the sandbox.
  bool wait_for_stand_in() const {
    for (int i = 0; i < 6000; ++i) {
      if (stand_in_running()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  Scratch scratch_;
  std::string bin_;
  std::optional<SandboxRunner> runner_;
};

TEST_F(DocumentConversion, ADocumentBecomesACachedPdfThatIsNotMadeAgain) {
  DocumentConverter converter = make();
  const std::string doc = scratch_.write("report.docx", std::string("PK\x03\x04", 4) + "report");
  const auto pdf = converter.convert(doc, false, nullptr);
  ASSERT_TRUE(pdf) << int(pdf.error());
  EXPECT_EQ(fs::path(*pdf).parent_path(), fs::path(cache()));
  EXPECT_TRUE(read(*pdf).starts_with("%PDF-1.4\n% report")) << read(*pdf);
  EXPECT_EQ(fs::status(cache()).permissions() & fs::perms::all, fs::perms::owner_all);
  struct stat first {};
  ASSERT_EQ(stat(pdf->c_str(), &first), 0);
  // The office program would now fail: the answer comes from the cache.
  flag("fail", true);
  const auto again = converter.convert(doc, true, nullptr);
  ASSERT_TRUE(again);
  struct stat second {};
  ASSERT_EQ(stat(again->c_str(), &second), 0);
  EXPECT_EQ(second.st_ino, first.st_ino) << "the same file, not a new one";
  // A changed document gets a new name and a new run.
  std::ofstream(doc, std::ios::app) << "more";
  EXPECT_FALSE(converter.convert(doc, false, nullptr)) << "the program fails now";
}

TEST_F(DocumentConversion, RefusalsAndWhichOfThemAreRemembered) {
  DocumentConverter converter = make();
  const std::string text = scratch_.write("notes.docx", "just some text");
  const std::string big = scratch_.dir + "/big.docx";
  { std::ofstream(big) << "PK"; }
  fs::resize_file(big, kLargestConvertedSource + 1);
  const std::string fifo = scratch_.dir + "/pipe.docx";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(scratch_.dir + "/folder.docx");
  const std::string empty = scratch_.write("empty.odt", "<?xml version='1.0'?><office/>");
  const std::string failing = scratch_.write("failing.xlsx", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 sheet", 14));
  struct Case {
    std::string path;
    const char* flag;
    ConversionFailure first;
    bool converts_after;  // once the flag is gone
  } cases[] = {
      {text, nullptr, ConversionFailure::NotConvertible, false},
      {big, nullptr, ConversionFailure::NotAttempted, false},
      {fifo, nullptr, ConversionFailure::NotAttempted, false},
      {scratch_.dir + "/folder.docx", nullptr, ConversionFailure::NotAttempted, false},
      {scratch_.dir + "/missing.docx", nullptr, ConversionFailure::NotAttempted, false},
      {empty, "empty", ConversionFailure::NotConvertible, false},   // remembered
      {failing, "fail", ConversionFailure::Interrupted, true},      // a passing failure
  };
  for (const Case& c : cases) {
    if (c.flag != nullptr) flag(c.flag, true);
    const auto first = converter.convert(c.path, false, nullptr);
    ASSERT_FALSE(first) << c.path;
    EXPECT_EQ(first.error(), c.first) << c.path;
    if (c.flag != nullptr) flag(c.flag, false);
    EXPECT_EQ(bool(converter.convert(c.path, false, nullptr)), c.converts_after) << c.path;
  }
  EXPECT_FALSE(fs::exists(big + ".pdf"));
}

// A converter that leaves a link to the user's own PDF in place of its output gets no preview,
// and the linked file is neither cached nor shown.
TEST_F(DocumentConversion, AnOutputThatIsALinkIsRefused) {
  DocumentConverter converter = make();
  const std::string statement = "%PDF-1.4\n% private statement\n%%EOF\n";
  std::ofstream(bin() + "/statement.pdf") << statement;
  flag("link", true);
  const std::string doc = scratch_.write("hostile.docx", std::string("PK\x03\x04", 4) + "hostile");
  const auto pdf = converter.convert(doc, false, nullptr);
  ASSERT_FALSE(pdf) << read(*pdf);
  EXPECT_EQ(pdf.error(), ConversionFailure::NotConvertible);
  if (fs::exists(cache())) {
    for (const auto& entry : fs::directory_iterator(cache())) EXPECT_NE(read(entry.path()), statement) << entry.path();
  }
}

TEST_F(DocumentConversion, ATimeOutIsTriedOnceMore) {
  DocumentConverter converter = make(1);
  const std::string doc = scratch_.write("slow.rtf", "{\\rtf1 hello}");
  flag("sleep", true);
  EXPECT_EQ(converter.convert(doc, false, nullptr).error(), ConversionFailure::TimedOut);
  EXPECT_EQ(converter.convert(doc, false, nullptr).error(), ConversionFailure::TimedOut);
  // Now the program would succeed, but two time-outs are remembered.
  flag("sleep", false);
  EXPECT_EQ(converter.convert(doc, false, nullptr).error(), ConversionFailure::TimedOut);
}

TEST_F(DocumentConversion, AnInteractiveRequestOvertakesARunningBackgroundOne) {
  DocumentConverter converter = make();
  const std::string slow = scratch_.write("a.docx", std::string("PK\x03\x04", 4) + "slowa");
  const std::string quick = scratch_.write("b.docx", std::string("PK\x03\x04", 4) + "quickb");
  std::atomic<int> finished{0};
  int background_place = 0, interactive_place = 0;
  std::expected<std::string, ConversionFailure> background = std::unexpected(ConversionFailure::Unavailable);
  std::thread worker([&] {
    background = converter.convert(slow, true, nullptr);
    background_place = ++finished;
  });
  // The interactive request comes while the background run is under way.
  EXPECT_TRUE(wait_for_stand_in());
  const auto interactive = converter.convert(quick, false, nullptr);
  interactive_place = ++finished;
  worker.join();
  ASSERT_TRUE(interactive);
  ASSERT_TRUE(background) << "the background request starts again and finishes; it ended with "
                          << static_cast<int>(background.error());
  EXPECT_EQ(interactive_place, 1);
  EXPECT_EQ(background_place, 2);
  EXPECT_TRUE(read(*background).starts_with("%PDF-1.4\n% slowa"));

  // A caller's cancel reaches the run.
  const std::string other = scratch_.write("c.docx", std::string("PK\x03\x04", 4) + "slowc");
  GCancellable* cancel = g_cancellable_new();
  std::thread canceller([&] {
    if (!wait_for_stand_in()) ADD_FAILURE() << "the run never started";
    g_cancellable_cancel(cancel);
  });
  const auto cancelled = converter.convert(other, false, cancel);
  canceller.join();
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), ConversionFailure::Interrupted);
  g_object_unref(cancel);
}

TEST_F(DocumentConversion, TheUsersOtherProgramsStartingTasksDoNotFailARun) {
  // The runner as detected, with its per-user process bound: the suite starts threads and
  // processes all through a run while the user's other programs start theirs.
  std::optional<SandboxRunner> bounded = detect_thumbnailer_sandbox();
  ASSERT_TRUE(bounded);
  const auto* each = std::get_if<PerProcess>(&bounded->limits);
  const auto* scope = std::get_if<SystemdScope>(&bounded->limits);
  if (!(each != nullptr && each->prlimit) && !(scope != nullptr && scope->prlimit))
    GTEST_SKIP() << "no per-user process bound here";
  DocumentConverter converter(ConverterSetup{office(), *bounded, cache()});
  const std::string doc = scratch_.write("crowd.docx", std::string("PK\x03\x04", 4) + "crowd");
  flag("crowded", true);
  std::mutex mutex;
  std::condition_variable done_changed;
  bool done = false;
  std::thread crowd([&] {
    if (!wait_for_stand_in()) ADD_FAILURE() << "the run never started";
    // Far more than the bound's margin, all started after the command was built.
    std::vector<std::thread> others;
    for (int i = 0; i < 300; ++i)
      others.emplace_back([&] {
        std::unique_lock lock(mutex);
        done_changed.wait(lock, [&] { return done; });
      });
    flag("crowd", true);
    for (std::thread& t : others) t.join();
  });
  const auto pdf = converter.convert(doc, false, nullptr);
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  done_changed.notify_all();
  crowd.join();
  ASSERT_TRUE(pdf) << "failure " << int(pdf.error());
  EXPECT_TRUE(read(*pdf).starts_with("%PDF-1.4\n% crowd"));
}

// The installed office suite itself (the build root holds the headless one): a flat
// word-processor document of a few pages through the sandbox, twice over so that nothing of the
// first run's profile or lock files stands in the second's way.
// Distributions that install LibreOffice under a versioned name (libreoffice24.8) have no plain
// soffice on the search path: the versioned launcher is found there and leads to the suite's
// own program/soffice, which is what runs.
TEST(OfficeSuite, VersionedLaunchersOnTheSearchPathLeadToTheSuitesProgram) {
  const fs::path folder = fs::path(g_get_tmp_dir()) / "office-launchers";
  fs::remove_all(folder);
  fs::create_directories(folder / "bin");
  fs::create_directories(folder / "suite" / "program");
  std::ofstream(folder / "suite" / "program" / "soffice") << "#!/bin/sh\n";
  fs::permissions(folder / "suite" / "program" / "soffice", fs::perms::owner_all);
  for (const char* name : {"libreoffice", "LibreOffice7", "libre", "soffice.txt"}) {
    std::ofstream(folder / "bin" / name) << "#!/bin/sh\n";
    fs::permissions(folder / "bin" / name, fs::perms::owner_all);
  }
  fs::create_symlink(folder / "suite" / "program" / "soffice", folder / "bin" / "libreoffice24.8");
  std::vector<std::string> found = office_launchers_in((folder / "bin").string());
  std::ranges::sort(found);
  EXPECT_EQ(found, (std::vector<std::string>{(folder / "bin" / "libreoffice").string(),
                                             (folder / "bin" / "libreoffice24.8").string()}));
  EXPECT_TRUE(office_launchers_in((folder / "absent").string()).empty());

  fs::remove(folder / "bin" / "libreoffice");
  const std::string path = g_getenv("PATH") != nullptr ? g_getenv("PATH") : "";
  g_setenv("PATH", (folder / "bin").c_str(), TRUE);
  EXPECT_EQ(find_office_program(), (folder / "suite" / "program" / "soffice").string());
  // A launcher that is only a wrapper leads to the suite in its usual folder, when there is one.
  fs::remove(folder / "bin" / "libreoffice24.8");
  std::ofstream(folder / "bin" / "libreoffice") << "#!/bin/sh\n";
  fs::permissions(folder / "bin" / "libreoffice", fs::perms::owner_all);
  const bool usual = fs::is_regular_file("/usr/lib/libreoffice/program/soffice") ||
                     fs::is_regular_file("/usr/lib64/libreoffice/program/soffice");
  EXPECT_EQ(find_office_program().empty(), !usual);
  g_unsetenv("PATH");
  EXPECT_EQ(find_office_program(), "");
  // Launchers in two folders: the folder that comes first on the search path wins, even when
  // the other folder's path sorts before it.
  for (const char* suite : {"suite-a", "suite-b"}) {
    fs::create_directories(folder / suite / "program");
    std::ofstream(folder / suite / "program" / "soffice") << "#!/bin/sh\n";
    fs::permissions(folder / suite / "program" / "soffice", fs::perms::owner_all);
  }
  fs::create_directories(folder / "zz-first");
  fs::create_directories(folder / "aa-second");
  fs::create_symlink(folder / "suite-a" / "program" / "soffice", folder / "zz-first" / "libreoffice7.6");
  fs::create_symlink(folder / "suite-b" / "program" / "soffice", folder / "aa-second" / "libreoffice24.8");
  g_setenv("PATH", ((folder / "zz-first").string() + ":" + (folder / "aa-second").string()).c_str(), TRUE);
  EXPECT_EQ(find_office_program(), (folder / "suite-a" / "program" / "soffice").string());
  g_setenv("PATH", path.c_str(), TRUE);
  fs::remove_all(folder);
}

// The build root holds the headless suite: there, a missing suite or sandbox is a failure.
bool in_build_root() { return g_strcmp0(g_getenv("TW_IN_ROOT"), "1") == 0; }

// Sets the search path for one test and puts it back.
class SearchPath {
 public:
  explicit SearchPath(const std::string& path) : old_(g_getenv("PATH") != nullptr ? g_getenv("PATH") : "") {
    g_setenv("PATH", path.c_str(), TRUE);
  }
  ~SearchPath() { g_setenv("PATH", old_.c_str(), TRUE); }

 private:
  std::string old_;
};

// A suite installed outside /usr, as under /opt: the stand-in reads a file beside its program
// folder and one in a configuration folder that a link in the suite leads to, so it converts
// only when the whole install root and the link's target are bound into the sandbox.
TEST(OfficeSuite, ASuiteOutsideTheSystemFoldersRunsWithItsRootAndLinkedFoldersBound) {
  char made[] = "/var/tmp/tw-opt-XXXXXX";
  ASSERT_NE(g_mkdtemp(made), nullptr);
  const fs::path top = made;
  const fs::path root = top / "libreoffice7.6";
  fs::create_directories(root / "program");
  fs::create_directories(root / "share" / "registry" / "res");
  fs::create_directories(top / "config");
  fs::create_directories(top / "bin");
  std::ofstream(root / "share" / "registry" / "main.xcd") << "suite\n";
  std::ofstream(top / "config" / "sofficerc") << "settings\n";
  fs::create_directory_symlink(top / "config", root / "share" / "registry" / "res" / "etc");
  // Links to files, to folders under /usr or inside the suite, and dangling ones add nothing.
  fs::create_symlink(top / "config" / "sofficerc", root / "program" / "sofficerc");
  fs::create_directory_symlink("/usr/share", root / "share" / "system");
  fs::create_directory_symlink(root / "share", root / "program" / "share");
  fs::create_symlink(top / "absent", root / "program" / "gone");
  const fs::path soffice = root / "program" / "soffice";
  // The converter's output folder inside the sandbox is /tmp/out.
  std::ofstream(soffice) << R"SH(#!/bin/sh
here=$(dirname "$0")
grep -q suite "$here/../share/registry/main.xcd" || exit 6
grep -q settings "$here/../share/registry/res/etc/sofficerc" || exit 7
printf '%%PDF-1.4\n%% opt\n%%%%EOF\n' > /tmp/out/tidewell-item.pdf
)SH";
  fs::permissions(soffice, fs::perms::owner_all);
  fs::create_symlink(soffice, top / "bin" / "soffice");

  std::optional<ConverterSetup> setup;
  {
    const SearchPath path((top / "bin").string() + ":/usr/bin:/bin");
    setup = detect_office_setup();
  }
  if (!setup && !in_build_root()) GTEST_SKIP() << "no sandbox or pdftoppm here";
  ASSERT_TRUE(setup);
  EXPECT_EQ(setup->office, soffice.string());
  EXPECT_EQ(setup->binds, (std::vector<std::string>{root.string(), (top / "config").string()}));
  setup->runner = without_task_cap(setup->runner);
  Scratch scratch;
  setup->cache_folder = scratch.dir + "/cache";
  DocumentConverter converter(*setup);
  const auto pdf = converter.convert(scratch.write("notes.docx", std::string("PK\x03\x04", 4) + "notes"), false,
                                     nullptr);
  ASSERT_TRUE(pdf) << "failure " << int(pdf.error());
  std::ifstream in(*pdf, std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}).starts_with("%PDF-1.4\n% opt"));
  fs::remove_all(scratch.dir + "/cache");

  // Once 64 folders are bound (the root among them), no further link target is.
  for (int i = 0; i < 70; ++i) {
    fs::create_directories(top / "more" / std::to_string(i));
    fs::create_directory_symlink(top / "more" / std::to_string(i), root / "share" / ("more" + std::to_string(i)));
  }
  const std::vector<std::string> binds = office_binds(root.string());
  EXPECT_EQ(binds.size(), 64u);
  EXPECT_EQ(binds.front(), root.string());
  fs::remove_all(top);
}

// With no suite on the search path (the usual folders are not looked at on their own), there
// are no document previews, said only at debug level.
TEST(OfficeSuite, NoSuiteOnTheSearchPathIsLoggedAtDebugLevel) {
  Scratch empty;
  std::vector<std::pair<GLogLevelFlags, std::string>> logged;
  const guint handler = g_log_set_handler(
      "tidewell", GLogLevelFlags(G_LOG_LEVEL_MASK),
      +[](const gchar*, GLogLevelFlags level, const gchar* message, gpointer data) {
        static_cast<decltype(logged)*>(data)->emplace_back(GLogLevelFlags(level & G_LOG_LEVEL_MASK), message);
      },
      &logged);
  {
    const SearchPath path(empty.dir);
    EXPECT_FALSE(detect_office_setup());
  }
  g_log_remove_handler("tidewell", handler);
  EXPECT_EQ(logged, (std::vector<std::pair<GLogLevelFlags, std::string>>{
                        {G_LOG_LEVEL_DEBUG, "LibreOffice is not installed: documents get no previews"}}));
}

TEST(OfficeSuite, TheInstalledSuiteIsFound) {
  const std::string office = find_office_program();
  if (office.empty() && !in_build_root()) GTEST_SKIP() << "no office suite is installed on this host";
  ASSERT_FALSE(office.empty()) << "the build root's office suite was not found";
  gchar* on_path = g_find_program_in_path("soffice");
  ASSERT_NE(on_path, nullptr);
  char* resolved = realpath(on_path, nullptr);
  ASSERT_NE(resolved, nullptr);
  EXPECT_EQ(office, resolved);
  EXPECT_TRUE(office.ends_with("/program/soffice")) << office;
  std::free(resolved);
  g_free(on_path);
  EXPECT_TRUE(g_file_test(office.c_str(), G_FILE_TEST_IS_EXECUTABLE));
}

TEST(OfficeSuite, AWordProcessorDocumentBecomesAPdfOfItsPages) {
  std::optional<ConverterSetup> setup = detect_office_setup();
  if (!setup && !in_build_root()) GTEST_SKIP() << "no office suite, pdftoppm or sandbox here";
  ASSERT_TRUE(setup) << "the build root's office suite, pdftoppm or sandbox was not found";
  Scratch scratch;
  std::string body;
  for (int i = 0; i < 150; ++i)
    body += std::format(
        "<text:p>Paragraph {}: a line of ordinary running text, long enough to wrap once on "
        "the page and fill a few of them.</text:p>\n",
        i);
  const std::string flat =
      std::string(
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.3\" "
          "office:mimetype=\"application/"
          "vnd.oasis.opendocument.text\"><office:body><office:text>\n") +
      body + "</office:text></office:body></office:document>\n";
  const std::string first = scratch.write("report.fodt", flat);
  const std::string second = scratch.write("letter.fodt", flat + "<!-- another -->\n");
  setup->cache_folder = scratch.dir + "/cache";
  setup->time_limit_seconds = 60;
  DocumentConverter converter(*setup);
  for (const std::string& doc : {first, second}) {
    const auto pdf = converter.convert(doc, false, nullptr);
    ASSERT_TRUE(pdf) << doc << ": failure " << int(pdf.error());
    std::ifstream in(*pdf, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    EXPECT_TRUE(bytes.starts_with("%PDF-")) << doc;
    std::size_t pages = 0;
    for (std::size_t at = 0; (at = bytes.find("/Type/Page", at)) != std::string::npos; at += 10)
      if (bytes.compare(at, 11, "/Type/Pages") != 0) ++pages;
    EXPECT_GE(pages, 3u) << doc << ": " << bytes.size() << " bytes";
  }
  // The suite's profile goes with its work folder, soon after the answer.
  auto work_folders = [] {
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator(g_get_tmp_dir()))
      n += entry.path().filename().string().starts_with("tidewell-thumbnailer-");
    return n;
  };
  for (int i = 0; i < 1000 && work_folders() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(work_folders(), 0u);
  fs::remove_all(scratch.dir + "/cache");
}

TEST(DocumentCache, CachedPdfsAreCheckedRefreshedAndPruned) {
  Scratch scratch;
  const std::string folder = scratch.dir + "/cache";
  const std::string pdf = "%PDF-1.7\nbody\n%%EOF\n";
  ASSERT_TRUE(store_cached_pdf(folder, "a.pdf", std::span(reinterpret_cast<const std::uint8_t*>(pdf.data()), pdf.size())));
  EXPECT_EQ(fs::status(folder + "/a.pdf").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // A hit moves the modification time and keeps the bytes.
  const std::string path = folder + "/a.pdf";
  const timespec old[2] = {{1000, 0}, {2000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
  ASSERT_EQ(cached_pdf(folder, "a.pdf"), path);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_GT(st.st_mtim.tv_sec, 2000);
  EXPECT_EQ(st.st_size, std::ptrdiff_t(pdf.size())) << "the file keeps its bytes";

  struct Case {
    const char* name;
    std::string bytes;
    bool valid;
  } cases[] = {
      {"ok.pdf", pdf, true},
      {"late-eof.pdf", "%PDF-1.4\n%%EOF\n" + std::string(1025, 'x'), false},
      {"eof-at-edge.pdf", "%PDF-1.4\n%%EOF" + std::string(1019, 'x'), true},
      {"no-start.pdf", "PDF-1.4\n%%EOF\n", false},
      {"short.pdf", "%PDF", false},
  };
  for (const Case& c : cases) {
    scratch.write(c.name, c.bytes);
    EXPECT_EQ(cached_pdf(scratch.dir, c.name).has_value(), c.valid) << c.name;
    EXPECT_EQ(read_converted_pdf(scratch.dir, c.name).has_value(), c.valid) << c.name;
  }
  ASSERT_EQ(symlink((scratch.dir + "/ok.pdf").c_str(), (scratch.dir + "/link.pdf").c_str()), 0);
  EXPECT_TRUE(cached_pdf(scratch.dir, "link.pdf")) << "a cached name may be a link to a valid file";
  // What a converter left is never followed: a link to another PDF, or an output folder that
  // is a link, is no output of its own.
  EXPECT_FALSE(read_converted_pdf(scratch.dir, "link.pdf"));
  ASSERT_EQ(symlink(scratch.dir.c_str(), (scratch.dir + "/out").c_str()), 0);
  EXPECT_FALSE(read_converted_pdf(scratch.dir + "/out", "ok.pdf"));
  ASSERT_EQ(mkfifo((scratch.dir + "/pipe.pdf").c_str(), 0600), 0);
  EXPECT_FALSE(read_converted_pdf(scratch.dir, "pipe.pdf"));

  // The 257th PDF pushes out the oldest, never the new one; stale temporary files go too.
  for (int i = 0; i < 256; ++i) {
    const std::string name = std::format("{:03}.pdf", i);
    ASSERT_TRUE(store_cached_pdf(folder, name, std::span(reinterpret_cast<const std::uint8_t*>(pdf.data()), pdf.size())));
    const timespec when[2] = {{5000 + i, 0}, {5000 + i, 0}};
    utimensat(AT_FDCWD, (folder + "/" + name).c_str(), when, 0);
  }
  const timespec ancient[2] = {{10, 0}, {10, 0}};
  std::ofstream(folder + "/.0badf00d.tidewell.tmp") << "x";
  utimensat(AT_FDCWD, (folder + "/.0badf00d.tidewell.tmp").c_str(), ancient, 0);
  std::ofstream(folder + "/.fresh.tidewell.tmp") << "x";
  utimensat(AT_FDCWD, path.c_str(), ancient, 0);  // the oldest of all, and not the new one
  ASSERT_TRUE(store_cached_pdf(folder, "new.pdf", std::span(reinterpret_cast<const std::uint8_t*>(pdf.data()), pdf.size())));
  EXPECT_FALSE(fs::exists(path)) << "the oldest";
  EXPECT_FALSE(fs::exists(folder + "/000.pdf")) << "the next oldest: 258 before pruning";
  EXPECT_TRUE(fs::exists(folder + "/001.pdf"));
  EXPECT_TRUE(fs::exists(folder + "/new.pdf"));
  EXPECT_FALSE(fs::exists(folder + "/.0badf00d.tidewell.tmp"));
  EXPECT_TRUE(fs::exists(folder + "/.fresh.tidewell.tmp"));
  fs::remove_all(folder);
}

TEST(DocumentCache, KeysNamesAndDocumentSignatures) {
  const std::string key = document_cache_key("/home/a/b.docx", 12, 1700000000, 5, 2049, 77);
  EXPECT_EQ(key, std::string("1\0/home/a/b.docx\0" "12:1700000000.5:2049:77", 40));
  const std::string name = document_cache_name(key);
  EXPECT_EQ(name.size(), 64u + 4u);
  EXPECT_TRUE(name.ends_with(".pdf"));
  EXPECT_NE(name, document_cache_name(document_cache_key("/home/a/b.docx", 12, 1700000000, 6, 2049, 77)));
  struct Case {
    std::string head;
    bool document;
  } cases[] = {
      {"<?xml", true},
      {"\xEF\xBB\xBF \t\r\n\f<office", true},
      {std::string("PK\x03\x04rest", 8), true},
      {std::string("PK\x05\x06", 4), false},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", true},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A", false},
      {"{\\rtf1", true},
      {"{\\rt", false},
      {"plain words", false},
      {"", false},
      {"\xEF\xBB\xBF", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(looks_like_document(std::span(reinterpret_cast<const std::uint8_t*>(c.head.data()), c.head.size())),
              c.document)
        << c.head;
  const std::string xml = office_registry_modifications();
  for (const char* part : {"DisableMacrosExecution", "MacroSecurityLevel\" oor:op=\"fuse\"><value>3",
                           "Office.Writer/Content/Update\"><prop oor:name=\"Link\" oor:op=\"fuse\"><value>0",
                           "Office.Calc/Content/Update\"><prop oor:name=\"Link\" oor:op=\"fuse\"><value>1",
                           "UseOpenCL\" oor:op=\"fuse\"><value>false", "FirstRun\" oor:op=\"fuse\"><value>false"})
    EXPECT_NE(xml.find(part), std::string::npos) << part;
}

}  // namespace
}  // namespace tw
