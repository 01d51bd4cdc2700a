#include "pcspk/module.h"

#include <dlfcn.h>
#include <fmt/format.h>

#include <filesystem>
#include <system_error>

#include "pcspk/commands.h"

namespace pcspk {
namespace {

namespace fs = std::filesystem;

constexpr const char* kOwnExecutable = "/proc/self/exe";
// Where cmake/install.cmake puts the modules, from the folder of the installed pcspk (bin/).
constexpr const char* kInstalledFolder = "../lib/pcspk";

}  // namespace

const void* module_entry(const ModuleInfo& module) {
  std::error_code ec;
  // The kernel's link names the executable itself, with every symbolic link resolved.
  const fs::path exe = fs::read_symlink(kOwnExecutable, ec);
  if (ec)
    throw UserError(fmt::format("{} needs pcspk's {} module, which is found from pcspk's own location, but {} "
                                "cannot be read: {}",
                                module.option, module.name, kOwnExecutable, ec.message()));
  const fs::path beside = exe.parent_path();
  const fs::path installed = (beside / kInstalledFolder).lexically_normal();
  for (const fs::path& folder : {beside, installed}) {
    const fs::path file = folder / module.file;
    if (!fs::exists(file, ec)) continue;
    const auto refuse = [&](const std::string& why) {
      return UserError(fmt::format("{} needs pcspk's {} module, and {} {}; reinstall pcspk", module.option, module.name,
                                   file.string(), why));
    };
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw refuse(fmt::format("cannot be loaded ({})", ::dlerror()));
    const auto* head = static_cast<const ModuleHead*>(::dlsym(handle, module.entry));
    if (!head) {
      ::dlclose(handle);
      throw refuse(fmt::format("is not one (it has no {})", module.entry));
    }
    if (head->interface_version != module.interface_version) {
      const unsigned theirs = head->interface_version;
      ::dlclose(handle);
      throw refuse(fmt::format("was built for another pcspk (interface {}, not {})", theirs,
                               module.interface_version));
    }
    return head;  // the handle stays open: the module is used to the end of the process
  }
  throw UserError(fmt::format("{} needs pcspk's {} module {}, which is missing: looked in {} and {}; reinstall pcspk",
                              module.option, module.name, module.file, beside.string(), installed.string()));
}

}  // namespace pcspk
