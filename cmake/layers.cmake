# The layer table: which folders a folder's code may include and link. The
# CMake parts link by it and tools/check-layers holds every include to it.
# One line a folder: FOLDER: the folders below it it may use.
set(MARLGATE_LAYERS
  "io:"
  "core: io"
  "sources: core io"
  "convert: core io"
  "notes: core io"
  "targets: convert notes core io"
  "settings: convert core io"
  "discovery: sources core io"
  "cli: discovery settings targets notes convert sources core io"
  "gui: discovery settings targets notes convert sources core io"
)
# The folders of sources around the program, not layers of it: the tests,
# benchmarks, fuzz targets and tools may use every part. tools/check-layers
# refuses a folder of sources that is in neither list.
set(MARLGATE_HARNESS_FOLDERS tests bench fuzz tools)

# The folders that FOLDER may use, into the variable named by OUT.
function(marlgate_layer_row folder out)
  foreach(row IN LISTS MARLGATE_LAYERS)
    if(row MATCHES "^${folder}:(.*)$")
      string(STRIP "${CMAKE_MATCH_1}" below)
      separate_arguments(below)
      set(${out} ${below} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${folder} has no row in cmake/layers.cmake")
endfunction()
