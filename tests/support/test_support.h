// Shared helpers of the tests: a powered-on PC for each test, and paths.
#pragma once

#include <string>

#include "platform/machine.h"

namespace testing_support {

// Power the PC on with `settings` (default adapter unless given); fails
// the test when it cannot.
void PowerOn(machine::Settings settings = {});

// ../shared/vbe/NAME beside the checkout.
std::string VbeCapture(const std::string& name);
// The programs' bundled data folder and the build folder.
std::string DataDir();
std::string BinaryDir();
std::string SourceDir();

}  // namespace testing_support
