// Other programs' Open and Save dialogs as the desktop portal hands them over: the one parser of
// a call's options, the picker's title and glob rule, and the reply built from a picker's answer.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tw {

class PortalRequest;

// Texts taken from other programs' requests are cut to these many characters.
inline constexpr std::size_t kChooserTextLimit = 1024;
inline constexpr std::size_t kChooserIdLimit = 512;
// Entries of one list of a request.
inline constexpr std::size_t kChooserListLimit = 256;

enum class ChooserMethod : std::uint8_t { OpenFile, SaveFile, SaveFiles };

struct OpenFileMode {
  bool multiple = false;
  bool directory = false;
};
struct SaveFileMode {
  std::string current_name;
};
struct SaveFilesMode {
  std::vector<std::string> files;  // plain names, bytes as given
};
using ChooserMode = std::variant<OpenFileMode, SaveFileMode, SaveFilesMode>;

struct FilterPattern {
  enum class Kind : std::uint32_t { Glob = 0, MimeType = 1 };
  Kind kind = Kind::Glob;
  std::string text;
  bool operator==(const FilterPattern&) const = default;
};

struct ChooserFilter {
  std::string name;
  std::vector<FilterPattern> patterns;
  bool operator==(const ChooserFilter&) const = default;
};

struct ChooserChoice {
  std::string id;
  std::string label;
  std::vector<std::pair<std::string, std::string>> options;  // option id, option label
  std::string initial;
};

struct ChooserOptions {
  std::optional<std::size_t> current_filter;
  std::string title;
  std::vector<ChooserFilter> filters;
  std::vector<ChooserChoice> choices;
  std::optional<std::string> accept_label;
  std::optional<std::string> start_folder;
  std::optional<std::string> current_folder;
  ChooserMode mode;
  bool start_from_current_file = false;
  ChooserMethod method = ChooserMethod::OpenFile;
};

// A refusal; its text becomes the message of the InvalidArgs reply.
struct ChooserOptionsError {
  std::string text;
};

struct ChooserChosen {
  std::optional<std::size_t> filter_index;
  std::vector<std::string> paths;  // for SaveFiles the first is the chosen folder
  std::vector<std::pair<std::string, std::string>> choice_values;
  bool writable = false;
};
struct ChooserCancelled {};
struct ChooserEnded {};
using ChooserAnswer = std::variant<ChooserChosen, ChooserCancelled, ChooserEnded>;

// One portal call as the application receives it.
struct FileChooserRequest {
  ChooserOptions options;
  std::string app_id;
  std::string parent_window;
  std::optional<std::string> folder_key;
  std::shared_ptr<PortalRequest> request;
};

struct VariantUnref {
  void operator()(GVariant* value) const noexcept { g_variant_unref(value); }
};
// A GVariant with its floating reference sunk.
using OwnedVariant = std::unique_ptr<GVariant, VariantUnref>;
[[nodiscard]] inline OwnedVariant own_variant(GVariant* value) {
  return OwnedVariant(value != nullptr ? g_variant_ref_sink(value) : nullptr);
}

// The first `limit` characters of a UTF-8 text.
[[nodiscard]] std::string cut_chars(std::string_view text, std::size_t limit);

[[nodiscard]] std::expected<ChooserOptions, ChooserOptionsError> parse_chooser_options(std::string_view method,
                                                                                      std::string_view title,
                                                                                      GVariant* options);
// The name cut to 1024 characters, or the refusal of a name that is not a plain file name.
[[nodiscard]] std::expected<std::string, ChooserOptionsError> check_file_name(std::string_view name);
[[nodiscard]] std::string picker_title(const ChooserOptions& options);
// The exported handle of a Wayland caller's window ("wayland:HANDLE"), when it is one the
// compositor could be handed: not empty and printable ASCII only.
[[nodiscard]] std::optional<std::string> wayland_parent_handle(std::string_view parent_window);

struct PortalResults {
  std::uint32_t response = 2;
  OwnedVariant results;  // a{sv}
};
[[nodiscard]] PortalResults build_portal_results(const ChooserOptions& options, const ChooserAnswer& answer);
[[nodiscard]] std::string path_to_uri(const std::string& path);
// Type as; an empty list gives an empty array.
[[nodiscard]] GVariant* variant_string_array(const std::vector<std::string>& texts);

}  // namespace tw
