// The SEED, VIDEODUMP and KEYS test hooks (hooks.h).
#include "platform/dos/hooks.h"

#include <cstring>

#include "platform/dos/dos.h"
#include "platform/pc.h"

namespace dos {

namespace {

bool haveSeed = false;
uint32_t hookSeed = 0;
char dumpFolder[80] = {};
bool dumping = false;
uint16_t dumpCounter = 0;
char keyFile[80] = {};
char consoleLog[80] = {};
bool consoleLogOpen = false;
uint16_t consoleLogHandle = 0;

constexpr uint16_t kVbeSuccess = 0x004F;
constexpr unsigned kMaxKeys = 15;

void Copy(char* to, size_t size, const char* from) {
  size_t n = std::strlen(from);
  if (n >= size) n = size - 1;
  std::memcpy(to, from, n);
  to[n] = 0;
}

uint16_t Vbe(DosRegisters& r, void* buffer) {
  uint16_t segment = uint16_t(Linear(buffer) >> 4);
  r.es = segment;
  r.edi = uint16_t(Linear(buffer) & 15);
  r.ds = dos_data_segment;
  Interrupt(0x10, r);
  return uint16_t(r.eax);
}

// Window A or B, whichever can be read, with its segment and granularity
// in the current mode (or in mode 101h while a VGA mode is set).
bool ReadWindow(uint16_t& window, uint16_t& segment, uint16_t& granularityKB) {
  DosRegisters r{};
  r.eax = 0x4F03;
  r.ds = dos_data_segment;
  Interrupt(0x10, r);
  uint16_t mode = uint16_t(r.eax) == kVbeSuccess ? uint16_t(r.ebx & 0x3FFF) : 0;
  if (mode < 0x100) mode = 0x101;
  uint8_t info[256] = {};
  DosRegisters m{};
  m.eax = 0x4F01;
  m.ecx = mode;
  if (Vbe(m, info) != kVbeSuccess) return false;
  const uint16_t granularity = uint16_t(info[4] | info[5] << 8);
  granularityKB = granularity == 0 ? 64 : granularity;
  if (info[2] & 2) {  // window A readable
    window = 0;
    segment = uint16_t(info[8] | info[9] << 8);
  } else if (info[3] & 2) {
    window = 1;
    segment = uint16_t(info[10] | info[11] << 8);
  } else {
    return false;
  }
  return segment != 0;
}

void DumpVideoMemory() {
  char path[96];
  std::memcpy(path, dumpFolder, std::strlen(dumpFolder) + 1);
  size_t n = std::strlen(path);
  if (n > 0 && path[n - 1] != '\\') path[n++] = '\\';
  std::memcpy(path + n, "VMEM000.BIN", 12);
  path[n + 4] = char('0' + dumpCounter / 100 % 10);
  path[n + 5] = char('0' + dumpCounter / 10 % 10);
  path[n + 6] = char('0' + dumpCounter % 10);
  ++dumpCounter;

  uint8_t controller[512] = {};
  std::memcpy(controller, "VBE2", 4);
  DosRegisters c{};
  c.eax = 0x4F00;
  if (Vbe(c, controller) != kVbeSuccess) return;
  const uint16_t banks = uint16_t(controller[18] | controller[19] << 8);  // TotalMemory, 64 KB units

  uint16_t window = 0;
  uint16_t segment = 0;
  uint16_t granularityKB = 64;
  if (!ReadWindow(window, segment, granularityKB)) return;
  DosRegisters position{};
  position.eax = 0x4F05;
  position.ebx = 0x0100u | window;
  position.ds = dos_data_segment;
  Interrupt(0x10, position);
  const uint16_t saved = uint16_t(position.edx);

  uint16_t handle = 0;
  if (Create(path, handle) != pc::kDosOk) return;
  const auto* bytes = static_cast<const uint8_t*>(FromLinear(uint32_t(segment) * 16));
  for (uint16_t bank = 0; bank < banks; ++bank) {
    DosRegisters move{};
    move.eax = 0x4F05;
    move.ebx = window;
    move.edx = uint32_t(bank) * (64 / granularityKB);
    move.ds = dos_data_segment;
    Interrupt(0x10, move);
    // DOS writes straight from the window, 32 KB at a time.
    for (uint32_t offset = 0; offset < 65536; offset += 32768) Write(handle, bytes + offset, 32768);
  }
  pc::DosClose(handle);
  DosRegisters back{};
  back.eax = 0x4F05;
  back.ebx = window;
  back.edx = saved;
  back.ds = dos_data_segment;
  Interrupt(0x10, back);
}

}  // namespace

void ReadHooks() {
  if (const char* value = Environment("SEED")) {
    uint32_t n = 0;
    bool digits = *value != 0;
    for (const char* p = value; *p; ++p) {
      if (*p < '0' || *p > '9') digits = false;
      n = n * 10 + uint32_t(*p - '0');
    }
    haveSeed = digits;
    hookSeed = n;
  }
  if (const char* value = Environment("VIDEODUMP")) {
    Copy(dumpFolder, sizeof dumpFolder, value);
    dumping = dumpFolder[0] != 0;
  }
  if (const char* value = Environment("KEYS")) Copy(keyFile, sizeof keyFile, value);
  if (const char* value = Environment("CONSOLELOG")) Copy(consoleLog, sizeof consoleLog, value);
}

void PushHookKeys() {
  if (keyFile[0] == 0) return;
  uint16_t handle = 0;
  if (pc::DosOpen(keyFile, handle) != pc::kDosOk) return;
  uint8_t keys[2 * kMaxKeys] = {};
  uint16_t got = 0;
  pc::DosRead(handle, keys, sizeof keys, got);
  pc::DosClose(handle);
  for (uint16_t k = 0; 2 * k + 1 < got; ++k) {
    DosRegisters r{};
    r.eax = 0x0500;
    r.ecx = uint32_t(keys[2 * k + 1]) << 8 | keys[2 * k];
    r.ds = dos_data_segment;
    Interrupt(0x16, r);
  }
}

bool HookSeed(uint32_t& seed) {
  if (haveSeed) seed = hookSeed;
  return haveSeed;
}

void LogConsole(const char* text, uint16_t length) {
  if (consoleLog[0] == 0) return;
  // Created at the first write, left open: DOS closes it at the end.
  if (!consoleLogOpen && Create(consoleLog, consoleLogHandle) != pc::kDosOk) {
    consoleLog[0] = 0;
    return;
  }
  consoleLogOpen = true;
  Write(consoleLogHandle, text, length);
}

void BeforeModeSet() {
  if (dumping) DumpVideoMemory();
}

}  // namespace dos
