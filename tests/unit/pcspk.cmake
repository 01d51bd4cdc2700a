# pcspk: the sound image format, sample encoding, image reports, and the built command line.
find_package(nlohmann_json 3 REQUIRED)
add_executable(pcspk_tests
  ${CMAKE_CURRENT_LIST_DIR}/pcspk/support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pcspk/sound_image_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pcspk/sample_encoding_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pcspk/image_report_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pcspk/cli_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pcspk/output_targets_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pcspk/play_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pcspk/dos_name_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pcspk/batch_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pcspk/make_options_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pcspk/make_levels_test.cpp)
target_link_libraries(pcspk_tests PRIVATE pcspk_lib nlohmann_json::nlohmann_json PkgConfig::SNDFILE GTest::gtest_main)
target_compile_definitions(pcspk_tests PRIVATE PCSPK_BINARY="$<TARGET_FILE:pcspk>"
                           DEMO_WAV="${PROJECT_SOURCE_DIR}/examples/demo.wav")
add_dependencies(pcspk_tests pcspk)
pcspk_host_target(pcspk_tests)
gtest_discover_tests(pcspk_tests)

# The same images through the player's start-up stages in the host model.
add_executable(pcspk_player_crosscheck
  ${CMAKE_CURRENT_LIST_DIR}/pcspk/support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pcspk/player_crosscheck_test.cpp)
target_link_libraries(pcspk_player_crosscheck PRIVATE pcspk_lib model_player_image GTest::gtest_main)
target_compile_definitions(pcspk_player_crosscheck PRIVATE PCSPK_BINARY="$<TARGET_FILE:pcspk>")
pcspk_host_target(pcspk_player_crosscheck)
gtest_discover_tests(pcspk_player_crosscheck)
