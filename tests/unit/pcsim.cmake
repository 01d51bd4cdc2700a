# The emulated PC's timer chip and speaker, tested on their own (no CPU involved).
add_executable(pcsim_devices_test pcsim/pit_test.cpp pcsim/speaker_test.cpp pcsim/speaker_response_test.cpp
  pcsim/speaker_silence_test.cpp)
target_link_libraries(pcsim_devices_test PRIVATE pcsim PkgConfig::FFTW GTest::gtest_main)
pcspk_host_target(pcsim_devices_test)
pcspk_discover_tests(pcsim_devices_test pcsim)
