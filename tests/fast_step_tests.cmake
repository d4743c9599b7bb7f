# The fast step against the reference walk, its skip tests, its cell structures, its passes in
# levels, and its own forms of the contact code.
add_executable(talvero-fast-step-tests fast_step_test.cpp fast_cells_test.cpp fast_overlap_test.cpp
  fast_wall_test.cpp fast_contact_test.cpp fast_levels_test.cpp)
target_include_directories(talvero-fast-step-tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(talvero-fast-step-tests PRIVATE
  talvero_scene talvero_physics_internals talvero_world_fixture GTest::gtest_main)
gtest_discover_tests(talvero-fast-step-tests)
