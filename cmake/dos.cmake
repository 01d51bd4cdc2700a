# Real-mode DOS programs: the host g++ in 16-bit mode, freestanding, linked flat with a linker script
# of the program's own, then wrapped in an MZ header by mkmz.
#
#   add_dos_program(NAME <target> EXE <FILE.EXE> LINKER_SCRIPT <script> SOURCES <files...>
#                   [OWN_ENTRY])
#
# Without OWN_ENTRY the program starts in dos/crt0.S, which calls `program_main`.
# Leaves in the build folder: <FILE.EXE>, <target>.bin (the flat load module), <target>.elf and
# <target>.sym (`nm` output: symbol offsets within the load module, for the emulator tests).

set(DOS_COMPILE_OPTIONS
  -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-pie
  -fno-asynchronous-unwind-tables -fno-stack-protector -nostdlib -fno-threadsafe-statics
  -fno-builtin -fno-tree-loop-distribute-patterns -fno-jump-tables -Wall -Wextra -DDOS_TARGET=1)
set(DOS_LINK_OPTIONS -m16 -nostdlib -static -no-pie -Wl,--build-id=none -Wl,--no-warn-rwx-segments -Wl,-z,noexecstack)

function(dos_target_options target)
  target_compile_options(${target} PRIVATE ${DOS_COMPILE_OPTIONS})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

function(add_dos_program)
  cmake_parse_arguments(P "OWN_ENTRY" "NAME;EXE;LINKER_SCRIPT" "SOURCES" ${ARGN})
  if(NOT P_OWN_ENTRY)
    list(APPEND P_SOURCES $<TARGET_OBJECTS:dos_crt0>)
  endif()
  set(elf ${P_NAME}.elf)
  add_executable(${elf} ${P_SOURCES} $<TARGET_OBJECTS:dos_runtime>)
  dos_target_options(${elf})
  target_link_options(${elf} PRIVATE ${DOS_LINK_OPTIONS} -T ${P_LINKER_SCRIPT})
  set_target_properties(${elf} PROPERTIES LINK_DEPENDS ${P_LINKER_SCRIPT} LINKER_LANGUAGE CXX)
  set(out ${CMAKE_CURRENT_BINARY_DIR})
  add_custom_command(
    OUTPUT ${out}/${P_EXE} ${out}/${P_NAME}.bin ${out}/${P_NAME}.sym
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${elf}> ${out}/${P_NAME}.bin
    COMMAND ${CMAKE_NM} -n $<TARGET_FILE:${elf}> > ${out}/${P_NAME}.sym
    COMMAND mkmz ${out}/${P_NAME}.bin ${out}/${P_NAME}.sym ${out}/${P_EXE}
    DEPENDS ${elf} mkmz
    COMMENT "Wrapping ${P_NAME} in an MZ header: ${P_EXE}")
  add_custom_target(${P_NAME} ALL DEPENDS ${out}/${P_EXE})
  set_target_properties(${P_NAME} PROPERTIES
    DOS_EXE ${out}/${P_EXE} DOS_BIN ${out}/${P_NAME}.bin DOS_SYM ${out}/${P_NAME}.sym)
endfunction()
