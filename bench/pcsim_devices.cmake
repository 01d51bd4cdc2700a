# Timer change enumeration and speaker rendering: `cmake --build . --target bench_pcsim_devices`.
add_executable(pcsim_devices_bench ${CMAKE_CURRENT_LIST_DIR}/pcsim_devices.cpp)
target_link_libraries(pcsim_devices_bench PRIVATE pcsim benchmark::benchmark)
pcspk_host_target(pcsim_devices_bench)
add_custom_target(bench_pcsim_devices COMMAND pcsim_devices_bench USES_TERMINAL
                  COMMENT "Timer change enumeration and speaker rendering")
