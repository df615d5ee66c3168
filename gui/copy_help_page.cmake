# Copies the help page beside the program when there is one.
#   cmake -DSOURCE=<page> -DDESTINATION=<folder> -P copy_help_page.cmake
if(EXISTS "${SOURCE}")
  file(COPY "${SOURCE}" DESTINATION "${DESTINATION}")
endif()
