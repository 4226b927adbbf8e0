# What `cmake --install` puts where, and the .deb that CPack builds from it.
# Included from the top-level CMakeLists.txt after src/, so both programs exist.

set(ZELTA_APP_ID org.zelta.ZeltaControl)
set(ZELTA_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

install(TARGETS zelta-control zeltactl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (cpack, cmake --install --strip) also drops the notes
# that only name the compiler, as Debian's own packages do.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program zelta-control zeltactl)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")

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

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# A plain install into a prefix registers the playlist type and the menu
# entry there, so that a double click opens .zvl files at once. A staged
# install (DESTDIR, or cpack's staging folder) leaves that to the triggers
# of the system the package is installed on. The tools are looked up when
# the install runs, on its PATH; one that is missing is named, with its
# Debian package, in one line.
install(CODE "
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\" AND NOT CMAKE_INSTALL_PREFIX MATCHES \"/_CPack_Packages/\")
    foreach(tool_and_dir
        \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/mime|update-mime-database|shared-mime-info\"
        \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications|update-desktop-database|desktop-file-utils\")
      string(REPLACE \"|\" \";\" tool_and_dir \"\${tool_and_dir}\")
      list(GET tool_and_dir 0 dir)
      list(GET tool_and_dir 1 name)
      list(GET tool_and_dir 2 package)
      unset(tool)
      find_program(tool \${name} NO_CACHE)
      if(NOT tool)
        message(STATUS \"Not updating \${dir}: \${name} is missing (Debian package \${package}), so the file manager may not know .zvl files\")
      else()
        message(STATUS \"Updating: \${dir}\")
        execute_process(COMMAND \"\${tool}\" \"\${dir}\" RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
          message(WARNING \"\${tool} \${dir} failed (\${status}): a double click may not open .zvl files until it runs\")
        endif()
      endif()
    endforeach()
  endif()")

# --- Debian package (cpack -G DEB, or ./dev deb) ---------------------------
# Build folders made before this address was accepted cached a local one.
if(ZELTA_PACKAGE_MAINTAINER STREQUAL "ZELTA Control developers <zelta-control@localhost>")
  unset(ZELTA_PACKAGE_MAINTAINER CACHE)
endif()
set(ZELTA_PACKAGE_MAINTAINER "ZELTA Control developers <zelta-control@example.org>"
    CACHE STRING "Maintainer of the .deb and signer of its changelog (name <e-mail>)")

# The changelog is the one place of the package revision; its top entry must
# be this project's version.
file(STRINGS ${ZELTA_PACKAGING_DIR}/changelog zelta_changelog_top LIMIT_COUNT 1)
if(NOT zelta_changelog_top MATCHES "^zelta-control \\(([^)-]+)-([^)]+)\\) ")
  message(FATAL_ERROR "packaging/changelog: the first line is not "
    "'zelta-control (VERSION-REVISION) ...': ${zelta_changelog_top}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog starts at version ${CMAKE_MATCH_1}, "
    "the project is at ${PROJECT_VERSION}: its top entry must be for ${PROJECT_VERSION}")
endif()
set(ZELTA_DEBIAN_REVISION ${CMAKE_MATCH_2})

# changelog.Debian.gz, signed by the maintainer above.
set(zelta_changelog ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.Debian)
configure_file(${ZELTA_PACKAGING_DIR}/changelog ${zelta_changelog} @ONLY)
add_custom_command(OUTPUT ${zelta_changelog}.gz
  COMMAND ${GZIP_EXECUTABLE} -9 -n -k -f ${zelta_changelog}
  DEPENDS ${zelta_changelog}
  VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${zelta_changelog}.gz)

# Building either program makes what the install takes from the build
# folder, so that a folder where only the programs were built (./dev run)
# installs whole.
foreach(program zelta-control zeltactl)
  add_dependencies(${program} manpages debian_changelog)
endforeach()

# The machine-readable copyright file, made from LICENSE.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE zelta_license)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
if(NOT zelta_license MATCHES "^MIT License\n+Copyright \\(c\\) ([^\n]+)\n+(.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE: not the MIT licence with one copyright line; "
    "update packaging/copyright.in to match")
endif()
set(ZELTA_COPYRIGHT ${CMAKE_MATCH_1})
string(REGEX REPLACE "\n" "\n " ZELTA_LICENSE_TEXT " ${CMAKE_MATCH_2}")
string(REGEX REPLACE "\n \n" "\n .\n" ZELTA_LICENSE_TEXT "${ZELTA_LICENSE_TEXT}")
configure_file(${ZELTA_PACKAGING_DIR}/copyright.in ${CMAKE_CURRENT_BINARY_DIR}/doc/copyright @ONLY)

install(FILES ${CMAKE_CURRENT_BINARY_DIR}/doc/copyright ${zelta_changelog}.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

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
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ZELTA_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZELTA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies come from dpkg-shlibdeps. Qt's platform plugins are
# loaded at run time, so no library pulls them in: without them the window
# cannot open. libgensio (ports on device servers) is loaded at run time too.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libgensio4")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# No maintainer scripts: dpkg triggers of shared-mime-info, desktop-file-utils,
# the icon cache and man-db refresh their caches when our files arrive or go.

include(CPack)
