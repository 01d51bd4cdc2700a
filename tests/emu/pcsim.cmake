# The emulated PC's own tests: small programs of ours (progs.cmake) in pcsim, hand-built
# executables for the loader and the error stops, and `pcspk run` for the exit status.
file(GLOB pcsim_emu_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/pcsim/*.cpp)
add_executable(pcsim_emu_tests ${pcsim_emu_sources})
target_link_libraries(pcsim_emu_tests PRIVATE pcsim pcspk_test_support PkgConfig::SNDFILE GTest::gtest_main)
# TUNE.EXE and sound images made by pcspk, under both clocks (clock_equality_test.cpp).
target_compile_definitions(pcsim_emu_tests PRIVATE TUNE_EXE="$<TARGET_PROPERTY:tune,DOS_EXE>")
add_dependencies(pcsim_emu_tests tune)
# The programs are defined in progs.cmake; their paths are resolved when the build is generated.
foreach(p square duty ticks masked keys config services chain21 divide picmask exit42 straight spinirq spinpwm
        selfmod selfmodw fillmem patcher waitflag waitcount wrap rewritespin sysports bioscall presskey)
  string(TOUPPER ${p} P)
  target_compile_definitions(pcsim_emu_tests PRIVATE
    PROG_${P}_EXE="$<TARGET_PROPERTY:prog_${p},DOS_EXE>" PROG_${P}_SYM="$<TARGET_PROPERTY:prog_${p},DOS_SYM>")
  add_dependencies(pcsim_emu_tests prog_${p})
endforeach()
target_compile_definitions(pcsim_emu_tests PRIVATE PCSPK_EXE="$<TARGET_FILE:pcspk>")
add_dependencies(pcsim_emu_tests pcspk)
pcspk_host_target(pcsim_emu_tests)
pcspk_discover_tests(pcsim_emu_tests pcsim DISCOVERY_TIMEOUT 30)
