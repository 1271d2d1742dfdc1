// The object path GLib exports an application's actions under, computed from its id: a running
// instance is asked at the path its own id gives.
#pragma once

#include <string>
#include <string_view>

namespace tw {

// "-" becomes "_", and a leading digit gets "_" in front.
[[nodiscard]] std::string object_path_segment(std::string_view piece);
// "io.example.App" gives "/io/example/App"; every dot starts a segment, empty ones too.
[[nodiscard]] std::string application_object_path(std::string_view application_id);

}  // namespace tw
