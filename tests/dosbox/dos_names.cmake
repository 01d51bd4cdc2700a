# The short names pcspk make predicts for DOSBox, against DOSBox's own DIR.
add_executable(dosbox_dos_names_test ${CMAKE_CURRENT_LIST_DIR}/dos_names_test.cpp ${PROJECT_SOURCE_DIR}/tests/unit/pcspk/support.cpp)
target_link_libraries(dosbox_dos_names_test PRIVATE dosbox_harness pcspk_lib PkgConfig::SNDFILE GTest::gtest_main)
target_compile_definitions(dosbox_dos_names_test PRIVATE PCSPK_BINARY="$<TARGET_FILE:pcspk>")
pcspk_host_target(dosbox_dos_names_test)
gtest_discover_tests(dosbox_dos_names_test TEST_PREFIX "dosbox." DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 300 LABELS dosbox)
