add_executable(talvero-body-tests body_test.cpp scene_test.cpp)
target_include_directories(talvero-body-tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(talvero-body-tests PRIVATE talvero_scene GTest::gtest_main)
gtest_discover_tests(talvero-body-tests)
