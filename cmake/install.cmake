# Installation: the demo and its two tools go to bin/ under the prefix (GNUInstallDirs).
include(GNUInstallDirs)
install(TARGETS talvero-trace RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(NOT TALVERO_PHYSICS_ONLY)
  install(TARGETS talvero talvero-snapshot RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
