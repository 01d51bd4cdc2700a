# Timing calibration: the real player/timing.cpp against scripted probes and a simulated tick.
add_executable(player_timing_test
  ${CMAKE_CURRENT_SOURCE_DIR}/player_timing_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/player_timing_doubles.cpp
  ${PROJECT_SOURCE_DIR}/player/timing.cpp
  ${PROJECT_SOURCE_DIR}/player/rate_class.cpp)
target_link_libraries(player_timing_test PRIVATE fake_dos GTest::gtest_main)
pcspk_host_target(player_timing_test)
gtest_discover_tests(player_timing_test TEST_PREFIX "player_timing.")
