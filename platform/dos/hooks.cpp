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

// The errorlevels of a hook that cannot do its work, those of the native
// program for the same fault: a bad value (SEED), an input that is no file
// (KEYS), an output that cannot be written whole (VIDEODUMP).
constexpr uint8_t kBadValue = 64;
constexpr uint8_t kCannotOpen = 66;
constexpr uint8_t kCannotWrite = 74;

// A message of a few pieces, cut to its buffer.
struct Message {
  char text[160] = {};
  size_t length = 0;
  Message& operator<<(const char* piece) {
    while (*piece && length + 1 < sizeof text) text[length++] = *piece++;
    return *this;
  }
  // A value from the environment (or a path made of one) as it stands, at
  // most `most` characters, anything outside printable ASCII as '?': no
  // control code reaches the console.
  Message& Plain(const char* value, size_t most = sizeof text) {
    for (size_t i = 0; value[i] && i < most && length + 1 < sizeof text; ++i) {
      const char c = value[i];
      text[length++] = c >= ' ' && c <= '~' ? c : '?';
    }
    return *this << (std::strlen(value) > most ? "..." : "");
  }
  Message& Quoted(const char* value) { return (*this << "'").Plain(value, 40) << "'"; }
  Message& Number(uint16_t value) {
    char digits[6] = {};
    int n = 0;
    do {
      digits[n++] = char('0' + value % 10);
      value = uint16_t(value / 10);
    } while (value != 0);
    char piece[6] = {};
    for (int i = 0; i < n; ++i) piece[i] = digits[n - 1 - i];
    return *this << piece;
  }
};

// The screen back in text mode when a VESA or other graphics mode is set,
// so that the message can be read.
void BackToTextMode() {
  DosRegisters r{};
  r.eax = 0x4F03;
  r.ds = dos_data_segment;
  Interrupt(0x10, r);
  bool text = uint16_t(r.eax) != kVbeSuccess || (r.ebx & 0x3FFF) < 0x100;
  if (text) {
    DosRegisters v{};
    v.eax = 0x0F00;
    v.ds = dos_data_segment;
    Interrupt(0x10, v);
    text = (v.eax & 0x7F) == 0x03;
  }
  if (text) return;
  DosRegisters set{};
  set.eax = 0x0003;
  set.ds = dos_data_segment;
  Interrupt(0x10, set);
  EnterUnrealMode();
}

// A hook that cannot do its work ends the program before it goes on
// without it: the message on the console (and CONSOLELOG), the errorlevel.
[[noreturn]] void Refuse(Message& message, uint8_t code) {
  BackToTextMode();
  message << "\n";
  pc::ConsoleWrite(message.text);
  pc::DosExit(code);
}

// Whether an open handle is a character device (int 21h AX=4400h, DX bit 7).
bool IsDevice(uint16_t handle) {
  DosRegisters r{};
  r.eax = 0x4400;
  r.ebx = handle;
  r.ds = dos_data_segment;
  if (Interrupt(0x21, r) & kCarryFlag) return false;
  return (r.edx & 0x80) != 0;
}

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
  uint16_t window = 0;
  uint16_t segment = 0;
  uint16_t granularityKB = 64;
  if (Vbe(c, controller) != kVbeSuccess || !ReadWindow(window, segment, granularityKB)) {
    Message m;
    m << "VIDEODUMP: no dump ";
    m.Plain(path) << ": the video memory cannot be read through VBE";
    Refuse(m, kCannotWrite);
  }
  const uint16_t banks = uint16_t(controller[18] | controller[19] << 8);  // TotalMemory, 64 KB units

  DosRegisters position{};
  position.eax = 0x4F05;
  position.ebx = 0x0100u | window;
  position.ds = dos_data_segment;
  Interrupt(0x10, position);
  const uint16_t saved = uint16_t(position.edx);

  uint16_t handle = 0;
  if (const uint16_t error = Create(path, handle); error != pc::kDosOk) {
    Message m;
    m << "VIDEODUMP: cannot create ";
    m.Plain(path) << " (DOS error ";
    m.Number(error) << ")";
    Refuse(m, kCannotWrite);
  }
  if (IsDevice(handle)) {  // VIDEODUMP=NUL, a name such as CON in the folder
    pc::DosClose(handle);
    Message m;
    m << "VIDEODUMP: ";
    m.Plain(path) << " is a device, not a file";
    Refuse(m, kCannotWrite);
  }
  bool whole = true;
  const auto* bytes = static_cast<const uint8_t*>(FromLinear(uint32_t(segment) * 16));
  for (uint16_t bank = 0; bank < banks && whole; ++bank) {
    DosRegisters move{};
    move.eax = 0x4F05;
    move.ebx = window;
    move.edx = uint32_t(bank) * (64 / granularityKB);
    move.ds = dos_data_segment;
    Interrupt(0x10, move);
    // DOS writes straight from the window, 32 KB at a time.
    for (uint32_t offset = 0; offset < 65536 && whole; offset += 32768) {
      whole = Write(handle, bytes + offset, 32768) == pc::kDosOk;
    }
  }
  whole = pc::DosClose(handle) == pc::kDosOk && whole;
  DosRegisters back{};
  back.eax = 0x4F05;
  back.ebx = window;
  back.edx = saved;
  back.ds = dos_data_segment;
  Interrupt(0x10, back);
  if (!whole) {
    // Never a dump cut short: what was written goes.
    Delete(path);
    Message m;
    m << "VIDEODUMP: ";
    m.Plain(path) << " cannot be written whole (the disk is full?); removed";
    Refuse(m, kCannotWrite);
  }
}


}  // namespace

void ReadHooks() {
  // First, so that a refusal below goes there too.
  if (const char* value = Environment("CONSOLELOG")) Copy(consoleLog, sizeof consoleLog, value);
  if (const char* value = Environment("SEED")) {
    // What the native program's --seed takes: 1 to 19 digits, at most
    // 4294967295; anything else is refused as it refuses it.
    uint64_t n = 0;
    const size_t length = std::strlen(value);
    bool number = length > 0 && length <= 19;
    for (const char* p = value; *p && number; ++p) {
      number = *p >= '0' && *p <= '9';
      n = n * 10 + uint64_t(*p - '0');
    }
    if (!number || n > 0xFFFFFFFFu) {
      Message m;
      m << "bad value ";
      m.Quoted(value) << " for SEED (a number from 0 to 4294967295)";
      Refuse(m, kBadValue);
    }
    haveSeed = true;
    hookSeed = uint32_t(n);
  }
  if (const char* value = Environment("VIDEODUMP")) {
    Copy(dumpFolder, sizeof dumpFolder, value);
    dumping = dumpFolder[0] != 0;
  }
  if (const char* value = Environment("KEYS")) Copy(keyFile, sizeof keyFile, value);
}

void PushHookKeys() {
  if (keyFile[0] == 0) return;
  uint16_t handle = 0;
  if (pc::DosOpen(keyFile, handle) != pc::kDosOk) return;
  // A device (KEYS=CON, NUL, AUX, ...) would be read from until it gave
  // 30 bytes: the console waits for someone to type.
  if (IsDevice(handle)) {
    pc::DosClose(handle);
    Message m;
    m << "cannot open input: KEYS=";
    m.Quoted(keyFile) << " is a device, not a file";
    Refuse(m, kCannotOpen);
  }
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
