/*
 * Follows the helper's output from single lines to the text a user sees. parse_helper_report turns
 * a line into a report or nothing, on_helper_line folds a series of lines into one outcome and
 * announces progress, and helper_output_text keeps the lines that are not reports.
 * UpdateError::from_helper_failure then gives a failure its kind and message. Each test but the
 * one on output text walks a table whose rows are independent of each other.
 */
#include <gtest/gtest.h>

#include "tw-core/update/helper_report.hpp"

namespace tw {
namespace {

using F = HelperFailure::Kind;

// Wraps a failure in the report variant, so that a table row only has to name the fields it sets.
HelperReport failed(HelperFailure failure) { return HelperFailed{std::move(failure)}; }

TEST(HelperReport, ReadsOnlyWellFormedReports) {
  struct Case {
    std::string_view line;
    // Empty means that the line is not a report. Ordinary tool output such as "Reading package
    // lists..." gets the same answer as malformed JSON, so the parser needs no separate error.
    std::optional<HelperReport> report;
  };
  // A report is an object with members in any order or an array with fixed places. Unknown members
  // are ignored, but a known one given twice spoils the line. An array must have exactly its
  // elements: ["installing",1] has one too many. A failure goes by exact name or by number, where
  // 13 is Cancelled, 16 is NotInstalled and 25 is out of range. An HTTP status must be a whole
  // number that fits 32 unsigned bits, so 4294967296 fails, while a tool's exit status may be
  // negative, as -9 shows.
  const Case cases[] = {
      {"{\"report\":\"installing\"}  \r", HelperInstalling{}},
      {R"({"report":"downloading","bytes":12,"report2":[]})", HelperDownloading{}},
      {R"( {"version":"2.1.4","report":"installed"} )", HelperInstalled{Version{2, 1, 4}}},
      {R"({"report":"installed","version":"latest"})", std::nullopt},
      {R"({"report":"installed","version":"2.1.4","version":"2.1.5"})", std::nullopt},
      {R"({"report":"Installed","version":"2.1.4"})", std::nullopt},
      {R"({"report":"installing","report":"installing"})", std::nullopt},
      {R"({"report":3})", std::nullopt},
      {R"({"report":"failed","failure":"no-stable-release"})", failed({F::NoStableRelease})},
      {R"({"report":"failed","failure":16})", failed({F::NotInstalled})},
      {R"({"report":"failed","failure":25})", std::nullopt},
      {R"({"report":"failed","failure":-1})", std::nullopt},
      {R"({"report":"failed","failure":"No-stable-release"})", std::nullopt},
      {R"({"report":"failed","failure":"check-refused","status":403})",
       failed({.kind = F::CheckRefused, .http_status = 403})},
      {R"({"report":"failed","failure":"check-refused","status":-1})", std::nullopt},
      {R"({"report":"failed","failure":"check-refused","status":403.5})", std::nullopt},
      {R"({"report":"failed","failure":"check-refused","status":4294967296})", std::nullopt},
      {R"({"report":"failed","failure":"check-refused"})", std::nullopt},
      {R"({"report":"failed","failure":"check-refused","status":403,"status":404})", std::nullopt},
      {R"({"report":"failed","failure":"package-tool-failed","program":"/usr/bin/apt-get","status":100})",
       failed({.kind = F::PackageToolFailed, .program = "/usr/bin/apt-get", .exit_status = 100})},
      {R"({"report":"failed","failure":"package-tool-failed","program":"/usr/bin/apt-get","status":-9})",
       failed({.kind = F::PackageToolFailed, .program = "/usr/bin/apt-get", .exit_status = -9})},
      {R"({"failure":"package-tool-failed","program":"/usr/bin/apt-get","status":100})", std::nullopt},
      {R"({"report":"failed","failure":"other","details":"disk \"full\""})",
       failed({.kind = F::Other, .details = "disk \"full\""})},
      {R"({"report":"failed","failure":"install-failed","details":null})", std::nullopt},
      {R"(["failed","package-tool-timed-out","/usr/bin/dpkg-query",30])",
       failed({.kind = F::PackageToolTimedOut, .program = "/usr/bin/dpkg-query", .seconds = 30})},
      {R"(["failed","package-tool-timed-out","/usr/bin/dpkg-query"])", std::nullopt},
      {R"(["installing"])", HelperInstalling{}},
      {R"(["installing",1])", std::nullopt},
      {R"(["installed","2.1.4"])", HelperInstalled{Version{2, 1, 4}}},
      {R"(["failed",13])", failed({F::Cancelled})},
      {R"({"report":"installing"} x)", std::nullopt},
      {R"("installing")", std::nullopt},
      {"null", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"Reading package lists...", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line));
    EXPECT_EQ(parse_helper_report(c.line), c.report);
  }
}

