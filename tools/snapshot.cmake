# The glow image's generator (its output is committed as assets/glow.png) and the snapshot
# tool, which renders one frame of the scene offscreen to a PNG.
add_executable(talvero-make-glow ${CMAKE_CURRENT_LIST_DIR}/make_glow.cpp)
target_link_libraries(talvero-make-glow PRIVATE talvero_platform)

# What the tools that draw frames share: the offscreen frame and the file written whole.
add_library(talvero_tool_output STATIC
  ${CMAKE_CURRENT_LIST_DIR}/offscreen_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pending_file.cpp)
target_link_libraries(talvero_tool_output PUBLIC talvero_render talvero_platform)

add_executable(talvero-snapshot ${CMAKE_CURRENT_LIST_DIR}/snapshot.cpp)
target_link_libraries(talvero-snapshot PRIVATE
  talvero_scene talvero_render talvero_platform talvero_tool_output talvero_tool_command_line)

# The icon's generator: its outputs are committed as assets/icon-64.png and assets/icon-256.png.
find_package(PNG REQUIRED)
add_executable(talvero-make-icon ${CMAKE_CURRENT_LIST_DIR}/make_icon.cpp)
target_link_libraries(talvero-make-icon PRIVATE talvero_render talvero_tool_command_line PNG::PNG)

# talvero-record: an animated GIF of a run of frames, where giflib is there to encode it.
find_package(GIF)
if(GIF_FOUND)
  add_executable(talvero-record
    ${CMAKE_CURRENT_LIST_DIR}/record.cpp
    ${CMAKE_CURRENT_LIST_DIR}/palette.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gif_animation.cpp)
  target_link_libraries(talvero-record PRIVATE
    talvero_scene talvero_render talvero_platform talvero_tool_output talvero_tool_command_line
    GIF::GIF)
endif()
