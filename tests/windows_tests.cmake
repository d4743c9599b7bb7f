# Windows, checked from Linux: the project cross-built with mingw-w64, its unit tests run under
# Wine, the tools' output compared byte for byte with the native tools', and the program run in
# a window under Wine on a virtual display. Skipped, with one line saying what is missing, where
# the third-party archives are not found.
if(CMAKE_CROSSCOMPILING OR NOT CMAKE_HOST_UNIX OR NOT TALVERO_SDL_HAS_X11)
  return()
endif()
add_executable(talvero-wine-e2e-tests windows/wine_e2e_test.cpp)
target_link_libraries(talvero-wine-e2e-tests PRIVATE GTest::gtest_main talvero_x_session)

add_test(NAME windows.cross-check
  COMMAND ${PROJECT_SOURCE_DIR}/tools/windows-check.sh ${CMAKE_BINARY_DIR}/windows
          $<TARGET_FILE:talvero-trace> $<TARGET_FILE:talvero-snapshot>
          $<TARGET_FILE:talvero-wine-e2e-tests>)
# Builds with two jobs and runs two tests at a time under Wine.
set_tests_properties(windows.cross-check PROPERTIES
  PROCESSORS 2 TIMEOUT 1500 SKIP_RETURN_CODE 77 LABELS windows)
