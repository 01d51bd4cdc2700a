// Unicorn 2.0.1 aborts the whole process when it translates a far CALL or JMP through a register
// (FF /3 or FF /5 with mod = 3, unicorn-engine/unicorn#1716), an encoding that processors reject
// as an invalid opcode. The CPU makes every place in memory where such an instruction could begin
// an exit of the engine: translation ends before it, and a run that reaches it stops there, where
// the machine reports the invalid opcode.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pcsim {

// Linear addresses in `memory` at which such an instruction could begin: the opcode byte's own,
// and that of each prefix byte right before it. Sorted.
std::vector<uint64_t> untranslatable_starts(std::span<const uint8_t> memory);
// The same for the instructions whose opcode byte lies in [from, to) (their prefixes may lie
// before `from`), appended to `starts` unsorted.
void untranslatable_starts(std::span<const uint8_t> memory, std::size_t from, std::size_t to,
                           std::vector<uint64_t>& starts);

// The starts that writing `bytes` at `address` would add: instructions whose opcode or ModRM byte
// is written, or a prefix before their opcode. Looks at `memory` as it is before the write, with
// `bytes` in place. Appended to `starts` unsorted.
void untranslatable_starts_written(std::span<const uint8_t> memory, uint32_t address, std::span<const uint8_t> bytes,
                                   std::vector<uint64_t>& starts);

// Whether the instruction at linear address `at` (prefixes included) is one.
bool untranslatable_at(std::span<const uint8_t> memory, uint32_t at);

}  // namespace pcsim
