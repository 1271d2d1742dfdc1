#include "tw-core/gio_node/file_op_error.hpp"

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {

FileOpError FileOpError::from_gio(GError* error) {
  Kind kind = Kind::Other;
  if (error != nullptr && error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CANCELLED: kind = Kind::Cancelled; break;
      case G_IO_ERROR_NOT_MOUNTED: kind = Kind::NotMounted; break;
      case G_IO_ERROR_NOT_FOUND: kind = Kind::NotFound; break;
      case G_IO_ERROR_PERMISSION_DENIED: kind = Kind::PermissionDenied; break;
      case G_IO_ERROR_EXISTS: kind = Kind::Exists; break;
      case G_IO_ERROR_NOT_SUPPORTED: kind = Kind::NotSupported; break;
      case G_IO_ERROR_NOT_DIRECTORY: kind = Kind::NotDirectory; break;
      default: break;
    }
  }
  FileOpError result{kind, {}};
  if (kind != Kind::Cancelled) result.sentence = file_error_text(error);
  if (error != nullptr) g_error_free(error);
  return result;
}

std::string FileOpError::message() const {
  if (kind == Kind::Cancelled) return translate("Operation cancelled.");
  return sentence;
}

}  // namespace tw
