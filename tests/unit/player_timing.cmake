# Timing calibration, speed factor and drift correction on the host model, against scripted probe
# counts and model machines.
add_executable(player_timing_test
  ${CMAKE_CURRENT_SOURCE_DIR}/player_timing/arithmetic_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/player_timing/calibration_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/player_timing/drift_test.cpp)
target_link_libraries(player_timing_test PRIVATE model_player_timing model_player_drift GTest::gtest_main)
pcspk_host_target(player_timing_test)
gtest_discover_tests(player_timing_test TEST_PREFIX "player_timing.")

# The C++ player's timing (player/timing.cpp) against scripted probes and a simulated tick on the stand-in
# platform (hooks, waits, masks and their order), until the emulator tests of the real program cover
# the same faults.
add_executable(player_timing_platform_test
  ${CMAKE_CURRENT_SOURCE_DIR}/player_timing_platform_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/player_timing_doubles.cpp
  ${PROJECT_SOURCE_DIR}/player/timing.cpp
  ${PROJECT_SOURCE_DIR}/player/rate_class.cpp)
target_link_libraries(player_timing_platform_test PRIVATE fake_dos GTest::gtest_main)
pcspk_host_target(player_timing_platform_test)
gtest_discover_tests(player_timing_platform_test TEST_PREFIX "player_timing_platform.")
