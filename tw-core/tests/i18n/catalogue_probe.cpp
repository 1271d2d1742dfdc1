// Installs the "tidewell" catalogue in a fresh process (the catalogue can be installed only
// once per process) and prints what it found: "installed=", "language=", then one line per
// argument with its translation.
#include <clocale>
#include <cstdio>

#include "tw-core/i18n/catalogue.hpp"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");  // as the program does, so warnings are written in UTF-8
  const bool installed = tw::install_catalogue("tidewell");
  std::printf("installed=%d\n", installed ? 1 : 0);
  const tw::Catalogue* catalogue = tw::installed_catalogue();
  std::printf("language=%s\n",
              catalogue != nullptr && catalogue->language ? catalogue->language->c_str() : "-");
  for (int i = 1; i < argc; ++i) std::printf("%s\n", tw::translate(argv[i]).c_str());
  return 0;
}