TEST(HelperReport, LastOutcomeWinsAndEveryInstallingIsAnnounced) {
  struct Case {
    std::vector<std::string_view> lines;
    std::optional<HelperOutcome> outcome;
    // Counts callbacks, not outcomes: two installing lines give 2, although the plain text and the
    // downloading line between them give none.
    int installing;
  };
  const std::string_view installed = R"({"report":"installed","version":"2.1.4"})";
  const std::string_view failure = R"({"report":"failed","failure":"install-failed","details":"E: held"})";
  // The later outcome replaces the earlier one in both directions, so a failure after an installed
  // line still counts as a failure. Without a final report the outcome stays empty.
  const Case cases[] = {
      {{installed, failure},
       HelperOutcome{HelperFailed{{.kind = F::InstallFailed, .details = "E: held"}}},
       0},
      {{failure, installed}, HelperOutcome{HelperInstalled{Version{2, 1, 4}}}, 0},
      {{R"({"report":"installing"})", "plain text", R"({"report":"downloading"})", R"({"report":"installing"})"},
       std::nullopt,
       2},
  };
  for (const Case& c : cases) {
    // Has to outlive the inner loop, as on_helper_line updates it from line to line. Each case
    // starts with an empty one.
    std::optional<HelperOutcome> outcome;
    int installing = 0;
    for (std::string_view line : c.lines) {
      on_helper_line(line, outcome, [&](const InstallProgress& step) {
        // Only installing lines may reach the callback. The downloading and installed lines in the
        // table would fail here if they were announced too.
        EXPECT_TRUE(std::holds_alternative<InstallInstalling>(step));
        ++installing;
      });
    }
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(installing, c.installing);
  }
}

TEST(HelperReport, OutputKeepsOnlyTheOtherLines) {
  // Of the five lines here the two reports are dropped. The rest lose their carriage returns and
  // are joined again, giving "Selecting tidewell.", an empty line and "last", which counts even
  // without a line break.
  const std::string output =
      "{\"report\":\"installing\"}\r\nSelecting tidewell.\r\n\n{\"report\":\"installed\",\"version\":\"2.1.4\"}\nlast";
  EXPECT_EQ(helper_output_text(output), "Selecting tidewell.\n\nlast");
  // The final line break is not kept.
  EXPECT_EQ(helper_output_text("one\n"), "one");
  EXPECT_EQ(helper_output_text(""), "");
}

TEST(HelperReport, FailuresBecomeUpdateErrors) {
  using K = UpdateError::Kind;
  struct Case {
    HelperFailure failure;
    K kind;
    std::string message;
  };
  // A tool is named in the message only if its path is one of the expected ones, compared exactly.
  // /usr/bin/pkexec and "/usr/bin/apt-get " with a trailing space both turn into InstallFailed,
  // with the reported path as mere details. Kinds without a counterpart are mapped as well:
  // NotInstalled becomes InstallUnavailable and Other becomes InstallFailed.
  const Case cases[] = {
      {{F::TaskRunning}, K::TaskRunning, "An update task is already running."},
      {{F::Cancelled}, K::Cancelled, "The update was cancelled. Nothing was installed."},
      {{F::NotInstalled}, K::InstallUnavailable,
       "In-app installation requires the installed Debian package and polkit. Use GitHub Releases for this build."},
      {{.kind = F::Other, .details = "no space"}, K::InstallFailed, "Installation was cancelled or failed. no space"},
      {{.kind = F::DownloadRefused, .http_status = 404}, K::DownloadRefused,
       "GitHub could not provide the installer (HTTP 404). Nothing was installed."},
      {{.kind = F::PackageToolFailed, .program = "/usr/bin/apt-get", .exit_status = -9}, K::PackageToolFailed,
       "The package tool /usr/bin/apt-get failed (exit status -9)."},
      {{.kind = F::PackageToolTimedOut, .program = "/usr/bin/dpkg-query", .seconds = 30}, K::PackageToolTimedOut,
       "The package tool /usr/bin/dpkg-query did not finish within 30 seconds."},
      {{.kind = F::PackageToolFailed, .program = "/usr/bin/pkexec", .exit_status = 1}, K::InstallFailed,
       "Installation was cancelled or failed. /usr/bin/pkexec"},
      {{.kind = F::PackageToolTimedOut, .program = "/usr/bin/apt-get ", .seconds = 5}, K::InstallFailed,
       "Installation was cancelled or failed. /usr/bin/apt-get "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(helper_failure_name(c.failure.kind));
    const UpdateError error = UpdateError::from_helper_failure(c.failure);
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_EQ(error.message(), c.message);
  }
  // The seconds are also kept as a value in limit, so callers need not read them out of the
  // message.
  EXPECT_EQ(UpdateError::from_helper_failure({.kind = F::PackageToolTimedOut, .program = "/usr/bin/dpkg-query", .seconds = 30})
                .limit.count(),
            30U);
}

}  // namespace
}  // namespace tw
