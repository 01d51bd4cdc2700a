# pcspk's library: the sound image format, sample encoding, image and player reports, option numbers, the level
# table and the machine table's stand-in image; and the same images through the player's start-up
# stages in the host model.
find_package(nlohmann_json 3 REQUIRED)
add_executable(pcspk_tests
  pcspk/sound_image_test.cpp
  pcspk/sample_encoding_test.cpp
  pcspk/image_report_test.cpp
  pcspk/make_levels_test.cpp
  pcspk/pwm_linearise_test.cpp
  pcspk/player_report_test.cpp
  pcspk/stand_in_image_test.cpp
  pcspk/number_option_test.cpp
  pcspk/trim_test.cpp
  pcspk/compare_check_test.cpp)
target_link_libraries(pcspk_tests PRIVATE pcspk_lib pcspk_test_support nlohmann_json::nlohmann_json GTest::gtest_main)
pcspk_host_target(pcspk_tests)
pcspk_discover_tests(pcspk_tests pcspk)

add_executable(pcspk_player_crosscheck pcspk/player_crosscheck_test.cpp)
target_link_libraries(pcspk_player_crosscheck PRIVATE pcspk_lib pcspk_test_support model_player_image
                      GTest::gtest_main)
pcspk_host_target(pcspk_player_crosscheck)
pcspk_discover_tests(pcspk_player_crosscheck pcspk.crosscheck)
