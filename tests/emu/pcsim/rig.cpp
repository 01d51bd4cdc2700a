#include "rig.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace pcsim_test {

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot open " + path);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

Rig::Rig(Program program, pcsim::Config config)
    : machine_(std::make_unique<pcsim::Machine>(std::move(config))), symbols_(pcsim::SymbolTable::load(program.sym)) {
  machine_->load(read_file(program.exe));
}

uint32_t Rig::address(std::string_view symbol) const {
  return uint32_t(machine_->load_segment()) * 16 + symbols_.at(symbol);
}

void Rig::write8(std::string_view symbol, uint8_t value) {
  const uint8_t b[] = {value};
  machine_->write(address(symbol), b);
}

void Rig::write16(std::string_view symbol, uint16_t value) {
  const uint8_t b[] = {uint8_t(value), uint8_t(value >> 8)};
  machine_->write(address(symbol), b);
}

void Rig::write32(std::string_view symbol, uint32_t value) {
  const uint8_t b[] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  machine_->write(address(symbol), b);
}

std::vector<uint8_t> HandBuilt::build() const {
  pcsim::MzHeader h = header;
  h.relocation_offset = pcsim::MzHeader::kFixedSize;
  const std::size_t table_end = h.relocation_offset + 4 * h.relocations.size();
  if (h.header_paragraphs == 0) h.header_paragraphs = uint16_t(std::max<std::size_t>(2, (table_end + 15) / 16));
  h.cover(uint32_t(h.header_bytes() + module.size()));
  std::vector<uint8_t> file = pcsim::encode_mz(h);
  file.insert(file.end(), module.begin(), module.end());
  file.insert(file.end(), trailing.begin(), trailing.end());
  return file;
}

HandBuilt program_of(std::vector<uint8_t> code) {
  HandBuilt b;
  constexpr uint16_t kStack = 0x100;
  const uint16_t code_paragraphs = uint16_t((code.size() + 15) / 16);
  b.module = std::move(code);
  b.module.resize(std::size_t(code_paragraphs) * 16 + kStack, 0);
  b.header.ss = code_paragraphs;
  b.header.sp = kStack;
  b.header.max_alloc = 0xFFFF;
  return b;
}

}  // namespace pcsim_test
