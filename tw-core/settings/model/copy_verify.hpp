// How a copy is checked before it is published: the "copyVerify" preference, which the transfer
// engine reads as it stands.
#pragma once

#include <cstdint>

namespace tw {

enum class CopyVerify : std::uint8_t { Off = 0, Quick = 1, Full = 2 };

}  // namespace tw
