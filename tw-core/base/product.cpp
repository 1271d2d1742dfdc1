/*
 * Builds the product line at compile time from adjacent string literals.
 */
#include "tw-core/base/product.hpp"

namespace tw {

const char* product_line() { return "Tidewell " TW_VERSION; }

}  // namespace tw
