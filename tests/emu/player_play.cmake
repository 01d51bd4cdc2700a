# The real player's output loops, stop protocol and sound in the emulated PC.
if(TARGET pcsim AND EXISTS ${PROJECT_SOURCE_DIR}/pcsim/machine.cpp AND TARGET player)
  # The rig that stops the real player at its routines and labels; the other player tests use it too.
  add_library(player_emu_rig STATIC ${CMAKE_CURRENT_SOURCE_DIR}/player_play/rig.cpp)
  target_link_libraries(player_emu_rig PUBLIC pcspk_lib pcsim model_player_output)
  target_compile_definitions(player_emu_rig PRIVATE
    PLAYER_BIN="$<TARGET_PROPERTY:player,DOS_BIN>" PLAYER_SYM="$<TARGET_PROPERTY:player,DOS_SYM>")
  add_dependencies(player_emu_rig player)
  pcspk_host_target(player_emu_rig)

  add_executable(player_play_emu_tests
    ${CMAKE_CURRENT_SOURCE_DIR}/player_play/cycles_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/player_play/stop_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/player_play/drift_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/player_play/discipline_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/player_play/sound_test.cpp)
  target_link_libraries(player_play_emu_tests PRIVATE player_emu_rig GTest::gtest_main)
  pcspk_host_target(player_play_emu_tests)
  gtest_discover_tests(player_play_emu_tests TEST_PREFIX player_play_emu. DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 600)
else()
  message(STATUS "player play emulator tests: skipped until the emulated PC and the player are built")
endif()
