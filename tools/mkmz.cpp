// Build step: wraps a flat tiny-model load module in an MZ header.
//   mkmz MODULE.bin MODULE.sym OUT.EXE
// The header values come from the linker's symbols: _start (entry), __mz_stack_para and
// __mz_stack_pointer (initial SS, relative, and SP), __mz_min_alloc and __mz_max_alloc.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "pcsim/mz.h"
#include "pcsim/symbols.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: mkmz MODULE.bin MODULE.sym OUT.EXE\n");
    return 2;
  }
  try {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
    std::vector<uint8_t> module((std::istreambuf_iterator<char>(in)), {});
    auto syms = pcsim::SymbolTable::load(argv[2]);

    auto h = pcsim::tiny_model_header(syms, uint32_t(module.size()));
    auto bytes = pcsim::encode_mz(h);

    std::string tmp = std::string(argv[3]) + ".tmp";
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      out.write(reinterpret_cast<const char*>(module.data()), std::streamsize(module.size()));
      if (!out) throw std::runtime_error("cannot write " + tmp);
    }
    std::filesystem::rename(tmp, argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkmz: %s\n", e.what());
    return 1;
  }
  return 0;
}
