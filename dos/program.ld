/* Small DOS programs: one segment from offset 0 holding code, data, bss and a 1,024-byte stack.
   The symbols __mz_* are read by mkmz to fill the MZ header. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
  . = 0;
  .image : {
    *(.text.start)
    *(.text .text.*)
    *(.rodata .rodata.*)
    *(.data .data.*)
    *(.bss .bss.* COMMON)
    . = ALIGN(16);
    __stack_bottom = .;
    . += 1024;
    __stack_top = .;
  }
  __image_end = .;
  __mz_stack_para = __stack_bottom / 16;
  __mz_stack_pointer = __stack_top - __stack_bottom;
  __mz_min_alloc = 0;
  __mz_max_alloc = 0xFFFF;
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) }
}
