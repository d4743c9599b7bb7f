# Installation: the demo and its tools go to bin/ under the prefix (GNUInstallDirs). On
# Linux also the desktop's menu entry, the icon, the software-centre description, manual pages
# made from the programs' --help, and the copyright and changelog.
# On Windows the programs sit at the top of the installation, beside the README.
if(WIN32)
  set(CMAKE_INSTALL_BINDIR . CACHE PATH "User executables")
endif()
include(GNUInstallDirs)
install(TARGETS talvero-trace RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(NOT TALVERO_PHYSICS_ONLY)
  install(TARGETS talvero talvero-snapshot RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET talvero-record)
  install(TARGETS talvero-record RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT TALVERO_PHYSICS_ONLY)
  set(TALVERO_PACKAGE_CONTACT "Talvero developers <talvero@example.org>"
      CACHE STRING "Who maintains the packages, as: name <address>")
  set(app_id org.talvero.Talvero)
  install(FILES ${PROJECT_SOURCE_DIR}/data/${app_id}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/data/${app_id}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  foreach(size 64 256)
    install(FILES ${PROJECT_SOURCE_DIR}/assets/icon-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME talvero.png)
  endforeach()

  # Debian's layout: the copyright beside a compressed changelog, both without time stamps.
  set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/talvero)
  configure_file(${PROJECT_SOURCE_DIR}/data/changelog.in ${PROJECT_BINARY_DIR}/doc/changelog @ONLY)
  set(compressed ${PROJECT_BINARY_DIR}/doc/changelog.gz)
  set(pages)
  find_program(HELP2MAN help2man)
  if(HELP2MAN AND NOT CMAKE_CROSSCOMPILING)
    set(talvero_summary "a small 2D physics demonstration")
    set(talvero-snapshot_summary "render a frame of the Talvero scene to a PNG")
    set(talvero-trace_summary "print hashes or dumps of the Talvero simulation")
    set(talvero-record_summary "write an animated GIF of the Talvero scene")
    set(programs talvero talvero-snapshot talvero-trace)
    if(TARGET talvero-record)
      list(APPEND programs talvero-record)
    endif()
    foreach(program ${programs})
      set(page ${PROJECT_BINARY_DIR}/doc/${program}.1.gz)
      add_custom_command(
        OUTPUT ${page}
        COMMAND ${HELP2MAN} --no-info --name=${${program}_summary} --section=1 --output=${PROJECT_BINARY_DIR}/doc/${program}.1 $<TARGET_FILE:${program}>
        COMMAND gzip -n -9 -f ${PROJECT_BINARY_DIR}/doc/${program}.1
        DEPENDS ${program}
        VERBATIM)
      list(APPEND pages ${page})
    endforeach()
    install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND gzip -n -9 -c ${PROJECT_BINARY_DIR}/doc/changelog > ${compressed}
    DEPENDS ${PROJECT_BINARY_DIR}/doc/changelog
    VERBATIM)
  add_custom_target(talvero-docs ALL DEPENDS ${compressed} ${pages})
  install(FILES ${PROJECT_SOURCE_DIR}/data/copyright ${compressed} DESTINATION ${doc_dir})
endif()
