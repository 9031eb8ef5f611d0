// The reference of the start-up figures: the smallest C++ process, built
// like the programs (same compiler, flags and C++ library).
#include <iostream>

int main() {
  std::cout << "hello\n";
  return 0;
}
