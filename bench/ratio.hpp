// Ratio rows: each benchmark prints every ratio it has a target for as one machine-readable line,
//   RATIO<TAB>name<TAB>value<TAB>target[<TAB>spread]
// and build-aux/bench gathers them into the table that ends its run. A target reads "<=2" or
// ">=0.8"; the spread, where the figures come from several rounds, reads "low-high" of the
// rounds' own ratios. Figures without a target are printed as they are, with no row.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

inline void ratio_row(const std::string& name, double value, const std::string& target,
                      const std::string& spread = {}) {
  if (spread.empty())
    std::printf("RATIO\t%s\t%.3f\t%s\n", name.c_str(), value, target.c_str());
  else
    std::printf("RATIO\t%s\t%.3f\t%s\t%s\n", name.c_str(), value, target.c_str(), spread.c_str());
  std::fflush(stdout);
}

inline double median_of(std::vector<double> values) {
  if (values.empty()) return 0;
  std::ranges::sort(values);
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// "low-high" of a set of ratios, or nothing for fewer than two.
inline std::string spread_of(const std::vector<double>& ratios) {
  if (ratios.size() < 2) return {};
  const auto [low, high] = std::ranges::minmax(ratios);
  char text[64];
  std::snprintf(text, sizeof text, "%.2f-%.2f", low, high);
  return text;
}

// Rounds of two figures taken in turn (peer, program, peer ...): the row shows the ratio of
// the medians and the spread of the rounds' ratios.
inline void paired_ratio_row(const std::string& name, const std::vector<double>& program,
                             const std::vector<double>& peer, const std::string& target) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < program.size() && i < peer.size(); ++i)
    if (peer[i] > 0) ratios.push_back(program[i] / peer[i]);
  const double base = median_of(peer);
  if (base > 0 && !program.empty())
    ratio_row(name, median_of(program) / base, target, spread_of(ratios));
}

}  // namespace bench
