# talvero-trace: hashes and dumps of the scene's moving bodies, for checking runs against
# each other (the determinism check compares its output across compilers and flags).
add_executable(talvero-trace ${CMAKE_CURRENT_LIST_DIR}/trace.cpp)
target_link_libraries(talvero-trace PRIVATE talvero_scene)
