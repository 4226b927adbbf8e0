# What `cmake --install` puts where, and the .deb that CPack builds from it.
# Included from the top-level CMakeLists.txt after src/, so both programs exist.

set(ZELTA_APP_ID org.zelta.ZeltaControl)
set(ZELTA_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

install(TARGETS zelta-control zeltactl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${ZELTA_PACKAGING_DIR}/${ZELTA_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${ZELTA_PACKAGING_DIR}/${ZELTA_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${ZELTA_PACKAGING_DIR}/zelta-control.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)

# The application icon: the 32 x 32 picture and larger renderings of it.
foreach(size 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/images/icon${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME zelta-control.png)
endforeach()

# Manual pages go out compressed, as Debian policy wants; man reads both.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(ZELTA_MANPAGES)
foreach(page zeltactl.1 zelta-control.1)
  set(copy ${CMAKE_CURRENT_BINARY_DIR}/man/${page})
  set(out ${copy}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E copy ${ZELTA_PACKAGING_DIR}/${page} ${copy}
    COMMAND ${GZIP_EXECUTABLE} -9 -n -f ${copy}
    DEPENDS ${ZELTA_PACKAGING_DIR}/${page}
    VERBATIM)
  list(APPEND ZELTA_MANPAGES ${out})
endforeach()
add_custom_target(manpages ALL DEPENDS ${ZELTA_MANPAGES})
install(FILES ${ZELTA_MANPAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# --- Debian package (cpack -G DEB, or ./dev deb) ---------------------------
set(ZELTA_PACKAGE_MAINTAINER "ZELTA Control developers <zelta-control@localhost>"
    CACHE STRING "Maintainer field of the .deb (name <e-mail>)")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelta-control)
set(CPACK_PACKAGE_VENDOR "ZELTA Control developers")
set(CPACK_PACKAGE_CONTACT "${ZELTA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "edit and send the message playlist of a ZELTA LED display")
set(CPACK_PACKAGE_DESCRIPTION
    "ZELTA Control prepares the message programme of a ZELTA information
display, an LED sign on a serial line, and loads it into the display.
The window edits a playlist of text messages, each with a display mode,
speed, duration and blink setting, saves and opens it as a .zvl file, and
sends it over a USB serial adapter. The zeltactl command does the same from
scripts.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZELTA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies come from dpkg-shlibdeps. Qt's platform plugins are
# loaded at run time, so no library pulls them in: without them the window
# cannot open.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# No maintainer scripts: dpkg triggers of shared-mime-info, desktop-file-utils,
# the icon cache and man-db refresh their caches when our files arrive or go.

include(CPack)
