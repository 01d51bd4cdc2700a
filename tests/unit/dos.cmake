# The built DOS programs against the 8086: every executable section of each ELF, disassembled by
# objdump, holds only instructions an 8086 (or 8088) has. Fixtures of instructions the check must
# flag, and of 8086 instructions that look like them, try the check itself.
add_library(dos_8086_forms_8086 OBJECT dos/forms_8086.S)
add_library(dos_8086_forms_later OBJECT dos/forms_later.S)
dos_target_options(dos_8086_forms_8086)
dos_target_options(dos_8086_forms_later)

add_executable(dos_8086_tests dos/check.cpp dos/dos_8086_test.cpp)
target_include_directories(dos_8086_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(dos_8086_tests PRIVATE GTest::gtest_main)
# DOS_ELF names its file through a generator expression of its own: GENEX_EVAL resolves it.
target_compile_definitions(dos_8086_tests PRIVATE
  OBJDUMP="${CMAKE_OBJDUMP}"
  FORMS_8086_OBJECT="$<TARGET_OBJECTS:dos_8086_forms_8086>"
  FORMS_LATER_OBJECT="$<TARGET_OBJECTS:dos_8086_forms_later>"
  TUNE_ELF="$<GENEX_EVAL:$<TARGET_PROPERTY:tune,DOS_ELF>>" PLAYER_ELF="$<GENEX_EVAL:$<TARGET_PROPERTY:player,DOS_ELF>>"
  PITTONE_ELF="$<GENEX_EVAL:$<TARGET_PROPERTY:dosbox_pittone,DOS_ELF>>" KEYTONE_ELF="$<GENEX_EVAL:$<TARGET_PROPERTY:dosbox_keytone,DOS_ELF>>"
  TICKWAIT_ELF="$<GENEX_EVAL:$<TARGET_PROPERTY:dosbox_tickwait,DOS_ELF>>" EXITWITH_ELF="$<GENEX_EVAL:$<TARGET_PROPERTY:dosbox_exitwith,DOS_ELF>>"
  BIOS_ELF="$<TARGET_FILE:pcsim_bios.elf>")
add_dependencies(dos_8086_tests dos_8086_forms_8086 dos_8086_forms_later tune player
                 dosbox_pittone dosbox_keytone dosbox_tickwait dosbox_exitwith pcsim_bios.elf)
pcspk_host_target(dos_8086_tests)
pcspk_discover_tests(dos_8086_tests dos)
