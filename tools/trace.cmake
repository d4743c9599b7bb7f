# The tools' command-line conventions (--help, --version, usage errors).
add_library(talvero_tool_command_line STATIC ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp)
target_include_directories(talvero_tool_command_line PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(talvero_tool_command_line PUBLIC talvero_version)

# talvero-trace: hashes and dumps of the scene's moving bodies, for checking runs against
# each other (the determinism check compares its output across compilers and flags).
add_executable(talvero-trace ${CMAKE_CURRENT_LIST_DIR}/trace.cpp)
target_link_libraries(talvero-trace PRIVATE talvero_scene talvero_tool_command_line)
