# Small DOS programs of our own that exercise one device or service of the emulated PC each.
set(progs_dir ${CMAKE_CURRENT_SOURCE_DIR}/progs)
# On the small-program entry, dos/crt0.S.
foreach(p exit42)
  add_dos_program(NAME prog_${p} EXE ${p}.exe LINKER_SCRIPT ${PROJECT_SOURCE_DIR}/dos/program.ld
                  SOURCES ${PROJECT_SOURCE_DIR}/dos/crt0.S ${progs_dir}/${p}.S)
endforeach()
# In assembler, where the instruction count between two port writes is the point.
set(PCSIM_ASM_PROGS square duty ticks masked keys config services chain21 divide spinpwm laststep picmask
  straight spinirq selfmod selfmodw fillmem patcher waitflag waitcount farwrite wrap rewritespin sysports bioscall
  presskey spinself wrapnops codewrite fillivt pushloop toggle61 pitstorm)
foreach(p IN LISTS PCSIM_ASM_PROGS)
  add_dos_program(NAME prog_${p} EXE ${p}.exe LINKER_SCRIPT ${PROJECT_SOURCE_DIR}/dos/program.ld
                  SOURCES ${progs_dir}/${p}.S)
endforeach()
