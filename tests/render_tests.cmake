add_executable(talvero-render-tests
  render_image_test.cpp
  render_glow_test.cpp
  render_primitive_test.cpp
  render_frame_rate_test.cpp
  render_snapshot_test.cpp
)
target_include_directories(talvero-render-tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(talvero-render-tests PRIVATE talvero_render talvero_scene GTest::gtest_main)
# The snapshot tests run the tool itself.
add_dependencies(talvero-render-tests talvero-snapshot)
# On Windows the tests find the tool beside themselves, by its name alone.
target_compile_definitions(talvero-render-tests PRIVATE
  TALVERO_SNAPSHOT="$<IF:$<PLATFORM_ID:Windows>,$<TARGET_FILE_NAME:talvero-snapshot>,$<TARGET_FILE:talvero-snapshot>>")
gtest_discover_tests(talvero-render-tests)

# Window renderers against the offscreen one, on a virtual display the test starts itself.
add_executable(talvero-render-window-tests render_window_test.cpp)
target_include_directories(talvero-render-window-tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(talvero-render-window-tests PRIVATE talvero_render GTest::gtest_main)
gtest_discover_tests(talvero-render-window-tests)
