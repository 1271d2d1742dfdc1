/*
 * Translates between the update helper's report lines, the typed HelperReport and the program's
 * UpdateError. On the writing side helper_failure_of turns an error into a wire failure and
 * helper_report_line prints it as JSON; on the reading side parse_helper_report accepts a line,
 * on_helper_line folds it into the run's outcome, and UpdateError::from_helper_failure leads back
 * to an error. The parser accepts an object or a positional array, so the order in which it takes
 * members is part of the format. Lines it rejects count as ordinary output.
 */
#include "tw-core/update/helper_report.hpp"

#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <utility>

namespace tw {

namespace {

using json = nlohmann::json;
using Failure = HelperFailure::Kind;

// Indexed by HelperFailure::Kind, so both lists must keep the same order and length. A new name in
// the middle would shift the positions after it and change the meaning of failures sent as
// numbers.
constexpr std::array<std::string_view, 25> kFailureNames{
    "no-stable-release", "invalid-tag",       "unsupported-version", "invalid-asset-list",
    "missing-installer", "missing-digest",    "invalid-installer-size", "untrusted-location",
    "response-too-large", "invalid-response", "check-refused",       "download-refused",
    "unreachable",       "cancelled",         "task-running",        "not-checked",
    "not-installed",     "installer-too-large", "checksum-mismatch", "metadata-mismatch",
    "install-failed",    "install-not-confirmed", "package-tool-failed", "package-tool-timed-out",
    "other",
};

// The members of one report: by name in the object form (each exactly once), by position in
// the array form (every element used).
class Members {
 public:
  // Keeps a reference to the JSON value, which must therefore outlive this object;
  // parse_helper_report holds both as locals, with the value declared first.
  Members(const json& value, std::map<std::string, int> counts) : value_(value), counts_(std::move(counts)) {}

  // In the array form the name is ignored and the next element is handed out, so callers must take
  // members in wire order and take each one once. In the object form a key that is absent or was
  // written twice gives null. The count test also protects the lookup below it, since operator[]
  // on a const object requires the key to exist.
  [[nodiscard]] const json* take(const std::string& name) {
    if (value_.is_array()) return next_ < value_.size() ? &value_[next_++] : nullptr;
    auto count = counts_.find(name);
    if (count == counts_.end() || count->second != 1) return nullptr;
    return &value_[name];
  }
  // Surplus array elements make a report malformed, whereas unknown keys of an object are
  // tolerated.
  [[nodiscard]] bool all_used() const { return !value_.is_array() || next_ == value_.size(); }

