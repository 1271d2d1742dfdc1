/*
 * Wraps check_admin_item in a stateless implementation of the interface, made anew on each call
 * and only while the back end is available, so callers must test for null.
 */
#include "tw-core/ops/admin_service.hpp"

#include "tw-core/ops/admin_checks.hpp"

namespace tw {

namespace {

class GvfsAdminService final : public AdminService {
 public:
  std::expected<std::string, NodeError> resolve_for_delete(std::string_view uri) const override {
    return check_admin_item(uri);
  }
};

}  // namespace

std::shared_ptr<const AdminService> system_admin_service() {
  if (!admin_backend_available()) return nullptr;
  return std::make_shared<GvfsAdminService>();
}

}  // namespace tw
