# Packages made by cpack from the build. On Linux, cpack -G DEB makes
# talvero_<version>_<arch>.deb: the programs in /usr/bin with the menu entry, icon, manual
# pages, copyright and changelog that cmake/install.cmake installs, its run-time dependencies
# worked out from the binaries by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME talvero)
set(CPACK_PACKAGE_VENDOR "the Talvero authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small 2D physics demonstration with glowing balls")
set(CPACK_PACKAGE_DESCRIPTION
    "One fixed 1000 x 700 window: a block of 231 balls drops under gravity
into an open container of six walls, bounces and settles, drawn as
additive orange-yellow glows, with the walls as white lines and the frame
rate in the corner. You only watch; Escape quits. The simulation is
single-precision and fixed-step, with no clock and no randomness: every
run unfolds bit for bit the same. Tools come with it: talvero-snapshot
renders any frame offscreen to a PNG, talvero-record a run of frames to
an animated GIF, and talvero-trace prints hashes of the simulated state
for checking runs against each other.")
set(CPACK_STRIP_FILES ON)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_CONTACT "${TALVERO_PACKAGE_CONTACT}")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # Debian wants every directory 0755, whatever the umask of the build.
  set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()

if(WIN32)
  # On Windows, cpack -G ZIP makes talvero-<version>-win64.zip: the programs with the README,
  # Talvero's LICENSE and the licences of SDL, libpng and zlib, which are linked into them.
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_PACKAGE_FILE_NAME talvero-${PROJECT_VERSION}-win64)
  else()
    set(CPACK_PACKAGE_FILE_NAME talvero-${PROJECT_VERSION}-win32)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
  if(IS_DIRECTORY "${TALVERO_THIRD_PARTY_LICENSES}")
    install(DIRECTORY ${TALVERO_THIRD_PARTY_LICENSES}/ DESTINATION licenses)
  elseif(NOT TALVERO_PHYSICS_ONLY)
    message(WARNING "No licence texts in '${TALVERO_THIRD_PARTY_LICENSES}': the package will "
                    "lack those of SDL, libpng and zlib (set TALVERO_THIRD_PARTY_LICENSES)")
  endif()
endif()

include(CPack)
