#include "support/test_support.h"

#include <gtest/gtest.h>

namespace testing_support {

void PowerOn(machine::Settings settings) {
  std::string error;
  ASSERT_TRUE(machine::PowerOn(settings, error)) << error;
}

std::string VbeCapture(const std::string& name) {
  return std::string(TANKFIELD_SOURCE_DIR) + "/../shared/vbe/" + name;
}

std::string DataDir() { return TANKFIELD_DATA_DIR; }
std::string BinaryDir() { return TANKFIELD_BINARY_DIR; }
std::string SourceDir() { return TANKFIELD_SOURCE_DIR; }

}  // namespace testing_support
