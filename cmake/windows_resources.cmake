# Windows resources: every program gets the application manifest (data/windows/talvero.manifest,
# the UTF-8 code page among other things), and the programs that are shipped a version resource,
# the demo with its icon as well (assets/icon.ico, from talvero-make-icon ico).

set(windows_data ${PROJECT_SOURCE_DIR}/data/windows)

# The executables defined in dir and below it.
function(talvero_executables_below dir result)
  set(found)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    talvero_executables_below(${subdirectory} below)
    list(APPEND found ${below})
  endforeach()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

# MSVC's linker writes a manifest of its own and merges the ones listed as sources into it;
# mingw-w64 takes it as a resource.
set(manifest ${windows_data}/talvero.manifest)
configure_file(${windows_data}/manifest.rc.in ${PROJECT_BINARY_DIR}/windows/manifest.rc @ONLY)
function(talvero_add_manifest target)
  if(MSVC)
    target_sources(${target} PRIVATE ${windows_data}/talvero.manifest)
  else()
    set(rc ${PROJECT_BINARY_DIR}/windows/manifest.rc)
    target_sources(${target} PRIVATE ${rc})
    set_property(SOURCE ${rc} TARGET_DIRECTORY ${target} APPEND PROPERTY
      OBJECT_DEPENDS ${windows_data}/talvero.manifest)
  endif()
endfunction()

function(talvero_add_version target description)
  set(name ${target})
  set(icon "")
  if(ARGN)
    list(GET ARGN 0 icon_file)
    set(icon "1 ICON \"${icon_file}\"")
  endif()
  set(rc ${PROJECT_BINARY_DIR}/windows/${target}.rc)
  configure_file(${windows_data}/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  if(ARGN)
    set_property(SOURCE ${rc} TARGET_DIRECTORY ${target} APPEND PROPERTY
      OBJECT_DEPENDS ${icon_file})
  endif()
endfunction()

talvero_executables_below(${PROJECT_SOURCE_DIR} executables)
foreach(target IN LISTS executables)
  talvero_add_manifest(${target})
endforeach()

if(TARGET talvero)
  talvero_add_version(talvero "Talvero" ${PROJECT_SOURCE_DIR}/assets/icon.ico)
endif()
set(description_talvero-snapshot "Talvero: one frame of the scene to a PNG")
set(description_talvero-record "Talvero: a run of frames to an animated GIF")
set(description_talvero-trace "Talvero: hashes and dumps of the simulation")
foreach(tool talvero-snapshot talvero-record talvero-trace)
  if(TARGET ${tool})
    talvero_add_version(${tool} "${description_${tool}}")
  endif()
endforeach()
