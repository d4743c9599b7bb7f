add_executable(talvero-physics-tests
  physics_contact_test.cpp
  physics_geometry_test.cpp
  physics_scene_run_test.cpp
  physics_step_test.cpp
  physics_wall_test.cpp
)
target_include_directories(talvero-physics-tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(talvero-physics-tests PRIVATE talvero_scene GTest::gtest_main)
gtest_discover_tests(talvero-physics-tests)
