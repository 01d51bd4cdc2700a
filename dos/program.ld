/* Small DOS programs: one segment from offset 0 holding code, read-only data, data, bss and a
   1,024-byte stack, each in an output section of its own, so that a disassembly of .text covers
   exactly the code. Gaps in the code are filled with NOP (90h).
   The symbols __mz_* are read by mkmz to fill the MZ header. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_SIZE = 1024;

SECTIONS
{
  . = 0;
  .text : { *(.text.start) *(.text .text.*) } =0x90909090
  .rodata : { *(.rodata .rodata.*) }
  /* Data, bss and stack in one output section with contents: the load module is flat, so the
     zeros of bss and stack are bytes of the file. */
  .data : {
    *(.data .data.*)
    *(.bss .bss.* COMMON)
    . = ALIGN(16);
    __stack_bottom = .;
    . += STACK_SIZE;
    __stack_top = .;
    LONG(0)     /* contents, so that the section is written even without .data */
  }
  __image_end = .;
  __mz_stack_para = __stack_bottom / 16;
  __mz_stack_pointer = __stack_top - __stack_bottom;
  __mz_min_alloc = 0;
  __mz_max_alloc = 0xFFFF;
  ASSERT(__image_end <= 0xFC00, "the program must leave room in its 64 KiB segment")
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) }
}
