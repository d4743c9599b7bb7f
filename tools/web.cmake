# In the web build the tools are programs for node: they read and write the machine's own files
# and streams byte for byte, and return their exit status.
foreach(tool talvero-trace talvero-snapshot talvero-make-glow)
  if(TARGET ${tool})
    target_link_options(${tool} PRIVATE -sNODERAWFS=1 -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1)
  endif()
endforeach()
