// A read-ahead cache for the files the programs read (all opened read
// only): the bytes that follow the last read of one file, so that a
// picture read a pixel at a time costs one DOS call a kilobyte instead of
// one a pixel. A read gives what int 21h 3Fh would give at the file's
// position.
#pragma once

#include <cstdint>

namespace dos {

uint16_t CachedRead(uint16_t handle, void* buffer, uint16_t count, uint16_t& got);

// Flushes what is cached of `handle`, before a seek moves its position or
// a close ends it.
void FlushReadCache(uint16_t handle);

}  // namespace dos
