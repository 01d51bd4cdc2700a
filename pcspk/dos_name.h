// DOS file names: at most 8 characters, a dot and at most 3 more, of the characters DOS accepts,
// and not the name of a DOS device (NUL.EXE opens the null device, not a file). A sound image
// under any other name cannot be typed at the DOS prompt; copied or mounted, it shows up under a
// short name that DOSBox or Windows make up (SPEECH~1.EXE for speech-demo.exe).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "pcspk/output_file.h"

namespace pcspk {

// What makes `name` (a file name without folder) no DOS name, or nothing when it is one.
std::optional<std::string> dos_name_problem(const std::string& name);

// The short name a FAT disk written by Windows or Linux gives a long or odd name, which DOS lists:
// upper case, spaces and all dots but the last dropped, other characters DOS refuses made _, the
// first 6 characters and ~1, the first 3 of the extension. A DOS name is only put in upper case.
std::string fat_short_name(const std::string& name);

// The name DOSBox (0.74) lists a file of its mounted host folder under: upper case, spaces dropped,
// and shortened (at most 6 characters up to the first dot, ~1, the first 3 after the last dot) only
// when spaces went, more than 3 characters follow the first dot or more than 8 precede the last;
// other characters, DOS's or not, stay as they are.
std::string dosbox_short_name(const std::string& name);

// A DOS name for a sound image made from `stem` (a file name without extension): upper case,
// characters DOS refuses dropped, cut to 8, ending in .EXE; SOUND.EXE if nothing is left. `tail`
// above 0 ends the name part in ~tail instead, for names that come out alike.
std::string dos_image_name(const std::string& stem, unsigned tail = 0);

// Where --dos-name writes the image named `output`: there when its name is a DOS .EXE name already,
// else under dos_image_name() of it in the same folder, a name of pcspk's (an earlier sound image
// there is replaced, nothing else).
std::pair<std::string, std::optional<ChosenName>> dos_named_output(const std::string& output);

// The notes `pcspk make` gives about the name of an image it wrote as a file: not a DOS name (and
// what DOS will call it), or not ending in .EXE.
void warn_about_dos_name(const std::filesystem::path& image);

}  // namespace pcspk
