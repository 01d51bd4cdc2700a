# TUNE.EXE in the emulated PC: its port writes, note timing, exit and the sound it makes; and, with
# other blocks in place of TuneData, the same as the host model of its logic (model_tune).
if(TARGET pcsim AND EXISTS ${PROJECT_SOURCE_DIR}/pcsim/machine.cpp)
  add_executable(tune_emu_tests tune_test.cpp tune_model_test.cpp)
  target_link_libraries(tune_emu_tests PRIVATE pcsim model_tune GTest::gtest_main)
  target_compile_definitions(tune_emu_tests PRIVATE
    TUNE_EXE="$<TARGET_PROPERTY:tune,DOS_EXE>" TUNE_SYM="$<TARGET_PROPERTY:tune,DOS_SYM>")
  add_dependencies(tune_emu_tests tune)
  pcspk_host_target(tune_emu_tests)
  gtest_discover_tests(tune_emu_tests TEST_PREFIX "tune_emu." DISCOVERY_TIMEOUT 30)
else()
  message(STATUS "tune emulator tests: skipped until the emulated PC is built")
endif()
