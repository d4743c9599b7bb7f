# The one version, from project(), for every program's --version.
add_library(talvero_version INTERFACE)
target_compile_definitions(talvero_version INTERFACE TALVERO_VERSION="${PROJECT_VERSION}")
