# The web page: index.html with talvero.js and talvero.wasm beside it, in a folder of their own
# that any static web server can serve.
set(TALVERO_WEB_SITE ${CMAKE_BINARY_DIR}/site)
target_sources(talvero PRIVATE ${CMAKE_CURRENT_LIST_DIR}/web_loop.cpp)
set_target_properties(talvero PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TALVERO_WEB_SITE})
target_link_options(talvero PRIVATE -sENVIRONMENT=web)
configure_file(${CMAKE_CURRENT_LIST_DIR}/index.html ${TALVERO_WEB_SITE}/index.html COPYONLY)
