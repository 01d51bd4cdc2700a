/* The player image: one segment from offset 0. Code first (gaps filled with NOP, 90h), then the
   read-only tables; then, 4 KiB past the last code byte, PlayerState and the other data, the
   handlers' stacks, the 1,024-byte stack and zero padding. Nothing that the player writes while it
   runs shares a 4 KiB page with its code, wherever DOS loads the image (an emulator retranslates a
   page of code at every write into it), but for the few rewrites of the output loops' own code: the
   loop patch that ends them and the pulse page's address in their entry reads.

   A sound image appends its SoundHeader (124 bytes) right after the image, so the image size is
   where the player looks for the header: __sound_position. The padding makes that size 4 more than
   a multiple of 16, so the header ends on a paragraph boundary and bank 0 starts right after it:
   no stored sample byte is skipped.
   The symbols __mz_* are read by mkmz to fill the MZ header. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

SOUND_HEADER_SIZE = 124;
STACK_SIZE = 1024;
CODE_PAGE = 4096;

SECTIONS
{
  . = 0;
  .text : { *(.text.start) *(.text .text.*) } =0x90909090
  __code_end = .;
  .rodata : { *(.rodata .rodata.*) }
  .data ALIGN(__code_end + CODE_PAGE, 16) : {
    *(.data.player_state)
    *(.data .data.*)
    *(.bss .bss.* COMMON)
    . = ALIGN(16);
    __stack_bottom = .;
    . += STACK_SIZE;
    __stack_top = .;
    /* Zero padding up to the next size at which the header would end on a paragraph boundary. */
    . = ALIGN(. + SOUND_HEADER_SIZE, 16) - SOUND_HEADER_SIZE;
  }
  __image_end = .;
  __sound_position = __image_end;
  ASSERT(ADDR(.rodata) + SIZEOF(.rodata) <= ADDR(.data), "the tables must lie below the data")
  ASSERT(ADDR(.data) >= __code_end + CODE_PAGE, "written data must lie 4 KiB past the code")
  ASSERT((__sound_position + SOUND_HEADER_SIZE) % 16 == 0, "the SoundHeader must end on a paragraph boundary")
  ASSERT(__image_end <= 0xFC00, "the player image must leave room in its 64 KiB segment")

  /* The output loops: every branch target of a cycle (its head, each spin's head) on an even
     address, where a processor that fetches 16 bits at a time takes the branch as fast in a probe
     as in its play twin; and each twin the same length (the same code, loops.S). */
  ASSERT(play_cycle % 2 == 0 && play_spin1 % 2 == 0 && play_spin2 % 2 == 0, "byte-count play: a cycle or spin head is odd")
  ASSERT(probe_cycle % 2 == 0 && probe_spin1 % 2 == 0 && probe_spin2 % 2 == 0, "byte-count probe: a cycle or spin head is odd")
  ASSERT(wide_cycle % 2 == 0 && wide_spin1 % 2 == 0 && wide_spin2 % 2 == 0, "word-count play: a cycle or spin head is odd")
  ASSERT(probe_wide_cycle % 2 == 0 && probe_wide_spin1 % 2 == 0 && probe_wide_spin2 % 2 == 0, "word-count probe: a cycle or spin head is odd")
  ASSERT(probe_close - probe_cycle == play_close - play_cycle, "the byte-count probe and play cycles differ in length")
  ASSERT(probe_wide_close - probe_wide_cycle == wide_close - wide_cycle, "the word-count probe and play cycles differ in length")

  __mz_stack_para = __stack_bottom / 16;
  __mz_stack_pointer = __stack_top - __stack_bottom;
  /* The bare player needs nothing beyond its image; the sound image writer sets the minimum that
     each sound needs. All free memory is asked for, as the unpacked samples live there. */
  __mz_min_alloc = 0;
  __mz_max_alloc = 0xFFFF;
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) }
}
