# Packages: a .deb on Linux, a zip on Windows.
set(CPACK_PACKAGE_NAME melody)
set(CPACK_PACKAGE_VENDOR "melody developers")
set(CPACK_PACKAGE_CONTACT "melody developers <dev@melody.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "plays a fixed 32-note melody")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})

if(WIN32)
  install(TARGETS melody RUNTIME DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/README-windows.txt DESTINATION . RENAME README.txt)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME melody-${PROJECT_VERSION}-win32)
else()
  include(GNUInstallDirs)
  # Manual pages go in gzipped, as Debian installs them.
  set(MANPAGE_GZ ${CMAKE_BINARY_DIR}/melody.1.gz)
  add_custom_command(OUTPUT ${MANPAGE_GZ}
    COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/docs/melody.1 > ${MANPAGE_GZ}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/melody.1
    COMMENT "Compressing the manual page")
  add_custom_target(manpage ALL DEPENDS ${MANPAGE_GZ})

  install(TARGETS melody RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${MANPAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The Depends line is worked out from the binary by dpkg-shlibdeps.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "plays a fixed 32-note melody\n melody plays one fixed melody of 32 notes, 10.9 seconds of sine tones,\n through ALSA's default device, and exits. Without sound output it keeps\n the melody's time in silence.")
endif()
include(CPack)
