# The real player's use of the machine in the emulated PC: its hooks, the stop levers and handler
# bodies, the drift handler tick by tick, port 0x61, how the probes are run and the machine class.
if(TARGET pcsim AND EXISTS ${PROJECT_SOURCE_DIR}/pcsim/machine.cpp AND TARGET player)
  add_executable(player_platform_emu_tests
    ${CMAKE_CURRENT_SOURCE_DIR}/player_platform/platform.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/player_platform/hooks_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/player_platform/levers_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/player_platform/drift_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/player_platform/speaker_port_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/player_platform/probes_test.cpp)
  target_link_libraries(player_platform_emu_tests PRIVATE player_emu_rig model_player_drift GTest::gtest_main)
  pcspk_host_target(player_platform_emu_tests)
  gtest_discover_tests(player_platform_emu_tests TEST_PREFIX player_platform_emu. DISCOVERY_TIMEOUT 30
                       PROPERTIES TIMEOUT 600)
endif()
