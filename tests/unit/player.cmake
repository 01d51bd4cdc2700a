# The player's start-up stages (sound header, banks, unpacking), its level table and its notice
# check, on the host model.
add_executable(player_spine_tests
  ${CMAKE_CURRENT_SOURCE_DIR}/player/fixture.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/player/image_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/player/decisions_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/player/levels_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/player/notice_test.cpp)
target_link_libraries(player_spine_tests PRIVATE model_player_run GTest::gtest_main)
pcspk_host_target(player_spine_tests)
gtest_discover_tests(player_spine_tests TEST_PREFIX "player_spine.")
