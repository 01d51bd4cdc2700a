// The DOS MZ executable header: reading, checking and writing it.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace pcsim {

struct MzRelocation {
  uint16_t offset;
  uint16_t segment;
};

struct MzHeader {
  static constexpr uint16_t kSignature = 0x5A4D;  // "MZ"
  static constexpr std::size_t kFixedSize = 0x1C;  // the fields up to the relocation table
  static constexpr std::size_t kPage = 512;

  uint16_t signature = kSignature;
  uint16_t last_page_bytes = 0;  // bytes in the last page, 0 = a full page
  uint16_t pages = 0;            // 512-byte pages covered, header included
  uint16_t relocation_count = 0;
  uint16_t header_paragraphs = 0;
  uint16_t min_alloc = 0;  // extra paragraphs needed beyond the load module
  uint16_t max_alloc = 0;  // extra paragraphs wanted
  uint16_t ss = 0;         // relative to the load segment
  uint16_t sp = 0;
  uint16_t checksum = 0;
  uint16_t ip = 0;
  uint16_t cs = 0;  // relative to the load segment
  uint16_t relocation_offset = 0;
  uint16_t overlay = 0;
  std::vector<MzRelocation> relocations;

  // Bytes the size fields cover, header included, as DOS computes it.
  uint32_t covered_size() const;
  uint32_t header_bytes() const { return uint32_t(header_paragraphs) * 16; }
  // Sets pages and last_page_bytes so that they cover `file_size` bytes.
  void cover(uint32_t file_size);
};

struct MzError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads the header of an MZ file. Throws MzError naming what is wrong: too short, no signature,
// size fields claiming more than the file holds, header or relocation table outside the file.
MzHeader parse_mz(std::span<const uint8_t> file);

class SymbolTable;
// The header our build gives a flat one-segment load module of `module_size` bytes: 512-byte header,
// no relocations, CS:IP = 0:_start, SS:SP = __mz_stack_para:__mz_stack_pointer, allocation from
// __mz_min_alloc and __mz_max_alloc (linker symbols of the program). Throws std::out_of_range
// naming a missing symbol.
MzHeader tiny_model_header(const SymbolTable& symbols, uint32_t module_size);

// The header as bytes, padded with zeros to header_paragraphs × 16.
std::vector<uint8_t> encode_mz(const MzHeader& h);

}  // namespace pcsim
