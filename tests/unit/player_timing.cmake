# Timing calibration, speed factor and drift correction on the host model, against scripted probe
# counts and model machines.
add_executable(player_timing_test
  ${CMAKE_CURRENT_SOURCE_DIR}/player_timing/arithmetic_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/player_timing/calibration_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/player_timing/drift_test.cpp)
target_link_libraries(player_timing_test PRIVATE model_player_timing model_player_drift GTest::gtest_main)
pcspk_host_target(player_timing_test)
gtest_discover_tests(player_timing_test TEST_PREFIX "player_timing.")

