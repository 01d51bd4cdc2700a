# The tune program's logic on the host: reading TuneData, tones and the main sequence against the
# stand-in platform.
add_executable(tune_unit_tests tune_reader_test.cpp tune_player_test.cpp)
target_link_libraries(tune_unit_tests PRIVATE tune_player fake_dos GTest::gtest_main)
pcspk_host_target(tune_unit_tests)
gtest_discover_tests(tune_unit_tests TEST_PREFIX "tune.")
