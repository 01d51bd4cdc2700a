// Symbol tables of our DOS programs, as `nm -n` prints them: "<hex value> <type> <name>" per line.
// Values are offsets within the load module (the programs are linked at offset 0).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace pcsim {

class SymbolTable {
 public:
  SymbolTable() = default;
  static SymbolTable parse(std::string_view nm_output);
  static SymbolTable load(const std::string& path);  // throws std::runtime_error if unreadable

  std::optional<uint32_t> find(std::string_view name) const;
  uint32_t at(std::string_view name) const;  // throws std::out_of_range naming the symbol
  bool empty() const { return by_name_.empty(); }

 private:
  std::map<std::string, uint32_t, std::less<>> by_name_;
};

}  // namespace pcsim
