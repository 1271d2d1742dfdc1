// The thumbnail trace of the item-views test program: made by its main before the first test,
// read by the tests of the cells' pictures.
#pragma once

#include <string>

namespace tw {

inline std::string trace_path;

}  // namespace tw