 private:
  const json& value_;
  std::map<std::string, int> counts_;
  std::size_t next_ = 0;
};

// Accepts null so that the result of take() can be passed straight in; an absent member and one of
// the wrong type look the same to the caller. The pointer refers into the parsed JSON.
const std::string* string_of(const json* value) {
  return value != nullptr && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

// The JSON library stores integers without a minus sign as unsigned, so -1 is refused here, and so
// is 404.0, which is a floating-point number.
std::optional<std::uint64_t> unsigned_of(const json* value, std::uint64_t max) {
  if (value == nullptr || !value->is_number_unsigned()) return std::nullopt;
  const auto number = value->get<std::uint64_t>();
  if (number > max) return std::nullopt;
  return number;
}

std::optional<std::int32_t> int32_of(const json* value) {
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  // Unsigned values are compared before any signed conversion. Read as a signed 64-bit number,
  // 18446744073709551615 would turn into -1 and pass the range test below.
  if (value->is_number_unsigned()) {
    const auto number = value->get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(INT32_MAX)) return std::nullopt;
    return static_cast<std::int32_t>(number);
  }
  const auto number = value->get<std::int64_t>();
  if (number < INT32_MIN || number > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(number);
}

std::optional<Failure> failure_kind(const json* value) {
  if (const std::string* name = string_of(value)) {
    for (std::size_t i = 0; i < kFailureNames.size(); ++i) {
      if (kFailureNames[i] == *name) return static_cast<Failure>(i);
    }
    return std::nullopt;
  }
  // A number is taken as the position in kFailureNames: 11 means download-refused, and 24 is the
  // highest accepted.
  if (auto index = unsigned_of(value, kFailureNames.size() - 1)) return static_cast<Failure>(*index);
  return std::nullopt;
}

// Reads the kind first, because it decides which members follow. A required member that is absent
// or of the wrong type rejects the whole report instead of leaving a default in place.
std::optional<HelperFailure> read_failure(Members& members) {
  auto kind = failure_kind(members.take("failure"));
  if (!kind) return std::nullopt;
  HelperFailure failure;
  failure.kind = *kind;
  switch (*kind) {
    case Failure::CheckRefused:
    case Failure::DownloadRefused: {
      auto status = unsigned_of(members.take("status"), UINT32_MAX);
      if (!status) return std::nullopt;
      failure.http_status = static_cast<std::uint32_t>(*status);
      break;
    }
    case Failure::InstallFailed:
    case Failure::Other: {
      const std::string* details = string_of(members.take("details"));
      if (details == nullptr) return std::nullopt;
      failure.details = *details;
      break;
    }
    case Failure::PackageToolFailed: {
      // The program comes before the status, so the array form reads ["failed",
      // "package-tool-failed", "/usr/bin/dpkg-deb", 2].
      const std::string* program = string_of(members.take("program"));
      auto status = int32_of(members.take("status"));
      if (program == nullptr || !status) return std::nullopt;
      failure.program = *program;
      failure.exit_status = *status;
      break;
    }
    case Failure::PackageToolTimedOut: {
      const std::string* program = string_of(members.take("program"));
      auto seconds = unsigned_of(members.take("seconds"), UINT64_MAX);
      if (program == nullptr || !seconds) return std::nullopt;
      failure.program = *program;
      failure.seconds = *seconds;
      break;
    }
    default:
      break;
  }
  return failure;
}

// A line is a report when it ends as one; the first line of the split keeps its LF-less tail.
std::vector<std::string_view> output_lines(std::string_view output) {
  // The views point into the caller's text and are valid only as long as it is. "a\r\nb\r" gives
  // "a" and "b\r", because a carriage return is dropped only in front of a line feed; a final line
  // feed adds no empty line.
  std::vector<std::string_view> lines;
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

// The kind is used as an index without a range test, so it must be one of the enumerators.
std::string_view helper_failure_name(HelperFailure::Kind kind) { return kFailureNames[static_cast<std::size_t>(kind)]; }

std::optional<HelperReport> parse_helper_report(std::string_view line) {
  std::map<std::string, int> counts;
  auto count_keys = [&counts](int depth, json::parse_event_t event, json& parsed) {
    // Counts the keys of the outermost object only. The parsed object keeps a single value for a
    // repeated key, so the repetition has to be noticed while parsing.
    if (event == json::parse_event_t::key && depth == 1) ++counts[parsed.get<std::string>()];
    return true;
  };
  // With exceptions turned off, text that is not JSON comes back as a discarded value, which is
  // the normal case for plain tool output.
  json value = json::parse(line, count_keys, false);
  if (value.is_discarded() || !(value.is_object() || value.is_array())) return std::nullopt;
  Members members(value, std::move(counts));
  const std::string* report = string_of(members.take("report"));
  if (report == nullptr) return std::nullopt;
  std::optional<HelperReport> result;
  if (*report == "downloading") {
    result = HelperDownloading{};
  } else if (*report == "installing") {
    result = HelperInstalling{};
  } else if (*report == "installed") {
    const std::string* text = string_of(members.take("version"));
    if (text == nullptr) return std::nullopt;
    auto version = parse_version(*text);
    if (!version) return std::nullopt;
    result = HelperInstalled{*version};
  } else if (*report == "failed") {
    auto failure = read_failure(members);
    if (!failure) return std::nullopt;
    result = HelperFailed{std::move(*failure)};
  } else {
    return std::nullopt;
  }
  // Tested last, when every member the report needs has been taken: ["installing"] is a report,
  // ["installing", 1] is not.
  if (!members.all_used()) return std::nullopt;
  return result;
}

// Call it once for each line, in order, with the same outcome object. Installed and failed reports
// overwrite what an earlier line stored; a downloading report or a line that is no report changes
// nothing, and an empty progress function is allowed.
void on_helper_line(std::string_view line, std::optional<HelperOutcome>& outcome,
                    const std::function<void(const InstallProgress&)>& progress) {
  auto report = parse_helper_report(line);
  if (!report) return;
  if (std::holds_alternative<HelperInstalling>(*report)) {
    if (progress) progress(InstallInstalling{});
  } else if (auto* installed = std::get_if<HelperInstalled>(&*report)) {
    outcome = *installed;
  } else if (auto* failed = std::get_if<HelperFailed>(&*report)) {
    outcome = std::move(*failed);
  }
}

std::string helper_output_text(std::string_view output) {
  std::string text;
  // A flag instead of a test for empty text, so that an empty first line is kept: "\nx" comes out
  // as "\nx", not as "x".
  bool first = true;
  for (std::string_view line : output_lines(output)) {
    // Uses the same parser as on_helper_line, so a line counts either as a report or as output,
    // and a malformed report stays visible in the text.
    if (parse_helper_report(line)) continue;
    if (!first) text += '\n';
    text += line;
    first = false;
  }
  return text;
}

std::string helper_report_line(const HelperReport& report) {
  // Writes the object form, with the kind by name and just the members that read_failure asks for,
  // so both switches must change together. The text stays on one line even if the details contain
  // line feeds, because JSON escapes them inside strings.
  json line = json::object();
  if (std::holds_alternative<HelperDownloading>(report)) {
    line["report"] = "downloading";
  } else if (std::holds_alternative<HelperInstalling>(report)) {
    line["report"] = "installing";
  } else if (const auto* installed = std::get_if<HelperInstalled>(&report)) {
    line["report"] = "installed";
    line["version"] = installed->version.text();
  } else {
    const HelperFailure& failure = std::get<HelperFailed>(report).failure;
    line["report"] = "failed";
    line["failure"] = helper_failure_name(failure.kind);
    switch (failure.kind) {
      case Failure::CheckRefused:
      case Failure::DownloadRefused: line["status"] = failure.http_status; break;
      case Failure::InstallFailed:
      case Failure::Other: line["details"] = failure.details; break;
      case Failure::PackageToolFailed:
        line["program"] = failure.program;
        line["status"] = failure.exit_status;
        break;
      case Failure::PackageToolTimedOut:
        line["program"] = failure.program;
        line["seconds"] = failure.seconds;
        break;
      default: break;
    }
  }
  // Invalid bytes in a tool's output must not make the line unwritable.
  return line.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Copies the extra data only for kinds whose report carries it. NotInstalled is not produced here,
// although from_helper_failure understands it.
HelperFailure helper_failure_of(const UpdateError& error) {
  using K = UpdateError::Kind;
  HelperFailure failure;
  switch (error.kind) {
    case K::NoStableRelease: failure.kind = Failure::NoStableRelease; break;
    case K::InvalidTag: failure.kind = Failure::InvalidTag; break;
    case K::UnsupportedVersion: failure.kind = Failure::UnsupportedVersion; break;
    case K::InvalidAssetList: failure.kind = Failure::InvalidAssetList; break;
    case K::MissingInstaller: failure.kind = Failure::MissingInstaller; break;
    case K::MissingDigest: failure.kind = Failure::MissingDigest; break;
    case K::InvalidInstallerSize: failure.kind = Failure::InvalidInstallerSize; break;
    case K::UntrustedLocation: failure.kind = Failure::UntrustedLocation; break;
    case K::ResponseTooLarge: failure.kind = Failure::ResponseTooLarge; break;
    case K::InvalidResponse: failure.kind = Failure::InvalidResponse; break;
    case K::CheckRefused:
      failure.kind = Failure::CheckRefused;
      failure.http_status = error.http_status;
      break;
    case K::DownloadRefused:
      failure.kind = Failure::DownloadRefused;
      failure.http_status = error.http_status;
      break;
    case K::Unreachable: failure.kind = Failure::Unreachable; break;
    case K::Cancelled: failure.kind = Failure::Cancelled; break;
    case K::TaskRunning: failure.kind = Failure::TaskRunning; break;
    case K::NotChecked: failure.kind = Failure::NotChecked; break;
    case K::InstallerTooLarge: failure.kind = Failure::InstallerTooLarge; break;
    case K::ChecksumMismatch: failure.kind = Failure::ChecksumMismatch; break;
    case K::MetadataMismatch: failure.kind = Failure::MetadataMismatch; break;
    case K::InstallFailed:
      failure.kind = Failure::InstallFailed;
      failure.details = error.details;
      break;
    case K::InstallNotConfirmed: failure.kind = Failure::InstallNotConfirmed; break;
    case K::PackageToolFailed:
      failure.kind = Failure::PackageToolFailed;
      failure.program = error.program;
      failure.exit_status = error.exit_status;
      break;
    case K::PackageToolTimedOut:
      failure.kind = Failure::PackageToolTimedOut;
      failure.program = error.program;
      failure.seconds = error.limit.count();
      break;
    // A kind added to UpdateError without a case of its own ends up here and reaches the other
    // side as mere text.
    default:
      failure.kind = Failure::Other;
      failure.details = error.message();
      break;
  }
  return failure;
}

// Not an exact inverse of helper_failure_of: Other comes back as an install failure with its
// message as details. The two tool kinds leave the switch to have their program name checked
// first.
UpdateError UpdateError::from_helper_failure(HelperFailure failure) {
  using K = UpdateError::Kind;
  switch (failure.kind) {
    case Failure::NoStableRelease: return of(K::NoStableRelease);
    case Failure::InvalidTag: return of(K::InvalidTag);
    case Failure::UnsupportedVersion: return of(K::UnsupportedVersion);
    case Failure::InvalidAssetList: return of(K::InvalidAssetList);
    case Failure::MissingInstaller: return of(K::MissingInstaller);
    case Failure::MissingDigest: return of(K::MissingDigest);
    case Failure::InvalidInstallerSize: return of(K::InvalidInstallerSize);
    case Failure::UntrustedLocation: return of(K::UntrustedLocation);
    case Failure::ResponseTooLarge: return of(K::ResponseTooLarge);
    case Failure::InvalidResponse: return of(K::InvalidResponse);
    case Failure::CheckRefused: return check_refused(failure.http_status);
    case Failure::DownloadRefused: return download_refused(failure.http_status);
    case Failure::Unreachable: return of(K::Unreachable);
    case Failure::Cancelled: return of(K::Cancelled);
    case Failure::TaskRunning: return of(K::TaskRunning);
    case Failure::NotChecked: return of(K::NotChecked);
    case Failure::NotInstalled: return install_unavailable(Installation::DebianPackageWithoutTools);
    case Failure::InstallerTooLarge: return of(K::InstallerTooLarge);
    case Failure::ChecksumMismatch: return of(K::ChecksumMismatch);
    case Failure::MetadataMismatch: return of(K::MetadataMismatch);
    case Failure::InstallFailed:
    case Failure::Other: return install_failed(std::move(failure.details));
    case Failure::InstallNotConfirmed: return of(K::InstallNotConfirmed);
    case Failure::PackageToolFailed:
    case Failure::PackageToolTimedOut: break;
  }
  // Only the program's own tool paths are named as tools; anything else is kept as details.
  for (std::string_view tool : {"/usr/bin/apt-get", "/usr/bin/dpkg-query", "/usr/bin/dpkg-deb"}) {
    // The program name arrives as text from another process, so it is matched against the fixed
    // paths, and the view passed on refers to a string literal that outlives the failure.
    if (failure.program != tool) continue;
    if (failure.kind == Failure::PackageToolFailed) return package_tool_failed(tool, failure.exit_status);
    return package_tool_timed_out(tool, std::chrono::duration<std::uint64_t>(failure.seconds));
  }
  // An unknown program such as "/opt/tool" becomes the details of an install failure, and its exit
  // status or seconds are dropped.
  return install_failed(std::move(failure.program));
}

}  // namespace tw
