# What `cmake --install` and the Debian package give a user (tests/unit/install/check_install.sh).
if(TARGET tune)
  foreach(mode IN ITEMS prefix deb)
    add_test(NAME install.${mode}
             COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/install/check_install.sh ${mode} ${CMAKE_BINARY_DIR}
                     ${PROJECT_VERSION} $<TARGET_PROPERTY:tune,DOS_EXE>)
    set_tests_properties(install.${mode} PROPERTIES TIMEOUT 300)
  endforeach()
endif()
