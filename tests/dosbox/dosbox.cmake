# DOSBox harness: our EXEs run in Debian's DOSBox 0.74, headless, with the speaker captured to WAV.
# dosbox_harness (harness.h, capture.h) is for any test that wants a program's sound from DOSBox.

set(dosbox_progs ${CMAKE_CURRENT_LIST_DIR}/progs)
# In assembler, on the small-program entry (dos/crt0.S) and the tick and tone helpers of pc.S.
foreach(p pittone keytone tickwait exitwith machstat gateon)
  string(TOUPPER ${p} P)
  add_dos_program(NAME dosbox_${p} EXE ${P}.EXE LINKER_SCRIPT ${PROJECT_SOURCE_DIR}/dos/program.ld
                  SOURCES ${PROJECT_SOURCE_DIR}/dos/crt0.S ${dosbox_progs}/pc.S ${dosbox_progs}/${p}.S)
endforeach()

# Preloaded into DOSBox: wraps SDL_PollEvent to start the capture, fast-forward and type keys.
add_library(sdl_inject SHARED ${CMAKE_CURRENT_LIST_DIR}/sdl_inject.c)
target_compile_options(sdl_inject PRIVATE -Wall -Wextra)
target_link_libraries(sdl_inject PRIVATE ${CMAKE_DL_LIBS})

add_library(dosbox_harness STATIC ${CMAKE_CURRENT_LIST_DIR}/harness.cpp ${CMAKE_CURRENT_LIST_DIR}/capture.cpp
            ${CMAKE_CURRENT_LIST_DIR}/pwm.cpp)
target_include_directories(dosbox_harness PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(dosbox_harness PUBLIC fmt::fmt PkgConfig::SNDFILE)
get_target_property(dosbox_tickwait_exe dosbox_tickwait DOS_EXE)
target_compile_definitions(dosbox_harness PRIVATE
  DOSBOX_INJECT_LIB="$<TARGET_FILE:sdl_inject>" DOSBOX_TICKWAIT_EXE="${dosbox_tickwait_exe}")
add_dependencies(dosbox_harness sdl_inject dosbox_tickwait)
pcspk_host_target(dosbox_harness)

add_executable(dosbox_test ${CMAKE_CURRENT_LIST_DIR}/dosbox_test.cpp)
target_link_libraries(dosbox_test PRIVATE dosbox_harness GTest::gtest_main)
get_target_property(dosbox_pittone_exe dosbox_pittone DOS_EXE)
get_target_property(dosbox_keytone_exe dosbox_keytone DOS_EXE)
get_target_property(dosbox_exitwith_exe dosbox_exitwith DOS_EXE)
target_compile_definitions(dosbox_test PRIVATE
  DOSBOX_PITTONE_EXE="${dosbox_pittone_exe}" DOSBOX_KEYTONE_EXE="${dosbox_keytone_exe}"
  DOSBOX_EXITWITH_EXE="${dosbox_exitwith_exe}" DOSBOX_TEST_WORK="${CMAKE_CURRENT_BINARY_DIR}/dosbox_runs")
add_dependencies(dosbox_test dosbox_pittone dosbox_keytone dosbox_exitwith)
pcspk_host_target(dosbox_test)
pcspk_discover_tests(dosbox_test harness PROPERTIES TIMEOUT 300)

# The harness from the command line, for a look at any program's capture.
add_executable(dosbox_run ${CMAKE_CURRENT_LIST_DIR}/dosbox_run.cpp)
target_link_libraries(dosbox_run PRIVATE dosbox_harness CLI11::CLI11)
pcspk_host_target(dosbox_run)
