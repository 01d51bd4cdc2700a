# How faithfully a sound survives pcspk make, the player in the emulated PC and the render, on every
# machine profile: SNR, THD+N, pops, clicks, dropouts and pitch (bench/README.md).
# `cmake --build . --target bench_fidelity` prints the table.
add_executable(fidelity_bench ${CMAKE_CURRENT_LIST_DIR}/fidelity.cpp ${CMAKE_CURRENT_LIST_DIR}/fidelity_measures.cpp)
target_link_libraries(fidelity_bench PRIVATE pcspk_lib pcsim fmt::fmt PkgConfig::SNDFILE PkgConfig::SOXR)
target_compile_definitions(fidelity_bench PRIVATE PCSPK_BINARY="$<TARGET_FILE:pcspk>"
                           DEMO_WAV="${PROJECT_SOURCE_DIR}/examples/demo.wav")
add_dependencies(fidelity_bench pcspk)
pcspk_host_target(fidelity_bench)
add_custom_target(bench_fidelity COMMAND fidelity_bench USES_TERMINAL
                  COMMENT "Fidelity of sound images against their sources, on every machine profile")
