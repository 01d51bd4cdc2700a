/*
 * Reads a symbol listing into a map from name to value, which then answers lookups by name.
 */
#include "pcsim/symbols.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pcsim {

SymbolTable SymbolTable::parse(std::string_view text) {
  SymbolTable t;
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string value, type, name;
    // A line with fewer than three fields is skipped, so blank lines drop out here as well.
    if (!(ls >> value >> type >> name)) continue;  // undefined symbols have no value
    // A first field that does not begin with a hex number makes stoul throw, which ends the whole
    // parse.
    uint32_t v = uint32_t(std::stoul(value, nullptr, 16));
    // When a name occurs twice, the later line wins.
    t.by_name_[name] = v;
  }
  return t;
}

SymbolTable SymbolTable::load(const std::string& path) {
  std::ifstream f(path);
  if (!f) throw std::runtime_error("cannot read the symbol table " + path);
  std::stringstream ss;
  ss << f.rdbuf();
  return parse(ss.str());
}

std::optional<uint32_t> SymbolTable::find(std::string_view name) const {
  auto it = by_name_.find(name);
  if (it == by_name_.end()) return std::nullopt;
  return it->second;
}

uint32_t SymbolTable::at(std::string_view name) const {
  if (auto v = find(name)) return *v;
  throw std::out_of_range("no symbol named " + std::string(name));
}

}  // namespace pcsim
