# Our shipped programs in DOSBox: TUNE.EXE, and sound images that the built pcspk makes from test
# sounds (bad_input_support runs it and writes the sounds).
add_executable(dosbox_programs_test ${CMAKE_CURRENT_LIST_DIR}/programs_test.cpp)
target_link_libraries(dosbox_programs_test PRIVATE dosbox_harness bad_input_support GTest::gtest_main)
target_compile_definitions(dosbox_programs_test PRIVATE
  TUNE_EXE="$<TARGET_PROPERTY:tune,DOS_EXE>" PCSPK_BINARY="$<TARGET_FILE:pcspk>"
  DOSBOX_KEYTONE_EXE="${dosbox_keytone_exe}" DOSBOX_TEST_WORK="${CMAKE_CURRENT_BINARY_DIR}/dosbox_runs")
add_dependencies(dosbox_programs_test pcspk tune dosbox_keytone)
pcspk_host_target(dosbox_programs_test)
pcspk_discover_tests(dosbox_programs_test programs DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 300)
