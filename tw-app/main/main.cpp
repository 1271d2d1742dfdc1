// Process entry of Tidewell.
#include "tw-app/application/entry.hpp"

int main(int argc, char** argv) { return tw::process_main(argc, argv); }
