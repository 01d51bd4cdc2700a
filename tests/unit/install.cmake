# What `cmake --install` and the Debian package give a user (tests/unit/install/check_install.sh).
foreach(mode IN ITEMS prefix deb)
  pcspk_add_test(install ${mode}
                 COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/install/check_install.sh ${mode} ${CMAKE_BINARY_DIR}
                         ${PROJECT_VERSION} $<TARGET_PROPERTY:tune,DOS_EXE>)
  set_tests_properties(unit.install.${mode} PROPERTIES TIMEOUT 300)
endforeach()
