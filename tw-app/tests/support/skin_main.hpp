// What the main of the look tests (skin_main.cpp) sets up for them.
#pragma once

#include "tw-app/theme/skin.hpp"

namespace tw::test {

// The skin the look tests draw with, for switching between its looks.
Skin& look_skin();

}  // namespace tw::test
