// Loadable modules: the optional features that need large libraries (--png: cairo and fontconfig;
// --play: SDL2 and ALSA) are built apart from pcspk and opened with dlopen only when such an
// option is given, so that every other run starts without loading those libraries (some fifty,
// about 5 ms before main). Each module exports one C symbol, its entry: a const struct that begins
// with a ModuleHead and holds the module's functions.
//
// A module is looked for beside pcspk's own executable (/proc/self/exe: the build tree puts the
// modules there) and then in ../lib/pcspk from it (an installed pcspk; cmake/install.cmake puts
// them there). Never in the current folder nor on a path from the environment: that would let
// outside input choose the code pcspk runs.
#pragma once

namespace pcspk {

// What every entry begins with: the interface it was built for, which must be the caller's.
struct ModuleHead {
  unsigned interface_version;
};

struct ModuleInfo {
  const char* name;    // for messages: "picture"
  const char* file;    // "pcspk-picture.so"
  const char* entry;   // the symbol of its entry
  const char* option;  // what needs it, for messages: "--png"
  unsigned interface_version;
};

// The entry of the module, loaded now (if not yet) and to the end of the process. Throws UserError,
// saying where it looked, when the module is missing, cannot be loaded or does not fit.
const void* module_entry(const ModuleInfo& module);

template <class Entry>
const Entry& load_module(const ModuleInfo& module) {
  return *static_cast<const Entry*>(module_entry(module));
}

}  // namespace pcspk
