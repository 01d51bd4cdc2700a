# The emulated PC's timer chip and speaker, tested on their own (no CPU involved).
add_executable(pcsim_devices_test ${CMAKE_CURRENT_LIST_DIR}/pit_test.cpp ${CMAKE_CURRENT_LIST_DIR}/speaker_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/speaker_response_test.cpp)
target_link_libraries(pcsim_devices_test PRIVATE pcsim GTest::gtest_main)
pcspk_host_target(pcsim_devices_test)
gtest_discover_tests(pcsim_devices_test)
