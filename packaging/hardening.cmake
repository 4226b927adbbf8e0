# Hardening flags for every program of the build, as Debian builds its own
# packages: taken from dpkg-buildflags (stack protector, _FORTIFY_SOURCE,
# format checks, full RELRO with -z now), so they follow the system's policy.
# The build type keeps choosing -O and -g. Included before any target exists.
#   -DZELTA_HARDENING=OFF   leaves them out
# Sanitizer builds (CMAKE_CXX_FLAGS with -fsanitize=...) leave them out too:
# the sanitizers bring their own checks, and fortified calls hide bugs from them.

option(ZELTA_HARDENING "Build with the hardening flags of dpkg-buildflags" ON)

# Position-independent executables (ASLR), whatever the compiler's default.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()

find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT ZELTA_HARDENING)
  message(STATUS "Hardening flags: off (ZELTA_HARDENING)")
elseif("${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}" MATCHES "-fsanitize=")
  message(STATUS "Hardening flags: off (sanitizer build)")
elseif(NOT DPKG_BUILDFLAGS)
  message(STATUS "Hardening flags: off (dpkg-buildflags not found; ./dev installs dpkg-dev)")
else()
  # hardening=+all adds bindnow to the default set; reproducible=-all keeps
  # source paths in the debug information as they are.
  set(zelta_buildflags_env
    "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-all"
    "DEB_CXXFLAGS_MAINT_STRIP=-g -O2")
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env ${zelta_buildflags_env} ${DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE zelta_flags OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE zelta_rc)
    if(NOT zelta_rc EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed: ${zelta_rc}")
    endif()
    separate_arguments(zelta_flags_${kind} UNIX_COMMAND "${zelta_flags}")
  endforeach()

  # _FORTIFY_SOURCE works only with optimisation: glibc warns on every file of
  # an -O0 (Debug) build.
  foreach(flag IN LISTS zelta_flags_CPPFLAGS)
    if(flag MATCHES "^-D_FORTIFY_SOURCE")
      add_compile_options("$<$<NOT:$<CONFIG:Debug>>:${flag}>")
    else()
      add_compile_options(${flag})
    endif()
  endforeach()
  add_compile_options(${zelta_flags_CXXFLAGS})
  add_link_options(${zelta_flags_LDFLAGS})
  message(STATUS "Hardening flags: ${zelta_flags_CPPFLAGS};${zelta_flags_CXXFLAGS};${zelta_flags_LDFLAGS}")
endif()
