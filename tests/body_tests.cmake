add_executable(talvero-body-tests arena_test.cpp body_test.cpp scene_test.cpp)
target_include_directories(talvero-body-tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(talvero-body-tests PRIVATE talvero_scene talvero_world_fixture GTest::gtest_main)
gtest_discover_tests(talvero-body-tests)
