# The real player against the host model of its logic, over tables of inputs: the start-up stages
# at every bank edge, the level table, the pulse table, the calibration from the counts its probes
# returned, the speed factor and the playback set-up.
if(TARGET pcsim AND EXISTS ${PROJECT_SOURCE_DIR}/pcsim/machine.cpp AND TARGET player)
  add_executable(player_model_emu_tests
    ${CMAKE_CURRENT_SOURCE_DIR}/player_model/model_rig.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/player_model/start_up_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/player_model/levels_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/player_model/pulse_table_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/player_model/calibration_test.cpp)
  target_link_libraries(player_model_emu_tests PRIVATE player_emu_rig model_player GTest::gtest_main)
  pcspk_host_target(player_model_emu_tests)
  gtest_discover_tests(player_model_emu_tests TEST_PREFIX player_model_emu. DISCOVERY_TIMEOUT 30
                       PROPERTIES TIMEOUT 600)
endif()
