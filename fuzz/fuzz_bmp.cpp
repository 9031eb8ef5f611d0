// The BMP reader through the emulated DOS files, as the cursor uses it:
// the header reader first, then the loader, in a mode the input chooses.
// A run-time error (read past the end) is a correct outcome; any other
// error number, a crash or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "fuzz/picture_input.h"
#include "imagefile/imagefile.h"
#include "platform/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::PictureInput input;
  if (!fuzzing::PreparePicture(data, size, input)) return 0;
  fuzzing::WriteScratchFile("CURSEUR.BMP", input.file, input.fileBytes);
  try {
    imagefile::BmpRecord record;
    record.FileName.Assign("Curseur.bmp");
    imagefile::ReadBmpHeader(record);
    imagefile::LoadBmp(record, input.setMode);
  } catch (const machine::ProgramEnd& end) {
    if (end.code != rt::kReadPastEnd) fuzzing::Finding("run-time error other than 100");
  }
  fuzzing::CloseStrayFiles();
  return 0;
}
