# The output stage's tables and values on the host model.
add_executable(player_output_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/player_output/pulse_table_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/player_output/rate_class_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/player_output/speaker_values_test.cpp)
target_link_libraries(player_output_tests PRIVATE model_player_output GTest::gtest_main)
pcspk_host_target(player_output_tests)
gtest_discover_tests(player_output_tests TEST_PREFIX player_output.)

