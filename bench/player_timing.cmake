# The player's timing across machine speeds: `cmake --build . --target bench_player_timing` prints
# a table of machines × (fast mode, periods, achieved rate error).
add_executable(player_timing_bench player_timing.cpp)
target_link_libraries(player_timing_bench PRIVATE player_timing_rig fmt::fmt)
pcspk_host_target(player_timing_bench)
add_custom_target(bench_player_timing COMMAND player_timing_bench USES_TERMINAL
                  COMMENT "Player timing on machines from 1 to 200 MIPS")
