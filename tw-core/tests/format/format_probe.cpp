// Prints the process-wide number style and date formats of a fresh process, which reads its
// locale variables once.
#include <clocale>
#include <cstdio>

#include "tw-core/format/explorer_text.hpp"
#include "tw-core/format/number_text.hpp"

int main() {
  std::setlocale(LC_ALL, "");
  const tw::LocaleFormats& formats = tw::locale_formats();
  std::printf("kb=%s\ndate=%s\ntime=%s\nampm=%d\n",
              tw::format_value_with_unit(true, 1234567890).c_str(), formats.date_pattern.c_str(),
              formats.time_pattern.c_str(), formats.has_am_pm ? 1 : 0);
  return 0;
}
