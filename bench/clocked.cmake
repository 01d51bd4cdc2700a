# The clock-counted machines' speed: a sound image loaded, run and rendered on the XT, the AT and
# the 6 MHz AT; `cmake --build . --target bench_clocked` prints host time and times real time.
add_executable(clocked_bench ${CMAKE_CURRENT_LIST_DIR}/clocked.cpp)
target_link_libraries(clocked_bench PRIVATE pcspk_lib pcsim fmt::fmt PkgConfig::SNDFILE)
target_compile_definitions(clocked_bench PRIVATE PCSPK_BINARY="$<TARGET_FILE:pcspk>")
add_dependencies(clocked_bench pcspk)
pcspk_host_target(clocked_bench)
add_custom_target(bench_clocked COMMAND clocked_bench USES_TERMINAL
                  COMMENT "Clock-counted XT and AT against real time")
