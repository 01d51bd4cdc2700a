# The real PLAYER in the emulated PC, stopped at its routines and labels, with PlayerState and the
# samples read through player.sym.

# The rig that stops the real player at its routines and labels; most of the player tests use it.
add_library(player_emu_rig STATIC player_play/rig.cpp)
target_link_libraries(player_emu_rig PUBLIC pcspk_lib pcsim model_player_output)
target_compile_definitions(player_emu_rig PRIVATE
  PLAYER_BIN="$<TARGET_PROPERTY:player,DOS_BIN>" PLAYER_SYM="$<TARGET_PROPERTY:player,DOS_SYM>")
add_dependencies(player_emu_rig player)
pcspk_host_target(player_emu_rig)

# Its start-up stages inside test sound images, stopped where calibration begins.
add_executable(player_start_up_emu_tests
  player_start_up/rig.cpp
  player_start_up/level_model.cpp
  player_start_up/start_up_test.cpp
  player_start_up/decisions_test.cpp)
target_link_libraries(player_start_up_emu_tests PRIVATE pcspk_lib pcsim model_player_levels GTest::gtest_main)
target_compile_definitions(player_start_up_emu_tests PRIVATE
  PLAYER_BIN="$<TARGET_PROPERTY:player,DOS_BIN>" PLAYER_SYM="$<TARGET_PROPERTY:player,DOS_SYM>")
add_dependencies(player_start_up_emu_tests player)
pcspk_host_target(player_start_up_emu_tests)
pcspk_discover_tests(player_start_up_emu_tests player.start_up DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 300)

# Against the host model of its logic, over tables of inputs: the start-up stages at every bank
# edge, the level table, the pulse table, the calibration from the counts its probes returned, the
# speed factor and the playback set-up.
add_executable(player_model_emu_tests
  player_model/model_rig.cpp
  player_model/start_up_test.cpp
  player_model/levels_test.cpp
  player_model/pulse_table_test.cpp
  player_model/calibration_test.cpp)
target_link_libraries(player_model_emu_tests PRIVATE player_emu_rig model_player GTest::gtest_main)
pcspk_host_target(player_model_emu_tests)
pcspk_discover_tests(player_model_emu_tests player.model DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 600)

# Its use of the machine: its hooks, the stop levers and handler bodies, the drift handler tick by
# tick, port 0x61, how the probes are run and the machine class.
add_executable(player_platform_emu_tests
  player_platform/platform.cpp
  player_platform/hooks_test.cpp
  player_platform/levers_test.cpp
  player_platform/drift_test.cpp
  player_platform/speaker_port_test.cpp
  player_platform/probes_test.cpp)
target_link_libraries(player_platform_emu_tests PRIVATE player_emu_rig model_player_drift model_player_interrupts
  GTest::gtest_main)
pcspk_host_target(player_platform_emu_tests)
pcspk_discover_tests(player_platform_emu_tests player.platform DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 600)

# Its output loops, stop protocol and sound, and the interrupts a run needs.
add_executable(player_play_emu_tests
  player_play/cycles_test.cpp
  player_play/stop_test.cpp
  player_play/drift_test.cpp
  player_play/discipline_test.cpp
  player_play/sound_test.cpp
  player_play/interrupts_test.cpp)
target_link_libraries(player_play_emu_tests PRIVATE player_emu_rig model_player_interrupts GTest::gtest_main)
pcspk_host_target(player_play_emu_tests)
pcspk_discover_tests(player_play_emu_tests player.play DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 600)

# Its timing calibration on machines of many speeds (the rig is the timing bench's too).
add_library(player_timing_rig STATIC player_timing/player_timing_rig.cpp)
target_link_libraries(player_timing_rig PUBLIC pcspk_lib pcsim)
target_compile_definitions(player_timing_rig PRIVATE
  PLAYER_BIN="$<TARGET_PROPERTY:player,DOS_BIN>" PLAYER_SYM="$<TARGET_PROPERTY:player,DOS_SYM>")
add_dependencies(player_timing_rig player)
pcspk_host_target(player_timing_rig)

add_executable(player_timing_emu_tests player_timing/player_timing_test.cpp)
target_link_libraries(player_timing_emu_tests PRIVATE player_timing_rig GTest::gtest_main)
pcspk_host_target(player_timing_emu_tests)
pcspk_discover_tests(player_timing_emu_tests player.timing DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 600)
