// Visits a std::variant with one lambda per alternative.
#pragma once

namespace tw {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace tw
