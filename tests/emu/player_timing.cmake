# The player's timing calibration in the emulated PC, on machines of many speeds.
if(TARGET pcsim AND EXISTS ${PROJECT_SOURCE_DIR}/pcsim/machine.cpp AND TARGET player)
  add_library(player_timing_rig STATIC ${CMAKE_CURRENT_SOURCE_DIR}/player_timing_rig.cpp)
  target_link_libraries(player_timing_rig PUBLIC pcspk_lib pcsim)
  target_compile_definitions(player_timing_rig PRIVATE
    PLAYER_BIN="$<TARGET_PROPERTY:player,DOS_BIN>" PLAYER_SYM="$<TARGET_PROPERTY:player,DOS_SYM>")
  add_dependencies(player_timing_rig player)
  pcspk_host_target(player_timing_rig)

  add_executable(player_timing_emu_tests player_timing_test.cpp)
  target_link_libraries(player_timing_emu_tests PRIVATE player_timing_rig GTest::gtest_main)
  pcspk_host_target(player_timing_emu_tests)
  gtest_discover_tests(player_timing_emu_tests TEST_PREFIX "player_timing_emu." DISCOVERY_TIMEOUT 30
                       PROPERTIES TIMEOUT 600)
else()
  message(STATUS "player timing emulator tests: skipped until the emulated PC and the player are built")
endif()
