# Bad input for the built pcspk (make, info, run): clear errors, no crash, no hang, no partial
# file; and byte-identical output of `pcspk run` run after run.
if(TARGET pcsim AND TARGET tune)
  find_package(nlohmann_json 3 REQUIRED)
  add_library(bad_input_support STATIC
    ${CMAKE_CURRENT_LIST_DIR}/bad_input/process.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bad_input/fixtures.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bad_input/message_fixtures.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pcspk/support.cpp)
  target_include_directories(bad_input_support PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(bad_input_support PUBLIC pcsim_format fmt::fmt PkgConfig::SNDFILE nlohmann_json::nlohmann_json)
  target_compile_definitions(bad_input_support PRIVATE PCSPK_BINARY="$<TARGET_FILE:pcspk>")
  pcspk_host_target(bad_input_support)

  add_executable(bad_input_tests ${CMAKE_CURRENT_LIST_DIR}/bad_input/bad_input_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bad_input/process_test.cpp)
  target_link_libraries(bad_input_tests PRIVATE bad_input_support GTest::gtest_main)
  target_compile_definitions(bad_input_tests PRIVATE PCSPK_BINARY="$<TARGET_FILE:pcspk>")
  add_dependencies(bad_input_tests pcspk)
  pcspk_host_target(bad_input_tests)
  gtest_discover_tests(bad_input_tests TEST_PREFIX "bad_input." DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 600)
endif()
