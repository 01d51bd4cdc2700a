// The BIOS video services a DOS program uses to put text on the screen, carried out by the host at
// the ROM's INT 10h stub: set mode (00h), the cursor's shape (01h), set and get its place (02h,
// 03h), write a character (09h, 0Ah), teletype output (0Eh), get the mode (0Fh) and write a string
// (13h). The machine has no display: the text goes to the same console as DOS's, in the order it
// was written.
#pragma once

#include <cstdint>
#include <string>

namespace pcsim {

class Engine;

// Carries out the INT 10h function in AH, appending any text to `console`. False for a function
// this BIOS does not have (the caller reports it).
bool video_service(Engine& cpu, std::string& console);

}  // namespace pcsim
