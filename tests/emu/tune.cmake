# TUNE.EXE in the emulated PC: its port writes, note timing, exit and the sound it makes; and, with
# other blocks in place of TuneData, the same as the host model of its logic (model_tune).
add_executable(tune_emu_tests tune/tune_test.cpp tune/tune_model_test.cpp)
target_link_libraries(tune_emu_tests PRIVATE pcsim model_tune GTest::gtest_main)
target_compile_definitions(tune_emu_tests PRIVATE
  TUNE_EXE="$<TARGET_PROPERTY:tune,DOS_EXE>" TUNE_SYM="$<TARGET_PROPERTY:tune,DOS_SYM>")
add_dependencies(tune_emu_tests tune)
pcspk_host_target(tune_emu_tests)
pcspk_discover_tests(tune_emu_tests tune DISCOVERY_TIMEOUT 30)
