# libFuzzer targets: fuzz_image (MZ header, SoundHeader, bank tables, image report) and
# fuzz_machine (loading and running a program in pcsim). They need clang, and the DOS programs
# (the ROM BIOS, the player) do not build with it, so this part is active only in a clang build
# that is handed a gcc build's embedded images: tests/fuzz/run sets both up. The gcc builds of the
# project never see these targets (nor the fuzz tier's tests).
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND PCSPK_FUZZ_GCC_BUILD)
  find_package(nlohmann_json 3 REQUIRED)
  set(fuzz_instrument -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  set(fuzz_link -fsanitize=fuzzer,address,undefined)

  # The host code under test, instrumented: pcsim, the player model and pcspk's library (not its main,
  # nor the modules in pcspk/modules, which only --png and --play load).
  file(GLOB fuzz_pcsim CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/pcsim/*.cpp)
  file(GLOB fuzz_model CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/model/player/*.cpp)
  file(GLOB fuzz_pcspk CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/pcspk/*.cpp)
  list(REMOVE_ITEM fuzz_pcspk ${PROJECT_SOURCE_DIR}/pcspk/main.cpp)
  set(embedded ${PCSPK_FUZZ_GCC_BUILD}/pcsim/bios_rom.cpp ${PCSPK_FUZZ_GCC_BUILD}/pcsim/bios_symbols.cpp
               ${PCSPK_FUZZ_GCC_BUILD}/pcspk/embedded/player_bin.cpp ${PCSPK_FUZZ_GCC_BUILD}/pcspk/embedded/player_sym.cpp)
  foreach(f IN LISTS embedded)
    if(NOT EXISTS ${f})
      message(FATAL_ERROR "fuzz build: ${f} is missing; build the pcspk target in ${PCSPK_FUZZ_GCC_BUILD} first")
    endif()
  endforeach()
  add_library(fuzz_host STATIC ${fuzz_pcsim} ${fuzz_model} ${fuzz_pcspk} ${embedded})
  target_include_directories(fuzz_host PUBLIC ${PROJECT_SOURCE_DIR} PRIVATE ${LIQUID_INCLUDE_DIR})
  target_compile_options(fuzz_host PUBLIC ${fuzz_instrument})
  target_link_libraries(fuzz_host PUBLIC fmt::fmt CLI11::CLI11 nlohmann_json::nlohmann_json pcspk_unicorn
                        PkgConfig::SNDFILE PkgConfig::SOXR PkgConfig::FFTW ${LIQUID_LIBRARY} PkgConfig::CAPSTONE
                        ${CMAKE_DL_LIBS})

  foreach(t image machine)
    add_executable(fuzz_${t} ${CMAKE_CURRENT_LIST_DIR}/fuzz_${t}.cpp)
    target_link_libraries(fuzz_${t} PRIVATE fuzz_host)
    target_link_options(fuzz_${t} PRIVATE ${fuzz_link})
  endforeach()

  # A short run of each from an empty corpus, for `ctest -L fuzz` in this build; tests/fuzz/run does
  # the long runs from seeds. Unicorn's leaks on self-writing code are not ours (see run).
  pcspk_add_test(image short COMMAND fuzz_image -runs=2000 -seed=1 -timeout=20)
  pcspk_add_test(machine short COMMAND fuzz_machine -runs=200 -seed=1 -timeout=20 -detect_leaks=0)
endif()
