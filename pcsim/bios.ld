/* The ROM BIOS: one 64 KiB segment at F000:0000, code from offset 0, the reset entry at FFF0. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(rom_reset)

SECTIONS
{
  . = 0;
  .text : { *(.text .text.* .rodata .rodata.* .data .data.*) }
  . = 0xFFF0;
  .reset : { *(.reset) }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) *(.bss*) }
}
