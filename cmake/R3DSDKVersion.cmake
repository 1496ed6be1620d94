# The version of the R3D SDK the plug-in is built for, which it reports in
# its about() text and on every frame. RED's headers carry no version macro:
# each begins with the line "R3D SDK library version X.Y header file". The
# setting R3DSDK_VERSION, given as MAJOR.MINOR, overrides what the header
# says.

# roz_r3dsdk_version(<header> <override> <prefix>)
#
# Sets <prefix> ("MAJOR.MINOR"), <prefix>_MAJOR, <prefix>_MINOR and
# <prefix>_FROM (where the version was read) in the caller's scope: from
# <override> when it is not empty, otherwise from the first line of
# <header>. Stops the configure with a message saying what to do when
# neither gives a version.
function(roz_r3dsdk_version header override prefix)
  set(pattern "^([0-9]+)\\.([0-9]+)$")
  if(NOT override STREQUAL "")
    if(NOT override MATCHES "${pattern}")
      message(FATAL_ERROR
        "R3DSDK_VERSION is '${override}': give it as MAJOR.MINOR, for example 9.1.")
    endif()
    set(major ${CMAKE_MATCH_1})
    set(minor ${CMAKE_MATCH_2})
    set(from "the R3DSDK_VERSION setting")
  else()
    set(advice "Set R3DSDK_VERSION to its version, as in -DR3DSDK_VERSION=9.1.")
    if(NOT EXISTS "${header}")
      message(FATAL_ERROR "Cannot tell the R3D SDK's version: there is no ${header}. ${advice}")
    endif()
    # The first line only, wherever it ends; a header of RED's may have
    # Windows line ends.
    file(READ "${header}" text LIMIT 4096)
    string(REGEX MATCH "^[^\r\n]*" first "${text}")
    set(line_pattern "R3D SDK library version ([0-9]+)\\.([0-9]+) header file")
    if(NOT first MATCHES "${line_pattern}")
      message(FATAL_ERROR
        "Cannot tell the R3D SDK's version: the first line of ${header} does not read "
        "\"R3D SDK library version X.Y header file\". ${advice}")
    endif()
    set(major ${CMAKE_MATCH_1})
    set(minor ${CMAKE_MATCH_2})
    set(from "${header}")
  endif()
  # Decimal integers, as the plug-in writes them: 08.04 is 8.4.
  string(REGEX REPLACE "^0+([0-9])" "\\1" major "${major}")
  string(REGEX REPLACE "^0+([0-9])" "\\1" minor "${minor}")
  set(${prefix} "${major}.${minor}" PARENT_SCOPE)
  set(${prefix}_MAJOR ${major} PARENT_SCOPE)
  set(${prefix}_MINOR ${minor} PARENT_SCOPE)
  set(${prefix}_FROM "${from}" PARENT_SCOPE)
endfunction()
