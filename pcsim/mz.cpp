/*
 * Converts between the bytes of an MZ header and MzHeader, and builds a header for a one-segment
 * program. Parsing copies the fixed fields first, then checks the sizes against each other and the
 * file, and only then reads the relocation entries. Building goes the other way: the size fields
 * are derived from the module length, and encoding lays the fields out at the same offsets that
 * parsing reads.
 */
#include "pcsim/mz.h"

#include <fmt/format.h>

#include "dos/words.h"
#include "pcsim/symbols.h"

namespace pcsim {

using dos::put_word;
using dos::word_at;

// Inverse of cover(): 3 pages with 100 bytes in the last give 2 * 512 + 100 = 1124, while a
// remainder of 0 counts the last page as full. The early return keeps pages - 1 from going
// negative.
uint32_t MzHeader::covered_size() const {
  if (pages == 0) return 0;
  return last_page_bytes == 0 ? uint32_t(pages) * kPage : uint32_t(pages - 1) * kPage + (last_page_bytes & 0x1FF);
}

// Rounds the page count up and keeps the remainder: 1124 bytes give 3 pages and 100, 1024 give 2
// pages and 0.
void MzHeader::cover(uint32_t file_size) {
  pages = uint16_t((file_size + kPage - 1) / kPage);
  last_page_bytes = uint16_t(file_size % kPage);
}

MzHeader parse_mz(std::span<const uint8_t> file) {
  if (file.size() < MzHeader::kFixedSize)
    throw MzError(fmt::format("the file is {} bytes long, too short for an MZ header ({} bytes)", file.size(),
                              MzHeader::kFixedSize));
  MzHeader h;
  h.signature = word_at(file, 0x00);
  // The byte-swapped signature is accepted too, and stays in h.signature as read.
  if (h.signature != MzHeader::kSignature && h.signature != 0x4D5A)
    throw MzError("not a DOS executable: it does not begin with the signature \"MZ\"");
  h.last_page_bytes = word_at(file, 0x02);
  h.pages = word_at(file, 0x04);
  h.relocation_count = word_at(file, 0x06);
  h.header_paragraphs = word_at(file, 0x08);
  h.min_alloc = word_at(file, 0x0A);
  h.max_alloc = word_at(file, 0x0C);
  h.ss = word_at(file, 0x0E);
  h.sp = word_at(file, 0x10);
  h.checksum = word_at(file, 0x12);
  h.ip = word_at(file, 0x14);
  h.cs = word_at(file, 0x16);
  h.relocation_offset = word_at(file, 0x18);
  h.overlay = word_at(file, 0x1A);

  const uint32_t covered = h.covered_size();
  // Only a claim larger than the file is an error; bytes after the covered part are allowed.
  if (covered > file.size())
    throw MzError(fmt::format("the MZ size fields ({} pages, {} bytes in the last) claim {} bytes, but the file "
                              "holds only {}",
                              h.pages, h.last_page_bytes, covered, file.size()));
  if (h.header_bytes() < MzHeader::kFixedSize)
    throw MzError(fmt::format("the MZ header size field says {} paragraphs, less than the header itself",
                              h.header_paragraphs));
  // This also rejects a page count of 0, since covered is then 0 and the header has at least 32
  // bytes by now.
  if (h.header_bytes() > covered)
    throw MzError(fmt::format("the MZ header size field ({} paragraphs, {} bytes) runs past the {} bytes the "
                              "size fields cover",
                              h.header_paragraphs, h.header_bytes(), covered));
  // Summed in 32 bits, as offset and count at their 16-bit maxima reach 327,675. With no entries
  // the offset is not checked.
  const uint32_t table_end = uint32_t(h.relocation_offset) + 4u * h.relocation_count;
  if (h.relocation_count != 0 && table_end > file.size())
    throw MzError(fmt::format("the relocation table ({} entries at offset {:#x}) runs past the end of the file",
                              h.relocation_count, h.relocation_offset));
  h.relocations.reserve(h.relocation_count);
  for (uint16_t i = 0; i < h.relocation_count; ++i) {
    std::size_t at = h.relocation_offset + 4u * i;
    h.relocations.push_back({word_at(file, at), word_at(file, at + 2)});
  }
  return h;
}

MzHeader tiny_model_header(const SymbolTable& syms, uint32_t module_size) {
  MzHeader h;
  h.header_paragraphs = MzHeader::kPage / 16;
  h.relocation_offset = MzHeader::kFixedSize;
  h.ip = uint16_t(syms.at("_start"));
  h.cs = 0;
  h.ss = uint16_t(syms.at("__mz_stack_para"));
  h.sp = uint16_t(syms.at("__mz_stack_pointer"));
  h.min_alloc = uint16_t(syms.at("__mz_min_alloc"));
  h.max_alloc = uint16_t(syms.at("__mz_max_alloc"));
  // Needs header_paragraphs set above: a 1000-byte module makes 1512 bytes, so 3 pages with 488 in
  // the last.
  h.cover(h.header_bytes() + module_size);
  return h;
}

std::vector<uint8_t> encode_mz(const MzHeader& h) {
  const std::size_t table_end = h.relocation_offset + 4u * h.relocations.size();
  // A relocation table that ends past the declared header enlarges the buffer, so the writes below
  // stay inside it.
  std::size_t size = std::max<std::size_t>(h.header_bytes(), std::max(MzHeader::kFixedSize, table_end));
  std::vector<uint8_t> b(size, 0);
  put_word(b, 0x00, h.signature);
  put_word(b, 0x02, h.last_page_bytes);
  put_word(b, 0x04, h.pages);
  // The count comes from the vector; relocation_count is not consulted.
  put_word(b, 0x06, uint16_t(h.relocations.size()));
  put_word(b, 0x08, h.header_paragraphs);
  put_word(b, 0x0A, h.min_alloc);
  put_word(b, 0x0C, h.max_alloc);
  put_word(b, 0x0E, h.ss);
  put_word(b, 0x10, h.sp);
  put_word(b, 0x12, h.checksum);
  put_word(b, 0x14, h.ip);
  put_word(b, 0x16, h.cs);
  put_word(b, 0x18, h.relocation_offset);
  put_word(b, 0x1A, h.overlay);
  for (std::size_t i = 0; i < h.relocations.size(); ++i) {
    put_word(b, h.relocation_offset + 4 * i, h.relocations[i].offset);
    put_word(b, h.relocation_offset + 4 * i + 2, h.relocations[i].segment);
  }
  return b;
}

}  // namespace pcsim
