# The output stage's tables and speaker values, and the interrupt hooks, handler bodies and stop
# protocol, on the host against the stand-in platform.
add_executable(player_output_tests
  ${PROJECT_SOURCE_DIR}/player/output.cpp
  ${PROJECT_SOURCE_DIR}/player/rate_class.cpp
  ${PROJECT_SOURCE_DIR}/player/interrupts.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/player_output/fixture.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/player_output/pulse_table_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/player_output/rate_class_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/player_output/speaker_values_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/player_output/interrupts_test.cpp)
target_include_directories(player_output_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(player_output_tests PRIVATE fake_dos GTest::gtest_main)
pcspk_host_target(player_output_tests)
gtest_discover_tests(player_output_tests TEST_PREFIX player_output.)
