# A sound image puts the machine back: MACHSTAT.EXE's reports from before and after the image, which
# starts with the gate of timer 2 set by GATEON.EXE.
add_executable(dosbox_putback_test ${CMAKE_CURRENT_LIST_DIR}/putback_test.cpp)
target_link_libraries(dosbox_putback_test PRIVATE dosbox_harness bad_input_support GTest::gtest_main)
get_target_property(dosbox_machstat_exe dosbox_machstat DOS_EXE)
get_target_property(dosbox_gateon_exe dosbox_gateon DOS_EXE)
target_compile_definitions(dosbox_putback_test PRIVATE
  PCSPK_BINARY="$<TARGET_FILE:pcspk>" DOSBOX_MACHSTAT_EXE="${dosbox_machstat_exe}"
  DOSBOX_GATEON_EXE="${dosbox_gateon_exe}"
  DOSBOX_TEST_WORK="${CMAKE_CURRENT_BINARY_DIR}/dosbox_runs")
add_dependencies(dosbox_putback_test pcspk dosbox_machstat dosbox_gateon)
pcspk_host_target(dosbox_putback_test)
pcspk_discover_tests(dosbox_putback_test putback DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 300)
