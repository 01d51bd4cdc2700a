# The output stage's tables and values on the host model.
add_executable(player_output_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/player_output/pulse_table_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/player_output/rate_class_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/player_output/speaker_values_test.cpp)
target_link_libraries(player_output_tests PRIVATE model_player_output GTest::gtest_main)
pcspk_host_target(player_output_tests)
gtest_discover_tests(player_output_tests TEST_PREFIX player_output.)

# The interrupt hooks, handler bodies, stop protocol and speaker port handling of the C++ player on
# the stand-in platform, until the emulator tests of the real program cover the same faults.
add_executable(player_platform_tests
  ${PROJECT_SOURCE_DIR}/player/output.cpp
  ${PROJECT_SOURCE_DIR}/player/rate_class.cpp
  ${PROJECT_SOURCE_DIR}/player/interrupts.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/player_output/interrupts_fixture.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/player_output/speaker_port_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/player_output/interrupts_test.cpp)
target_include_directories(player_platform_tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(player_platform_tests PRIVATE fake_dos GTest::gtest_main)
pcspk_host_target(player_platform_tests)
gtest_discover_tests(player_platform_tests TEST_PREFIX player_output.)
