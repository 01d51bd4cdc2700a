# pcsim against DOSBox on the same sound image at 3, 25 and 200 MIPS:
# `cmake --build . --target bench_emulators` prints the wall times and their ratio.
if(TARGET dosbox_harness AND TARGET bad_input_support AND TARGET pcspk)
  add_executable(emulators_bench emulators.cpp)
  target_link_libraries(emulators_bench PRIVATE dosbox_harness bad_input_support fmt::fmt)
  target_compile_definitions(emulators_bench PRIVATE PCSPK_BINARY="$<TARGET_FILE:pcspk>")
  add_dependencies(emulators_bench pcspk)
  pcspk_host_target(emulators_bench)
  add_custom_target(bench_emulators COMMAND emulators_bench USES_TERMINAL COMMENT "pcsim against DOSBox")
endif()
