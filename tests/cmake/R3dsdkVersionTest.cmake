# Configures the source tree as a user would, once against the stand-in SDK
# and then against a folder laid out like RED's SDK, and checks the version
# each configure reports or the reason it gives for stopping. Run with
# cmake -P; SOURCE_DIR, WORK_DIR, GENERATOR, C_COMPILER and CXX_COMPILER
# come from the test's definition.
cmake_minimum_required(VERSION 3.18)

set(build ${WORK_DIR}/build)
set(sdk ${WORK_DIR}/RED_SDK)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${sdk}/include ${sdk}/lib)
# Only the header's first line and the library's name matter to a configure.
file(WRITE ${sdk}/lib/libR3DSDKPIC-cpp11.a "!<arch>\n")

set(failures 0)

# configure(<name> <expect: ok|fails> <text expected in the output> [cache settings...])
function(configure name expect expected)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -G ${GENERATOR}
            -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER} ${ARGN}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  set(text "${out}${err}")
  # Messages are wrapped at the terminal's width; compare the words only.
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
  set(problem "")
  if(expect STREQUAL "ok" AND NOT result EQUAL 0)
    set(problem "configure failed")
  elseif(expect STREQUAL "fails" AND result EQUAL 0)
    set(problem "configure succeeded")
  else()
    string(FIND "${text}" "${expected}" at)
    if(at EQUAL -1)
      set(problem "no \"${expected}\" in its output")
    endif()
  endif()
  if(problem)
    message(SEND_ERROR "${name}: ${problem}:\n${out}${err}")
    math(EXPR n "${failures} + 1")
    set(failures ${n} PARENT_SCOPE)
  else()
    message(STATUS "${name}: as expected")
  endif()
endfunction()

configure("the stand-in" ok
  "Building against the project's stand-in R3D SDK (r3dsdk/), version 8.4 (from ${build}/r3dsdk/include/R3DSDK.h)")

file(WRITE ${sdk}/include/R3DSDK.h
  "/* R3D SDK library version 9.1 header file. Do *NOT* use this header directly */\r\n"
  "#include \"R3DSDKDefinitions.h\"\r\n")
configure("RED's header" ok
  "Building against RED's R3D SDK at ${sdk}, version 9.1 (from ${sdk}/include/R3DSDK.h)"
  -DR3DSDK_ROOT=${sdk})
configure("an override" ok
  "version 10.0 (from the R3DSDK_VERSION setting)" -DR3DSDK_VERSION=10.0)
configure("a malformed override" fails
  "R3DSDK_VERSION is '9': give it as MAJOR.MINOR" -DR3DSDK_VERSION=9)

file(WRITE ${sdk}/include/R3DSDK.h "#pragma once\n// R3D SDK library version 9.1 header file\n")
configure("a header without the line" fails
  "the first line of ${sdk}/include/R3DSDK.h does not read \"R3D SDK library version X.Y header file\". Set R3DSDK_VERSION"
  -DR3DSDK_VERSION=)

file(REMOVE_RECURSE ${WORK_DIR})
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} configure(s) did not do as expected")
endif()
