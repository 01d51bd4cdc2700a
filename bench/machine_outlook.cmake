# The machine table of pcspk make and info: `cmake --build . --target bench_machine_outlook` prints
# the table for the demo at four rates and the host time it takes; `machine_outlook_bench --lowest`
# scans low rates on every machine for the lowest one they all play correctly.
add_executable(machine_outlook_bench ${CMAKE_CURRENT_LIST_DIR}/machine_outlook.cpp)
target_link_libraries(machine_outlook_bench PRIVATE pcspk_lib fmt::fmt)
target_compile_definitions(machine_outlook_bench PRIVATE PCSPK_BINARY="$<TARGET_FILE:pcspk>"
                           DEMO_WAV="${PROJECT_SOURCE_DIR}/examples/demo.wav")
add_dependencies(machine_outlook_bench pcspk)
pcspk_host_target(machine_outlook_bench)
add_custom_target(bench_machine_outlook COMMAND machine_outlook_bench USES_TERMINAL
                  COMMENT "The machine table: figures and host time")
