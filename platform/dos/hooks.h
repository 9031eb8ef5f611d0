// Test hooks of the DOS build, read from the environment at start-up (the
// programs themselves take no arguments and write no files):
//
//   SEED=N          fixed seed of the random generator, as the host's --seed
//                   (0 to 4294967295; anything else ends the program, 64)
//   VIDEODUMP=DIR   before every video mode set (int 10h AX=4F02h or AH=00h),
//                   the whole installed video memory goes to DIR\VMEM000.BIN,
//                   DIR\VMEM001.BIN, ... (one file per mode set, in order); a
//                   dump that cannot be written whole ends the program, 74
//   KEYS=FILE       FILE holds keys, 2 bytes each (character, scan code); up
//                   to 15 of them go into the BIOS keyboard buffer before the
//                   program's main routine starts; a device ends it, 66
//   CONSOLELOG=FILE what the program writes on the console (its run-time
//                   error message) also goes to FILE, which the first such
//                   write creates: DOS cannot redirect the error stream
//
// docs/dos.md describes them.
#pragma once

#include <cstdint>

namespace dos {

void ReadHooks();
void PushHookKeys();
// The SEED hook's seed; false without one.
bool HookSeed(uint32_t& seed);
// The VIDEODUMP hook, called just before a mode set.
void BeforeModeSet();
// The CONSOLELOG hook, called with each piece of console text.
void LogConsole(const char* text, uint16_t length);

// DOS services the hooks use besides those of platform/pc.h.
uint16_t Create(const char* path, uint16_t& handle);
uint16_t Write(uint16_t handle, const void* buffer, uint16_t count);
uint16_t Delete(const char* path);
// The value of an environment variable, or nullptr.
const char* Environment(const char* name);

}  // namespace dos
