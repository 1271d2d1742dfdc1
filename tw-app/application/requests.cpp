/*
 * Turns command-line arguments into a LaunchRequest. Arguments arrive either as plain strings,
 * which are split into options and others, or from a GApplicationCommandLine with its options
 * dictionary; both routes normalise the file arguments into locations and end in choose(), which
 * picks one launch kind by a fixed precedence. The first argument that fails to normalise ends the
 * work with an error.
 */
#include "tw-app/application/requests.hpp"

#include <glib.h>

#include <format>
#include <memory>

#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/item.hpp"
#include "tw-core/location/normalise/normalise.hpp"

namespace tw {

// Skips the program name and sorts the rest: --select, -x, --, --quit gives the option --select
// and the others -x and --quit. The first -- is dropped, and whatever follows it counts as an
// ordinary argument.
SplitArgs split_command_line_args(const std::vector<std::string>& args) {
  SplitArgs split;
  bool after_dashes = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (after_dashes) {
      split.others.push_back(arg);
    } else if (arg == "--") {
      after_dashes = true;
    } else if (arg.size() > 2 && arg.starts_with("--")) {
      split.options.push_back(arg);
    } else {
      split.others.push_back(arg);
    }
  }
  return split;
}

bool option_given(const std::vector<std::string>& options, AppOption option) {
  // The enum value is the index into kAppOptions, so the two must keep the same order. The match
  // is exact: --select=x does not count as --select.
  std::string wanted = std::format("--{}", kAppOptions[static_cast<size_t>(option)].name);
  for (const auto& given : options) {
    if (given == wanted) return true;
  }
  return false;
}

std::expected<std::string, std::string> normalise_outside_location(std::string_view text) {
  return normalise_location(text);
}

namespace {

// An item to select is named by a file name, which is bytes: only its folder must pass as an
// address.
std::expected<std::string, CommandLineError> location_of_file(GFile* file, bool item) {
  GLibPtr<char> uri{g_file_get_uri(file)};
  const std::string_view text = uri ? uri.get() : "";
  auto normalised = item ? normalise_item_location(text) : normalise_outside_location(text);
  if (!normalised)
    return std::unexpected(CommandLineError{CommandLineError::Kind::BadLocation, normalised.error()});
  return *normalised;
}

}  // namespace

// All or nothing: one bad argument discards the locations gathered so far. An empty cwd resolves
// relative paths against this process's current folder.
std::expected<std::vector<std::string>, CommandLineError> locations_from_arguments(
    const std::vector<std::string>& args, const std::string& cwd, bool items) {
  std::vector<std::string> locations;
  for (const auto& arg : args) {
    auto file = adopt(cwd.empty() ? g_file_new_for_commandline_arg(arg.c_str())
                                  : g_file_new_for_commandline_arg_and_cwd(arg.c_str(), cwd.c_str()));
    auto location = location_of_file(file.get(), items);
    if (!location) return std::unexpected(location.error());
    locations.push_back(std::move(*location));
  }
  return locations;
}

// Takes the option test as a callable, so that string lists and the options dictionary follow the
// same precedence. The order of the branches is the rule: --quit with --select gives Quit, and the
// missing path is not reported.
template <typename Given>
std::expected<LaunchRequest, CommandLineError> LaunchRequest::choose(
    Given&& given, std::vector<std::string> locations) {
  LaunchRequest request;
  if (given(AppOption::Quit)) {
    request.kind = LaunchKind::Quit;
  } else if (given(AppOption::FileManagerService)) {
    request.kind = LaunchKind::FileManagerService;
  } else if (given(AppOption::Select)) {
    if (locations.empty())
      return std::unexpected(CommandLineError{CommandLineError::Kind::SelectNeedsPath,
                                              translate("--select needs a file path.")});
    request.kind = LaunchKind::Select;
    request.locations = std::move(locations);
  } else if (given(AppOption::Windows)) {
    // Windows, Settings, Quit and FileManagerService ignore the locations, though a bad one has
    // already failed before this point.
    request.kind = LaunchKind::Windows;
  } else if (given(AppOption::Settings)) {
    request.kind = LaunchKind::Settings;
  } else if (given(AppOption::Split)) {
    // Tested before NewWindow, so that both options together give Split with new_window set; the
    // other order would lose the split.
    request.kind = LaunchKind::Split;
    request.new_window = given(AppOption::NewWindow);
    request.locations = std::move(locations);
  } else if (given(AppOption::NewWindow)) {
    request.kind = LaunchKind::NewWindow;
    request.locations = std::move(locations);
  } else if (!locations.empty()) {
    // Without a deciding option the locations settle it: some give Open, none gives Present.
    request.kind = LaunchKind::Open;
    request.locations = std::move(locations);
  } else {
    request.kind = LaunchKind::Present;
  }
  return request;
}

std::expected<LaunchRequest, CommandLineError> LaunchRequest::from_arguments(
    const std::vector<std::string>& options, std::vector<std::string> locations) {
  // Done here and in from_command_line, so choose() receives locations already mapped on both
  // routes.
  for (auto& location : locations) location = network_location_of_fuse_path(location);
  return choose([&](AppOption option) { return option_given(options, option); },
                std::move(locations));
}

std::expected<LaunchRequest, CommandLineError> LaunchRequest::from_command_line(
    GApplicationCommandLine* command_line) {
  GVariantDict* options = g_application_command_line_get_options_dict(command_line);
  int argc = 0;
  // The argument vector is a copy that must be freed with g_strfreev, so the owner has to outlive
  // the loop that reads argv.
  std::unique_ptr<char*, decltype(&g_strfreev)> argv_owner{
      g_application_command_line_get_arguments(command_line, &argc), &g_strfreev};
  char** argv = argv_owner.get();
  std::vector<std::string> locations;
  // Settled before the loop, because --select changes how each argument is normalised.
  const bool items = g_variant_dict_contains(options, kAppOptions[static_cast<size_t>(AppOption::Select)].name) != 0;
  bool skipped_dashes = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // The first -- is a separator and a later one is a file name: a -- b -- gives a, b and --.
    if (arg == "--" && !skipped_dashes) {
      skipped_dashes = true;
      continue;
    }
    // Relative paths belong to the sender's current folder, not ours.
    auto file = adopt(g_application_command_line_create_file_for_arg(command_line, argv[i]));
    auto location = location_of_file(file.get(), items);
    if (!location) return std::unexpected(location.error());
    locations.push_back(network_location_of_fuse_path(*location));
  }
  return choose(
      [&](AppOption option) {
        return g_variant_dict_contains(options, kAppOptions[static_cast<size_t>(option)].name) != 0;
      },
      std::move(locations));
}

// Runs the plain-string route from split to choice and discards the request, keeping just the
// error. Relative paths resolve against this process's current folder, as the cwd is empty.
std::expected<void, CommandLineError> precheck_command_line(const std::vector<std::string>& argv) {
  SplitArgs split = split_command_line_args(argv);
  auto locations = locations_from_arguments(split.others, {}, option_given(split.options, AppOption::Select));
  if (!locations) return std::unexpected(locations.error());
  auto request = LaunchRequest::from_arguments(split.options, std::move(*locations));
  if (!request) return std::unexpected(request.error());
  return {};
}

}  // namespace tw
