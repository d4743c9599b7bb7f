# End-to-end tests of the whole program in a real window on a virtual X display (Xvfb), which
# each test starts itself. Key presses and pointer moves go through XTEST, the pointer's look is
# read through XFIXES, frames counted through XDAMAGE. They need an X server, so they exist only
# where SDL draws through X11.
if(NOT TALVERO_SDL_HAS_X11)
  return()
endif()
find_package(X11 REQUIRED)
find_package(PNG REQUIRED)
# The X session helpers, shared with the Windows program's tests under Wine.
add_library(talvero_x_session STATIC e2e/x_session.cpp)
target_include_directories(talvero_x_session PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(talvero_x_session PUBLIC
  X11::X11 X11::Xtst X11::Xfixes X11::Xdamage PRIVATE PNG::PNG)

add_executable(talvero-app-e2e-tests
  e2e/app_e2e_test.cpp e2e/window_e2e_test.cpp e2e/no_display_e2e_test.cpp)
target_compile_definitions(talvero-app-e2e-tests PRIVATE
  TALVERO_PROGRAM="$<TARGET_FILE:talvero>"
  TALVERO_E2E_DATA="${CMAKE_CURRENT_SOURCE_DIR}/e2e"
  TALVERO_E2E_OUTPUT="${CMAKE_CURRENT_BINARY_DIR}")
target_link_libraries(talvero-app-e2e-tests PRIVATE GTest::gtest_main talvero_x_session)
add_dependencies(talvero-app-e2e-tests talvero)
# Each test runs a display server, the program with its software renderer, and itself.
gtest_discover_tests(talvero-app-e2e-tests PROPERTIES LABELS e2e TIMEOUT 60 PROCESSORS 4)
