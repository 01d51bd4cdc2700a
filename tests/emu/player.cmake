# The player's start-up stages in the emulated PC: the real PLAYER image inside test sound images,
# stopped where calibration begins, with PlayerState and the samples read through player.sym.
if(TARGET pcsim AND EXISTS ${PROJECT_SOURCE_DIR}/pcsim/machine.cpp AND TARGET player)
  add_executable(player_spine_emu_tests
    ${CMAKE_CURRENT_SOURCE_DIR}/player_spine/rig.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/player_spine/level_model.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/player_spine/start_up_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/player_spine/decisions_test.cpp)
  target_link_libraries(player_spine_emu_tests PRIVATE pcspk_lib pcsim model_player_levels GTest::gtest_main)
  target_compile_definitions(player_spine_emu_tests PRIVATE
    PLAYER_BIN="$<TARGET_PROPERTY:player,DOS_BIN>" PLAYER_SYM="$<TARGET_PROPERTY:player,DOS_SYM>")
  add_dependencies(player_spine_emu_tests player)
  pcspk_host_target(player_spine_emu_tests)
  gtest_discover_tests(player_spine_emu_tests TEST_PREFIX "player_spine_emu." DISCOVERY_TIMEOUT 30
                       PROPERTIES TIMEOUT 300)
else()
  message(STATUS "player spine emulator tests: skipped until the emulated PC and the player are built")
endif()
