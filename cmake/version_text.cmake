# MARLGATE_VERSION_MINOR (0 when the project version has none) and
# MARLGATE_VERSION_TEXT, the version as the program shows it: major + minor /
# 100 with two decimals, "2.00"; a minor of 100 or more carries into the
# whole part. The program's VersionNumber() gives the same text; a test holds
# the two together.
set(MARLGATE_VERSION_MINOR ${PROJECT_VERSION_MINOR})
if(MARLGATE_VERSION_MINOR STREQUAL "")
  set(MARLGATE_VERSION_MINOR 0)
endif()
math(EXPR _hundredths "${PROJECT_VERSION_MAJOR} * 100 + ${MARLGATE_VERSION_MINOR}")
math(EXPR _whole "${_hundredths} / 100")
math(EXPR _fraction "${_hundredths} % 100")
if(_fraction LESS 10)
  set(_fraction "0${_fraction}")
endif()
set(MARLGATE_VERSION_TEXT "${_whole}.${_fraction}")
