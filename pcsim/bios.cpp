#include "pcsim/bios.h"

#include <array>
#include <string_view>

#include "dos/words.h"
#include "pcsim/engine.h"
#include "pcsim/symbols.h"
#include "pcsim/vectors.h"

namespace pcsim {

// Generated at build time from pcsim/bios.S: the 64 KiB ROM and its `nm -n` listing.
extern const std::span<const uint8_t> kBiosRom;
extern const std::span<const uint8_t> kBiosSymbols;

namespace bios {

namespace {

using dos::put_word;

constexpr int kVectors = 256;

// What the BIOS reports: a floppy drive and an 80x25 colour display, 640 KiB, video mode 3.
constexpr uint16_t kEquipmentWord = 0x0021;
constexpr uint16_t kConventionalKiB = 640;
constexpr uint8_t kTextMode = 0x03;
constexpr uint16_t kTextColumns = 80;
constexpr uint8_t kTextRows = 25;
constexpr uint16_t kColourCrtc = 0x3D4;
constexpr uint16_t kColourCursor = 0x0607;  // scan lines 6-7 of the colour adapter's 8
// The model byte at F000:FFFE of a machine whose BIOS lacks INT 15h C0h: an XT's.
constexpr uint8_t kModelWithoutConfig = 0xFE;

RomLayout read_layout() {
  const auto syms = SymbolTable::parse(
      std::string_view(reinterpret_cast<const char*>(kBiosSymbols.data()), kBiosSymbols.size()));
  auto at = [&](std::string_view name) { return uint16_t(syms.at(name)); };
  return RomLayout{
      .default_iret = at("rom_default_iret"),
      .int00 = at("rom_int00"),
      .int08 = at("rom_int08"),
      .int09 = at("rom_int09"),
      .int15 = at("rom_int15"),
      .int20 = at("rom_int20"),
      .int21 = at("rom_int21"),
      .int10 = at("rom_int10"),
      .int11 = at("rom_int11"),
      .int12 = at("rom_int12"),
      .int13 = at("rom_int13"),
      .int14 = at("rom_int14"),
      .int16 = at("rom_int16"),
      .int17 = at("rom_int17"),
      .int1a = at("rom_int1a"),
      .key_wait = at("rom_key_wait"),
      .key_wait_end = at("rom_key_wait_end"),
      .lacking13 = at("rom_lacking_int13"),
      .lacking14 = at("rom_lacking_int14"),
      .lacking16 = at("rom_lacking_int16"),
      .lacking17 = at("rom_lacking_int17"),
      .lacking1a = at("rom_lacking_int1a"),
      .config_table = at("rom_config_table"),
      .config_model = at("rom_config_model"),
      .config_submodel = at("rom_config_submodel"),
      .config_supported = at("rom_config_supported"),
      .model_byte = at("rom_model_byte"),
  };
}

}  // namespace

const RomLayout& layout() {
  static const RomLayout l = read_layout();
  return l;
}

std::optional<HostCall> host_service_at(uint16_t offset) {
  const RomLayout& l = layout();
  if (offset == l.int00) return HostCall{HostService::Divide, kIntDivide};
  if (offset == l.int20) return HostCall{HostService::Terminate, kIntTerminate};
  if (offset == l.int21) return HostCall{HostService::Dos, kIntDos};
  if (offset == l.int10) return HostCall{HostService::Video, kIntVideo};
  if (offset == l.lacking13) return HostCall{HostService::Lacking, kIntDisk};
  if (offset == l.lacking14) return HostCall{HostService::Lacking, kIntSerial};
  if (offset == l.lacking16) return HostCall{HostService::Lacking, kIntKeyService};
  if (offset == l.lacking17) return HostCall{HostService::Lacking, kIntPrinter};
  if (offset == l.lacking1a) return HostCall{HostService::Lacking, kIntTimeOfDay};
  return std::nullopt;
}

bool in_key_wait(uint16_t offset) { return offset >= layout().key_wait && offset < layout().key_wait_end; }

void power_on(Engine& cpu, const Config& config) {
  const RomLayout& l = layout();

  std::vector<uint8_t> rom(kBiosRom.begin(), kBiosRom.end());
  rom.resize(kMemorySize - kRomBase, 0);
  rom[l.config_model] = config.model_byte.value_or(kModelWithoutConfig);
  rom[l.config_submodel] = config.submodel;
  rom[l.config_supported] = config.model_byte.has_value();
  rom[l.model_byte] = config.model_byte.value_or(kModelWithoutConfig);
  cpu.write(kRomBase, rom);

  std::vector<uint8_t> low(linear(kDataSegment, 0) + 0x100, 0);
  std::array<uint16_t, kVectors> vectors;
  vectors.fill(l.default_iret);
  vectors[kIntDivide] = l.int00;
  vectors[kIntTimer] = l.int08;
  vectors[kIntKeyboard] = l.int09;
  vectors[kIntSystem] = l.int15;
  vectors[kIntVideo] = l.int10;
  vectors[kIntEquipment] = l.int11;
  vectors[kIntMemorySize] = l.int12;
  vectors[kIntDisk] = l.int13;
  vectors[kIntSerial] = l.int14;
  vectors[kIntKeyService] = l.int16;
  vectors[kIntPrinter] = l.int17;
  vectors[kIntTimeOfDay] = l.int1a;
  vectors[kIntTerminate] = l.int20;
  vectors[kIntDos] = l.int21;
  for (int n = 0; n < kVectors; ++n) {
    put_word(low, 4 * n, vectors[n]);
    put_word(low, 4 * n + 2, kRomSegment);
  }

  const uint32_t bda = linear(kDataSegment, 0);
  put_word(low, bda + kEquipment, kEquipmentWord);
  put_word(low, bda + kMemoryKiB, kConventionalKiB);
  put_word(low, bda + kKeyHead, kKeyBuffer);
  put_word(low, bda + kKeyTail, kKeyBuffer);
  put_word(low, bda + kKeyBufferStart, kKeyBuffer);
  put_word(low, bda + kKeyBufferLimit, kKeyBufferEnd);
  low[bda + kVideoMode] = kTextMode;
  put_word(low, bda + kVideoColumns, kTextColumns);
  put_word(low, bda + kVideoPort, kColourCrtc);
  put_word(low, bda + kCursorShape, kColourCursor);
  low[bda + kVideoRows] = kTextRows - 1;
  cpu.write(0, low);
}

}  // namespace bios
}  // namespace pcsim
