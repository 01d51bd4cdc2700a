# The tune program's logic on the host model: reading TuneData, the timer counts and the note
# sequence. The real TUNE.EXE is checked against the same model by the emulator tests.
add_executable(tune_unit_tests tune_reader_test.cpp tune_sequence_test.cpp)
target_link_libraries(tune_unit_tests PRIVATE model_tune GTest::gtest_main)
pcspk_host_target(tune_unit_tests)
gtest_discover_tests(tune_unit_tests TEST_PREFIX "tune.")
