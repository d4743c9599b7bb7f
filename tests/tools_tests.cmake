# The command lines of the demo and its tools: help, version, mistakes, outputs that cannot be
# written. The table runs the programs from the directory they are built in.
add_test(NAME tools.command-line
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tools_command_line_test.sh
          $<TARGET_FILE_DIR:talvero-trace> ${PROJECT_VERSION})
set_tests_properties(tools.command-line PROPERTIES TIMEOUT 300)
