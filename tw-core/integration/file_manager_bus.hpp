// The org.freedesktop.FileManager1 service: other programs' Show in folder calls, checked and
// turned into locations for the application's handler.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tw-core/base/gobject.hpp"

namespace tw {

struct FileManagerRequest {
  enum class Kind : std::uint8_t { ShowFolders, ShowItems, ShowItemProperties };
  Kind kind = Kind::ShowFolders;
  std::vector<std::string> locations;
  std::string startup_id;
};

// False when the request was carried out, true when it was refused.
using FileManagerHandler = std::function<bool(FileManagerRequest)>;

// A session bus connection for the service alone. A message sent to a name reaches every object
// of the connection that owns it, so the name must not sit on the application's connection,
// which exports the application's and every window's actions. Kept until the program ends.
[[nodiscard]] std::expected<Ref<GDBusConnection>, std::string> open_service_connection();

class FileManagerBus {
 public:
  FileManagerBus(Ref<GDBusConnection> connection, std::shared_ptr<FileManagerHandler> handler,
                 std::function<void()> notify_owner);
  ~FileManagerBus();
  FileManagerBus(const FileManagerBus&) = delete;
  FileManagerBus& operator=(const FileManagerBus&) = delete;

  // Registers the object and asks for the name, queueing behind an owner that keeps it.
  std::expected<void, std::string> start();
  bool owned() const { return *owned_; }
  GDBusConnection* connection() const { return connection_.get(); }

  struct Shared;

 private:
  Ref<GDBusConnection> connection_;
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<bool> owned_;
  guint registration_ = 0;
  guint name_owner_ = 0;
};

}  // namespace tw
