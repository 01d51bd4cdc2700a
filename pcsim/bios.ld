/* The ROM BIOS: one 64 KiB segment at F000:0000, code from offset 0, the reset entry at FFF0. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(rom_reset)

SECTIONS
{
  . = 0;
  /* Code and data in sections of their own, so that a disassembly of the code sections covers
     exactly the code. */
  .text : { *(.text .text.*) }
  .rodata : { *(.rodata .rodata.* .data .data.*) }
  . = 0xFFF0;
  .reset : { *(.reset) }
  .rom_id : { *(.rom_id) }
  ASSERT(ADDR(.rom_id) == 0xFFF5, "the BIOS date must follow the reset jump at F000:FFF5")
  ASSERT(ADDR(.rom_id) + SIZEOF(.rom_id) == 0x10000, "the model byte must end the ROM at F000:FFFE")
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) *(.bss*) }
}
