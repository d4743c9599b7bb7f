add_executable(talvero-physics-tests
  physics_contact_test.cpp
  physics_geometry_test.cpp
  physics_scene_run_test.cpp
  physics_step_test.cpp
  physics_wall_test.cpp
)
target_include_directories(talvero-physics-tests PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(talvero-physics-tests PRIVATE talvero_scene talvero_world_fixture GTest::gtest_main)
gtest_discover_tests(talvero-physics-tests)

# Both are shell scripts run on the host's own programs: a cross build, or a build on a system
# without a Unix shell, leaves them out.
if(CMAKE_CROSSCOMPILING OR NOT CMAKE_HOST_UNIX)
  return()
endif()

add_test(NAME physics.trace-command-line
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/physics_trace_test.sh $<TARGET_FILE:talvero-trace>)

# The same scene under every compiler and flag set must give the same hashes. It builds its
# own variants of talvero-trace under the build tree and runs them in parallel.
add_test(NAME physics.determinism
  COMMAND ${PROJECT_SOURCE_DIR}/tools/check-determinism.sh ${CMAKE_BINARY_DIR}/determinism)
set_tests_properties(physics.determinism PROPERTIES TIMEOUT 3600 COST 1000)
