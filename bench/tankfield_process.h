// The tankfield program run as a whole process, the way a user starts it:
// build/bin/tankfield --headless --seed 1 --script FILE, its output thrown
// away.
#pragma once

#include <string>
#include <vector>

namespace bench {

// Writes `lines` into the benchmark build folder as the script NAME; its path.
std::string WriteScript(const std::string& name, const std::string& lines);

// Runs a program once (argv[0] its path), its output thrown away; its exit
// status, or -1 when it could not start or did not exit. `cpuSeconds` gets
// the user and system time the process took.
int RunProcess(std::vector<std::string> argv, double& cpuSeconds);
// tankfield once with the script.
int RunTankfield(const std::string& script, double& cpuSeconds);
// The C++ "hello" process (bench/hello/hello.cpp).
int RunHello(double& cpuSeconds);

}  // namespace bench
