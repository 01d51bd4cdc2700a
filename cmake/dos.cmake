# Real-mode DOS programs: GNU assembler sources (`.code16`, `.arch i8086` in each), linked flat with a
# linker script of the program's own, then wrapped in an MZ header by mkmz.
#
#   add_dos_program(NAME <target> EXE <FILE.EXE> LINKER_SCRIPT <script> SOURCES <files...>
#                   [INCLUDES <dirs...>] [DEPENDS <targets...>])
#
# Leaves in the build folder: <FILE.EXE>, <target>.bin (the flat load module), <target>.elf and
# <target>.sym (`nm` output: symbol offsets within the load module, for the emulator tests).

# The assembler sees 32-bit ELF objects; each source says `.code16` itself.
set(DOS_ASM_OPTIONS -m32 -Wa,--fatal-warnings)
set(DOS_LINK_OPTIONS -m32 -nostdlib -static -no-pie -Wl,--build-id=none -Wl,--no-warn-rwx-segments
    -Wl,-z,noexecstack -Wl,-m,elf_i386)

function(add_dos_program)
  cmake_parse_arguments(P "" "NAME;EXE;LINKER_SCRIPT" "SOURCES;INCLUDES;DEPENDS" ${ARGN})
  set(elf ${P_NAME}.elf)
  add_executable(${elf} ${P_SOURCES})
  target_compile_options(${elf} PRIVATE ${DOS_ASM_OPTIONS})
  target_include_directories(${elf} PRIVATE ${PROJECT_SOURCE_DIR} ${P_INCLUDES})
  target_link_options(${elf} PRIVATE ${DOS_LINK_OPTIONS} -T ${P_LINKER_SCRIPT})
  set_target_properties(${elf} PROPERTIES LINK_DEPENDS ${P_LINKER_SCRIPT} LINKER_LANGUAGE C)
  if(P_DEPENDS)
    add_dependencies(${elf} ${P_DEPENDS})
  endif()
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
    DOS_EXE ${out}/${P_EXE} DOS_BIN ${out}/${P_NAME}.bin DOS_SYM ${out}/${P_NAME}.sym
    DOS_ELF $<TARGET_FILE:${elf}>)
endfunction()

# Options for an assembler object of real-mode code outside add_dos_program (the emulated PC's ROM).
function(dos_target_options target)
  target_compile_options(${target} PRIVATE ${DOS_ASM_OPTIONS})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()
