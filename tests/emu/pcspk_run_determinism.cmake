# `pcspk run` gives byte-identical output run after run (a sound image and TUNE.EXE).
if(TARGET bad_input_support)
  add_executable(pcspk_run_determinism_tests pcspk_run_determinism_test.cpp)
  target_link_libraries(pcspk_run_determinism_tests PRIVATE bad_input_support GTest::gtest_main)
  target_compile_definitions(pcspk_run_determinism_tests PRIVATE
    PCSPK_BINARY="$<TARGET_FILE:pcspk>" TUNE_EXE="$<TARGET_PROPERTY:tune,DOS_EXE>")
  add_dependencies(pcspk_run_determinism_tests pcspk tune)
  pcspk_host_target(pcspk_run_determinism_tests)
  gtest_discover_tests(pcspk_run_determinism_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 600)
endif()
