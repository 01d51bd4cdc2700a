# The emulated PC's speed: emulated instructions per host second with the speaker recording on.
# `cmake --build . --target bench_pcsim`.
add_executable(pcsim_bench ${CMAKE_CURRENT_LIST_DIR}/pcsim_bench.cpp)
target_link_libraries(pcsim_bench PRIVATE pcsim benchmark::benchmark)
foreach(p duty spinpwm ticks waitcount)
  string(TOUPPER ${p} P)
  target_compile_definitions(pcsim_bench PRIVATE
    PROG_${P}_EXE="$<TARGET_PROPERTY:prog_${p},DOS_EXE>" PROG_${P}_SYM="$<TARGET_PROPERTY:prog_${p},DOS_SYM>")
  add_dependencies(pcsim_bench prog_${p})
endforeach()
pcspk_host_target(pcsim_bench)
add_custom_target(bench_pcsim COMMAND pcsim_bench USES_TERMINAL COMMENT "Emulated instructions per second")
