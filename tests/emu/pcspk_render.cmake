# What `pcspk run` renders: the whole sound of a program (its last step, a run cut short), the
# speaker responses, the picture of a run, and the play-start transient of made images.
if(TARGET bad_input_support AND TARGET pcsim)
  add_executable(pcspk_render_tests pcspk_render_test.cpp)
  target_link_libraries(pcspk_render_tests PRIVATE bad_input_support pcspk_lib pcsim GTest::gtest_main)
  target_compile_definitions(pcspk_render_tests PRIVATE
    PCSPK_BINARY="$<TARGET_FILE:pcspk>" TUNE_EXE="$<TARGET_PROPERTY:tune,DOS_EXE>"
    PROG_LASTSTEP_EXE="$<TARGET_PROPERTY:prog_laststep,DOS_EXE>")
  add_dependencies(pcspk_render_tests pcspk tune prog_laststep)
  pcspk_host_target(pcspk_render_tests)
  gtest_discover_tests(pcspk_render_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 600)
endif()
