# Both programs on an XT and an AT through `pcspk run --machine`.
if(TARGET bad_input_support)
  add_executable(old_machines_tests old_machines_test.cpp)
  target_link_libraries(old_machines_tests PRIVATE bad_input_support GTest::gtest_main)
  target_compile_definitions(old_machines_tests PRIVATE
    PCSPK_BINARY="$<TARGET_FILE:pcspk>" TUNE_EXE="$<TARGET_PROPERTY:tune,DOS_EXE>")
  add_dependencies(old_machines_tests pcspk tune)
  pcspk_host_target(old_machines_tests)
  gtest_discover_tests(old_machines_tests TEST_PREFIX "old_machines." DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 600)
endif()
