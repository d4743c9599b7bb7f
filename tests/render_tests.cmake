add_executable(talvero-render-tests
  render_image_test.cpp
  render_glow_test.cpp
  render_primitive_test.cpp
  render_frame_rate_test.cpp
)
target_include_directories(talvero-render-tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(talvero-render-tests PRIVATE talvero_render talvero_scene GTest::gtest_main)
gtest_discover_tests(talvero-render-tests)
