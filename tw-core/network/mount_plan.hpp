// The plan of an explicit, on-demand system mount of an SMB share: its systemd units, its
// Linux folder and the two command lines of the companion tool that sets it up and removes
// it. Texts only: nothing here writes or runs anything.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace tw {

struct MountPlan {
  std::string what;
  std::string id;
  std::string mount_point;
  std::string local_path;
  std::string unit_name;
  std::string credentials_path;
  std::string mount_unit;
  std::string automount_unit;
  std::string setup_command;
  std::string remove_command;
};

struct MountPlanError {
  enum class Kind : std::uint8_t { Message, NotSmb, InvalidServer, InvalidShareName, InvalidDestination };
  Kind kind = Kind::Message;
  std::string text;  // the Message's own text

  // The translated user text.
  [[nodiscard]] std::string message() const;
};

// 1 to 80 bytes, starting with an ASCII letter or digit; then letters, digits, space, ".",
// "_", "$" and "-".
[[nodiscard]] bool is_valid_share_name(std::string_view name);

[[nodiscard]] std::expected<MountPlan, MountPlanError> plan_system_mount(std::string_view typed, uid_t uid, gid_t gid);

}  // namespace tw
