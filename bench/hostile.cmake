# Hostile programs through pcspk run, at its default limits: host time and peak memory.
# `cmake --build . --target bench_hostile` prints the table (several minutes).
if(TARGET bad_input_support AND TARGET pcspk)
  add_executable(hostile_bench hostile.cpp)
  target_link_libraries(hostile_bench PRIVATE bad_input_support fmt::fmt)
  target_compile_definitions(hostile_bench PRIVATE PCSPK_BINARY="$<TARGET_FILE:pcspk>"
                             DEMO_WAV="${PROJECT_SOURCE_DIR}/examples/demo.wav")
  foreach(p spinself wrapnops codewrite fillivt pushloop toggle61 pitstorm)
    string(TOUPPER ${p} P)
    target_compile_definitions(hostile_bench PRIVATE PROG_${P}_EXE="$<TARGET_PROPERTY:prog_${p},DOS_EXE>")
    add_dependencies(hostile_bench prog_${p})
  endforeach()
  add_dependencies(hostile_bench pcspk)
  pcspk_host_target(hostile_bench)
  add_custom_target(bench_hostile COMMAND hostile_bench USES_TERMINAL COMMENT "hostile programs: host time and memory")
endif()
