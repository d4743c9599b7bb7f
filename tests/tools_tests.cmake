# The command lines of the demo and its tools: help, version, mistakes, outputs that cannot be
# written. The table runs the programs from the directory they are built in. A shell script on
# the host's programs: a cross build, or a build on a system without a Unix shell, leaves it out.
if(CMAKE_CROSSCOMPILING OR NOT CMAKE_HOST_UNIX)
  return()
endif()
add_test(NAME tools.command-line
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tools_command_line_test.sh
          $<TARGET_FILE_DIR:talvero-trace> ${PROJECT_VERSION})
set_tests_properties(tools.command-line PROPERTIES TIMEOUT 300)

# The Debian package, built by cpack from this build tree, unpacked and run.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME tools.debian-package
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/package_test.sh ${PROJECT_BINARY_DIR} ${PROJECT_VERSION})
  set_tests_properties(tools.debian-package PROPERTIES TIMEOUT 300)
endif()

# talvero-record's frames against talvero-snapshot's, and its palette.
if(TARGET talvero-record)
  find_package(GIF REQUIRED)
  add_executable(talvero-record-tests tools_record_test.cpp
    ${PROJECT_SOURCE_DIR}/tools/palette.cpp ${PROJECT_SOURCE_DIR}/tools/gif_animation.cpp)
  target_include_directories(talvero-record-tests PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(talvero-record-tests PRIVATE talvero_platform GIF::GIF GTest::gtest_main)
  add_dependencies(talvero-record-tests talvero-record talvero-snapshot)
  target_compile_definitions(talvero-record-tests PRIVATE
    TALVERO_RECORD="$<TARGET_FILE:talvero-record>"
    TALVERO_SNAPSHOT="$<TARGET_FILE:talvero-snapshot>")
  gtest_discover_tests(talvero-record-tests)
endif()
