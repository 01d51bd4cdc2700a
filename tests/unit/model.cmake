# The host models of the DOS programs' logic, on their own.

# The player's start-up stages (sound header, banks, unpacking), its level table and its notice
# check.
add_executable(model_player_start_up_tests
  model/player_start_up/fixture.cpp
  model/player_start_up/image_test.cpp
  model/player_start_up/decisions_test.cpp
  model/player_start_up/levels_test.cpp
  model/player_start_up/notice_test.cpp)
target_link_libraries(model_player_start_up_tests PRIVATE model_player_run GTest::gtest_main)
pcspk_host_target(model_player_start_up_tests)
pcspk_discover_tests(model_player_start_up_tests model.player.start_up)

# The output stage's tables and values.
add_executable(model_player_output_tests
  model/player_output/pulse_table_test.cpp
  model/player_output/rate_class_test.cpp
  model/player_output/speaker_values_test.cpp)
target_link_libraries(model_player_output_tests PRIVATE model_player_output GTest::gtest_main)
pcspk_host_target(model_player_output_tests)
pcspk_discover_tests(model_player_output_tests model.player.output)

# Timing calibration, speed factor and drift correction, against scripted probe counts and model
# machines.
add_executable(model_player_timing_tests
  model/player_timing/arithmetic_test.cpp
  model/player_timing/calibration_test.cpp
  model/player_timing/drift_test.cpp)
target_link_libraries(model_player_timing_tests PRIVATE model_player_timing model_player_drift GTest::gtest_main)
pcspk_host_target(model_player_timing_tests)
pcspk_discover_tests(model_player_timing_tests model.player.timing)

# The interrupt mask a run works with, the bound on its waits for a tick, keys and exit codes.
add_executable(model_player_interrupts_tests model/player_interrupts/interrupts_test.cpp)
target_link_libraries(model_player_interrupts_tests PRIVATE model_player_interrupts GTest::gtest_main)
pcspk_host_target(model_player_interrupts_tests)
pcspk_discover_tests(model_player_interrupts_tests model.player.interrupts)

# The tune program's logic: reading TuneData, the timer counts and the note sequence. The real
# TUNE.EXE is checked against the same model by the emulator tests.
add_executable(model_tune_tests model/tune/tune_reader_test.cpp model/tune/tune_sequence_test.cpp)
target_link_libraries(model_tune_tests PRIVATE model_tune GTest::gtest_main)
pcspk_host_target(model_tune_tests)
pcspk_discover_tests(model_tune_tests model.tune)
