// Small stored ZIP archives written byte for byte, for the archive listing tests.
#pragma once

#include <string>
#include <vector>

#include "tw-core/tests/entry/fixture.hpp"

namespace tw::test {

// A stored ZIP with the given member names (a name ending in "/" is a folder).
inline std::string write_stored_zip(const TempFolder& dir, const std::string& name, const std::vector<std::string>& members) {
  std::string local, central;
  auto u16 = [](std::string& s, unsigned v) { s += char(v & 0xff); s += char((v >> 8) & 0xff); };
  auto u32 = [&](std::string& s, unsigned v) { u16(s, v & 0xffff); u16(s, v >> 16); };
  for (const std::string& m : members) {
    const std::string data = m.ends_with('/') ? "" : "data";
    const unsigned offset = static_cast<unsigned>(local.size());
    u32(local, 0x04034b50); u16(local, 20); u16(local, 0); u16(local, 0); u16(local, 0); u16(local, 0x5021);
    u32(local, 0); u32(local, data.size()); u32(local, data.size()); u16(local, m.size()); u16(local, 0);
    local += m + data;
    u32(central, 0x02014b50); u16(central, 20); u16(central, 20); u16(central, 0); u16(central, 0); u16(central, 0);
    u16(central, 0x5021); u32(central, 0); u32(central, data.size()); u32(central, data.size());
    u16(central, m.size()); u16(central, 0); u16(central, 0); u16(central, 0); u16(central, 0); u32(central, 0);
    u32(central, offset);
    central += m;
  }
  std::string end;
  u32(end, 0x06054b50); u16(end, 0); u16(end, 0); u16(end, members.size()); u16(end, members.size());
  u32(end, central.size()); u32(end, local.size()); u16(end, 0);
  return dir.write(name, local + central + end).string();
}

}  // namespace tw::test
