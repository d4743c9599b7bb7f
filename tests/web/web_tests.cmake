# The web build, checked against the native programs: the wasm tools under node, and the page
# in headless Chromium. The build comes first, into web/ under this build tree; without the
# third-party archives all three say so and are skipped.
set(web_build ${CMAKE_BINARY_DIR}/web)
add_test(NAME web.build COMMAND ${PROJECT_SOURCE_DIR}/tools/build-web.sh ${web_build})
set_tests_properties(web.build PROPERTIES FIXTURES_SETUP web
  ENVIRONMENT "TALVERO_JOBS=4;TALVERO_NO_SET_UP=1" PROCESSORS 4 TIMEOUT 1200 SKIP_RETURN_CODE 77)

foreach(check tools page)
  add_test(NAME web.${check}
    COMMAND ${PROJECT_SOURCE_DIR}/tools/web-check.sh ${check} ${CMAKE_BINARY_DIR} ${web_build})
  set_tests_properties(web.${check} PROPERTIES
    FIXTURES_REQUIRED web TIMEOUT 300 SKIP_RETURN_CODE 77)
endforeach()
# Node runs one thread. Chromium runs its browser, the page and SwiftShader's GPU threads at
# once, and the frame-rate check wants them not starved by the other tests.
set_tests_properties(web.tools PROPERTIES PROCESSORS 1)
set_tests_properties(web.page PROPERTIES PROCESSORS 4)
