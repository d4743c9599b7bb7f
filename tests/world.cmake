# Worlds of their own, grown scenes, capture and restore: shared by tests and benchmarks.
add_library(talvero_world_fixture STATIC world.cpp)
target_link_libraries(talvero_world_fixture PUBLIC talvero_physics)
