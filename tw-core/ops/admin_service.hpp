// The administrator back end as the transfer engine asks of it: the location through which an
// item is deleted as administrator.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "tw-core/system_error/operation_error.hpp"

namespace tw {

class AdminService {
 public:
  virtual ~AdminService() = default;
  // The URI to delete with administrator rights, or why the item cannot be.
  [[nodiscard]] virtual std::expected<std::string, NodeError> resolve_for_delete(
      std::string_view uri) const = 0;
};

// GVfs's administrator back end, or none when the system has none.
[[nodiscard]] std::shared_ptr<const AdminService> system_admin_service();

}  // namespace tw
