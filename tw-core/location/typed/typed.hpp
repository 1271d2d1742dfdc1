// Text typed or handed over for an address, the user's base folders, local paths of addresses
// for other programs, and command texts.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/drives/mount_table.hpp"

namespace tw {

// Surrounding double quotes removed, $NAME, ${NAME} and %NAME% expanded.
[[nodiscard]] std::string typed_address_text(std::string_view text);
[[nodiscard]] bool is_env_name(std::string_view text) noexcept;
[[nodiscard]] std::optional<std::string> env_value(std::string_view name, bool ignore_ascii_case);

struct UserBaseDirs {
  std::vector<std::string> home;  // the home folder, then its resolved form when different
  std::vector<std::string>
      others;  // data, config, cache, state, runtime, each with its resolved form
};
[[nodiscard]] UserBaseDirs user_base_dirs();

// GIO's path, a kernel SMB mount of the share, or the share's folder in the GVfs FUSE tree.
[[nodiscard]] std::optional<std::string> local_or_fuse_path(std::string_view address);
[[nodiscard]] std::optional<std::string> local_or_fuse_path(std::string_view address,
                                                            std::span<const MountRecord> mounts);

// The local path another program can open for an address: GIO's own path for a file address
// as given (no normalising), else local_or_fuse_path.
[[nodiscard]] std::optional<std::string> local_path_for_sharing(std::string_view address);

// Quoted for a shell command line that the user may copy.
[[nodiscard]] std::string shell_quote(std::string_view text);

struct PercentCode {
  char code;
  std::string_view replacement;
};
// Text form, for showing: "%" and a listed code become its replacement; anything else stays.
// Never split its result into arguments or hand it to a shell: a replacement could then add
// arguments. Run commands from expand_percent_codes_to_arguments.
[[nodiscard]] std::string expand_percent_codes(std::string_view command_template,
                                               std::span<const PercentCode> codes);
// The form to run: the template is split into arguments by shell rules first and the codes are
// filled into each argument, so a replacement (a file name with spaces, quotes or a leading
// "-") always stays inside the argument it was written in.
[[nodiscard]] std::expected<std::vector<std::string>, std::string>
expand_percent_codes_to_arguments(std::string_view command_template,
                                  std::span<const PercentCode> codes);

}  // namespace tw
