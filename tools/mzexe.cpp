// mzexe: turns the DOS build's linked ELF file (platform/dos/link.ld) into
// an MZ executable.
//
//   mzexe INPUT.elf OUTPUT.exe
//
// The image is the loadable bytes by load address: the code segment from
// offset 0, the data segment at paragraph __mz_data_paragraph. The header
// asks DOS for the BSS and the stack beyond the image (and no more, so that
// the program's heap requests find free memory), starts at the ELF entry
// with CS = the load segment, and sets SS:SP to the data segment and
// __stack_top. There are no relocations: the start-up code finds its data
// segment from CS. Prints the sizes of the code and data segments.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

template <typename T>
T Get(const std::vector<uint8_t>& file, size_t at) {
  T value{};
  if (at + sizeof(T) > file.size()) throw std::runtime_error("truncated ELF file");
  std::memcpy(&value, file.data() + at, sizeof(T));
  return value;
}

void Put16(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  if (value > 0xFFFF) throw std::runtime_error("a header field does not fit 16 bits");
  out[at] = uint8_t(value);
  out[at + 1] = uint8_t(value >> 8);
}

std::map<std::string, uint32_t> Symbols(const std::vector<uint8_t>& file) {
  std::map<std::string, uint32_t> symbols;
  const uint32_t shoff = Get<uint32_t>(file, 32);
  const uint16_t shentsize = Get<uint16_t>(file, 46);
  const uint16_t shnum = Get<uint16_t>(file, 48);
  for (uint16_t i = 0; i < shnum; ++i) {
    const size_t sh = shoff + size_t(i) * shentsize;
    if (Get<uint32_t>(file, sh + 4) != 2) continue;  // SHT_SYMTAB
    const uint32_t offset = Get<uint32_t>(file, sh + 16);
    const uint32_t size = Get<uint32_t>(file, sh + 20);
    const uint32_t link = Get<uint32_t>(file, sh + 24);
    const size_t strtab = Get<uint32_t>(file, shoff + size_t(link) * shentsize + 16);
    for (uint32_t s = offset; s + 16 <= offset + size; s += 16) {
      const uint32_t name = Get<uint32_t>(file, s);
      const char* text = reinterpret_cast<const char*>(file.data() + strtab + name);
      symbols[text] = Get<uint32_t>(file, s + 4);
    }
  }
  return symbols;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: mzexe INPUT.elf OUTPUT.exe\n";
    return 64;
  }
  try {
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 52 || std::memcmp(file.data(), "\x7f" "ELF\x01\x01", 6) != 0)
      throw std::runtime_error("not a 32-bit little-endian ELF file");

    const auto symbols = Symbols(file);
    auto symbol = [&](const char* name) {
      const auto it = symbols.find(name);
      if (it == symbols.end()) throw std::runtime_error(std::string("no symbol ") + name);
      return it->second;
    };
    const uint32_t dataParagraph = symbol("__mz_data_paragraph");
    const uint32_t stackTop = symbol("__stack_top");
    const uint32_t codeEnd = symbol("__code_end");
    const uint32_t dataEnd = symbol("__data_end");
    const uint32_t bssStart = symbol("__bss_start");

    std::vector<uint8_t> image;
    uint32_t memoryEnd = 0;
    const uint32_t phoff = Get<uint32_t>(file, 28);
    const uint16_t phentsize = Get<uint16_t>(file, 42);
    const uint16_t phnum = Get<uint16_t>(file, 44);
    for (uint16_t i = 0; i < phnum; ++i) {
      const size_t ph = phoff + size_t(i) * phentsize;
      if (Get<uint32_t>(file, ph) != 1) continue;  // PT_LOAD
      const uint32_t offset = Get<uint32_t>(file, ph + 4);
      const uint32_t paddr = Get<uint32_t>(file, ph + 12);
      const uint32_t filesz = Get<uint32_t>(file, ph + 16);
      const uint32_t memsz = Get<uint32_t>(file, ph + 20);
      if (filesz > 0) {
        if (image.size() < paddr + filesz) image.resize(paddr + filesz);
        if (offset + size_t(filesz) > file.size()) throw std::runtime_error("segment beyond the file");
        std::memcpy(image.data() + paddr, file.data() + offset, filesz);
      }
      memoryEnd = std::max(memoryEnd, paddr + memsz);
    }
    // The data segment's BSS and stack, whatever the program headers say.
    memoryEnd = std::max(memoryEnd, dataParagraph * 16 + dataEnd);
    image.resize((image.size() + 15) & ~size_t(15));

    constexpr uint32_t kHeader = 32;  // two paragraphs, no relocations
    const uint32_t fileSize = kHeader + uint32_t(image.size());
    const uint32_t extraParagraphs = (memoryEnd > image.size() ? memoryEnd - uint32_t(image.size()) + 15 : 0) / 16;
    std::vector<uint8_t> header(kHeader, 0);
    header[0] = 'M';
    header[1] = 'Z';
    Put16(header, 2, fileSize % 512);           // bytes in the last page
    Put16(header, 4, (fileSize + 511) / 512);   // pages
    Put16(header, 6, 0);                        // relocations
    Put16(header, 8, kHeader / 16);             // header paragraphs
    Put16(header, 10, extraParagraphs);         // minimum extra paragraphs
    Put16(header, 12, extraParagraphs);         // maximum: no more than needed
    Put16(header, 14, dataParagraph);           // SS
    Put16(header, 16, stackTop);                // SP
    Put16(header, 20, Get<uint32_t>(file, 24)); // IP
    Put16(header, 22, 0);                       // CS
    Put16(header, 24, 0x1C);                    // relocation table offset

    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
    out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[2]);
    std::printf("%s: code %u bytes, data %u bytes (%u initialised, %u BSS, %u stack) of 65,536 each\n",
                argv[2], codeEnd, dataEnd, bssStart, symbol("__bss_end") - bssStart, stackTop - symbol("__bss_end"));
  } catch (const std::exception& e) {
    std::cerr << "mzexe: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
