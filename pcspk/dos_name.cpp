/*
 * Checks file names against the DOS rules, predicts the short names other systems make of them,
 * and makes valid .EXE names. The rules sit in dos_name_problem, which the other public functions
 * except dosbox_short_name and dos_image_name ask first. Everything works on the name's text
 * alone: no folder is searched, so a predicted tail is ~1 whatever files lie beside it. Only the
 * ChosenName from dos_named_output carries a test of an existing file, for the code that writes
 * the image.
 */
#include "pcspk/dos_name.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "pcspk/ascii_letters.h"
#include "pcspk/batch.h"
#include "pcspk/status_line.h"

namespace pcspk {
namespace {

constexpr std::size_t kNameChars = 8;
constexpr std::size_t kExtensionChars = 3;
// Six characters and a tail such as ~1 fill the 8 places.
constexpr std::size_t kTailedChars = 6;  // before ~N in a made-up short name
constexpr std::string_view kSpecials = "!#$%&'()-@^_`{}~";
constexpr std::array<std::string_view, 22> kDevices = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                                       "COM3", "COM4", "COM5", "COM6", "COM7", "COM8",
                                                       "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5",
                                                       "LPT6", "LPT7", "LPT8", "LPT9"};
constexpr std::string_view kClockDevice = "CLOCK$";
constexpr const char* kImageExtension = ".EXE";

bool dos_char(char c) {
  // isalnum is defined only for unsigned char values (and EOF), and the test below 0x80 keeps a
  // locale from letting accented letters in.
  const auto u = static_cast<unsigned char>(c);
  return u < 0x80 && (std::isalnum(u) || kSpecials.find(c) != std::string_view::npos);
}

std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Expects the part before the dot, since a device keeps its meaning under any extension; case does
// not matter.
bool is_device(const std::string& base) {
  const std::string u = upper(base);
  return u == kClockDevice || std::find(kDevices.begin(), kDevices.end(), u) != kDevices.end();
}

std::string printable(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (c == ' ') return "a space";
  if (u < 0x20 || u == 0x7F) return fmt::format("the control character 0x{:02X}", u);
  if (u >= 0x80) return "a character outside ASCII";
  return fmt::format("'{}'", c);
}

// Upper case with only DOS's characters: others dropped, or each run of them made one `with`.
std::string cleaned(std::string_view s, bool replace) {
  std::string out;
  bool in_bad = false;
  for (char c : s) {
    if (dos_char(c)) {
      out += char(std::toupper(static_cast<unsigned char>(c)));
      in_bad = false;
    } else if (replace && c != ' ' && c != '.' && !in_bad) {
      // Spaces and dots vanish without ending a run of bad characters, so "a+ +b" becomes A_B with
      // one underscore.
      out += '_';
      in_bad = true;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> dos_name_problem(const std::string& name) {
  // Splitting at the first dot leaves a second one in the extension, where it is found below.
  // Without a dot the whole name is the base.
  const std::size_t dot = name.find('.');
  const std::string base = name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty()) return std::string("it has nothing before the dot");
  if (ext.find('.') != std::string::npos) return std::string("it has more than one dot");
  for (char c : name)
    if (c != '.' && !dos_char(c)) return fmt::format("it holds {}, which DOS does not allow in a name", printable(c));
  if (base.size() > kNameChars)
    return fmt::format("the part before the dot has {} characters, DOS allows {}", base.size(), kNameChars);
  if (ext.size() > kExtensionChars)
    return fmt::format("the part after the dot has {} characters, DOS allows {}", ext.size(), kExtensionChars);
  if (is_device(base))
    return fmt::format("{} is the name of a DOS device, which DOS opens instead of the file", upper(base));
  return std::nullopt;
}

std::string fat_short_name(const std::string& name) {
  // A valid name keeps its length and gets no ~1.
  if (!dos_name_problem(name)) return upper(name);
  const std::size_t dot = name.rfind('.');
  // A dot in first place starts no extension: ".bashrc" is all base and becomes BASHRC~1.
  const bool has_ext = dot != std::string::npos && dot > 0;
  const std::string base = cleaned(std::string_view(name).substr(0, has_ext ? dot : name.size()), true);
  const std::string ext = has_ext ? cleaned(std::string_view(name).substr(dot + 1), true) : "";
  std::string out = base.substr(0, kTailedChars) + "~1";
  if (!ext.empty()) out += "." + ext.substr(0, kExtensionChars);
  return out;
}

std::string dosbox_short_name(const std::string& name) {
  std::string t;
  for (char c : upper(name))
    if (c != ' ') t += c;
  // Spaces are the only characters dropped so far, so a changed length means there were some.
  bool shorten = t.size() != name.size();
  std::size_t first = t.find('.');
  if (first != std::string::npos && t.size() - first - 1 > kExtensionChars) {
    shorten = true;
    // Leading dots go only in this case, and the first dot must then be looked up again, as
    // positions have moved.
    t.erase(0, t.find_first_not_of('.'));
    first = t.find('.');
  }
  const std::size_t last = t.rfind('.');
  shorten = shorten || (last == std::string::npos ? t.size() : last) > kNameChars;
  if (!shorten) return t;
  // The base ends at the first dot but the extension starts at the last: "a.tar.gz" becomes
  // A~1.GZ.
  std::string out = t.substr(0, std::min(kTailedChars, first == std::string::npos ? t.size() : first)) + "~1";
  if (last != std::string::npos) out += t.substr(last, 1 + kExtensionChars);
  return out;
}

std::string dos_image_name(const std::string& stem, unsigned tail) {
  // Cutting after cleaning keeps dropped characters from using up any of the 8 places.
  std::string base = cleaned(ascii_letters(stem), false).substr(0, kNameChars);
  if (base.empty()) base = "SOUND";
  // Device names have at most 6 characters, so the underscore fits without losing any: NUL becomes
  // NUL_.
  if (is_device(base)) base = base.substr(0, kNameChars - 1) + "_";
  if (tail > 0) {
    const std::string suffix = fmt::format("~{}", tail);
    // The base gives way to the tail: SPEECHDE with tail 12 becomes SPEEC~12. At least one
    // character of the base stays.
    base = base.substr(0, kNameChars - std::min(suffix.size(), kNameChars - 1)) + suffix;
  }
  return base + kImageExtension;
}

std::pair<std::string, std::optional<ChosenName>> dos_named_output(const std::string& output) {
  const std::filesystem::path given(output);
  const std::string name = given.filename().string();
  // A name that is the user's own choice comes back without a ChosenName; a valid name with
  // another extension, such as SONG.COM, still gets a new one.
  if (!dos_name_problem(name) && upper(given.extension().string()) == kImageExtension) return {output, std::nullopt};
  const std::string path = (given.parent_path() / dos_image_name(given.stem().string())).string();
  return {path, ChosenName{is_sound_image,
                           fmt::format("{} is in the way: --dos-name writes an image only as a new file or over an "
                                       "earlier sound image, and this is another file; move it, or give -o that name",
                                       path)}};
}

void warn_about_dos_name(const std::filesystem::path& image) {
  const std::string name = image.filename().string();
  if (auto problem = dos_name_problem(name)) {
    // A device name gets no listing forecast, since DOS would open the device whatever the folder
    // shows.
    if (is_device(image.stem().string())) {
      warn(fmt::format("{} is not a DOS file name: {}. --dos-name writes it as {} instead", name, *problem,
                       dos_image_name(image.stem().string())));
      return;
    }
    const std::string fat = fat_short_name(name), dosbox = dosbox_short_name(name);
    const std::string seen = fat == dosbox
                                 ? fmt::format("DOS will list it as {} (DOSBox and FAT disks shorten it alike)", fat)
                                 : fmt::format("DOSBox will list it as {}, a FAT disk written by Windows or Linux as {}",
                                               dosbox, fat);
    warn(fmt::format("{} is not a DOS file name: {}; {}. --dos-name writes it as {} instead", name, *problem, seen,
                     dos_image_name(image.stem().string())));
    return;
  }
  // Reached only by valid DOS names, so this is a note and not a warning.
  if (upper(image.extension().string()) != kImageExtension)
    note("DOS runs a sound image only under a name ending in .EXE");
}

}  // namespace pcspk
