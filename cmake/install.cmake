# Installing pcspk: the tool (it carries the player), its modules for --png and --play in lib/pcspk,
# TUNE.EXE and the demo sound in share/pcspk,
# the manual page pcspk(1), which help2man makes from the commands' own help, and bash completion
# from the command line's own definition; and a Debian package of the same through CPack
# (cpack -G DEB --config build/CPackConfig.cmake, or the package target).
include(GNUInstallDirs)

find_program(HELP2MAN help2man)
if(NOT HELP2MAN)
  message(FATAL_ERROR "help2man is missing (it makes the manual page): scripts/setup installs it")
endif()

set(pcspk_generated ${CMAKE_BINARY_DIR}/share)
set(pcspk_summary "digitized sound and tunes on the IBM PC speaker")
add_custom_command(
  OUTPUT ${pcspk_generated}/pcspk.1
  COMMAND ${CMAKE_COMMAND} -E make_directory ${pcspk_generated}
  COMMAND ${HELP2MAN} --no-info --section 1 --name ${pcspk_summary} --help-option=--help-man
          --version-option=--version --include ${PROJECT_SOURCE_DIR}/pcspk/pcspk.h2m
          --output ${pcspk_generated}/pcspk.1 $<TARGET_FILE:pcspk>
  DEPENDS pcspk ${PROJECT_SOURCE_DIR}/pcspk/pcspk.h2m
  COMMENT "Manual page pcspk(1) from the commands' help"
  VERBATIM)
add_custom_command(
  OUTPUT ${pcspk_generated}/pcspk.bash
  COMMAND ${CMAKE_COMMAND} -E make_directory ${pcspk_generated}
  COMMAND sh -c "\"$1\" --bash-completion > \"$2\"" sh $<TARGET_FILE:pcspk> ${pcspk_generated}/pcspk.bash
  DEPENDS pcspk
  COMMENT "Bash completion for pcspk"
  VERBATIM)
# Debian's policy: manual pages and the changelog gzipped at -9, without a name or time stamp in the
# gzip header (-n), so that the package is the same from build to build.
find_program(GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT ${pcspk_generated}/pcspk.1.gz
  COMMAND ${GZIP} -9nc ${pcspk_generated}/pcspk.1 > ${pcspk_generated}/pcspk.1.gz
  DEPENDS ${pcspk_generated}/pcspk.1
  COMMENT "Compressing the manual page")
add_custom_command(
  OUTPUT ${pcspk_generated}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${pcspk_generated}
  COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${pcspk_generated}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  COMMENT "Compressing the changelog")
add_custom_target(pcspk_install_files ALL DEPENDS ${pcspk_generated}/pcspk.1.gz ${pcspk_generated}/pcspk.bash
                                                  ${pcspk_generated}/changelog.gz)

install(TARGETS pcspk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# pcspk looks for its modules in ../lib/pcspk from its own folder (pcspk/module.cpp): lib/pcspk under
# the prefix, a private folder (as Debian keeps a package's own libraries in /usr/lib/PACKAGE),
# whatever CMAKE_INSTALL_LIBDIR says.
if(NOT CMAKE_INSTALL_BINDIR STREQUAL "bin")
  message(FATAL_ERROR "CMAKE_INSTALL_BINDIR is ${CMAKE_INSTALL_BINDIR}: it must be bin, from where pcspk finds its "
                      "modules in ../lib/pcspk")
endif()
install(TARGETS pcspk_picture pcspk_play LIBRARY DESTINATION lib/pcspk)
install(FILES $<TARGET_PROPERTY:tune,DOS_EXE> DESTINATION ${CMAKE_INSTALL_DATADIR}/pcspk)
install(FILES ${PROJECT_SOURCE_DIR}/examples/demo.wav DESTINATION ${CMAKE_INSTALL_DATADIR}/pcspk)
install(FILES ${pcspk_generated}/pcspk.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The licence and the changelog where Debian keeps them: share/doc/PACKAGE (changelog.gz: the
# version has no Debian revision, so Debian counts the package as native).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${pcspk_generated}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pcspk)
install(FILES ${pcspk_generated}/pcspk.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME pcspk)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pcspk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${pcspk_summary})
# Lines of the extended description stay under 80 characters.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "pcspk makes self-playing MS-DOS sound images from audio files, shows what\n"
       "one holds, and runs DOS programs in an emulated PC, rendering the speaker\n"
       "to a WAV file or the sound output.")
# The changelog's trailer names the same maintainer.
set(PCSPK_MAINTAINER "pcspk maintainers <pcspk@example.org>" CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT ${PCSPK_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PCSPK_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # pcspk_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends from the libraries pcspk and its modules link
set(CPACK_DEBIAN_PACKAGE_SUGGESTS dosbox)
# The package has no public shared library: no ldconfig in its maintainer scripts.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/postinst ${PROJECT_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
