# Instrumented builds, each in a build directory of its own (scripts/sanitize, scripts/fuzz):
#
#   VANTREL_SANITIZE=address,undefined  or  =thread   every target, tests included
#   VANTREL_FUZZ=ON                                    clang only: the libraries get libFuzzer's
#                                                      coverage hooks and ASan+UBSan, and fuzz/
#                                                      adds one harness per fuzz/*_fuzz.cpp
#
# A sanitizer report ends the process with an error (nothing is recovered), so a test or a
# harness run fails on the first one.

set(VANTREL_SANITIZE "" CACHE STRING "Sanitizers for every target, e.g. address,undefined or thread")
option(VANTREL_FUZZ "Build the libFuzzer harnesses under fuzz/ (needs clang)" OFF)

set(vantrel_sanitizers "${VANTREL_SANITIZE}")
if(VANTREL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VANTREL_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  if(vantrel_sanitizers AND NOT vantrel_sanitizers STREQUAL "address,undefined")
    message(FATAL_ERROR "VANTREL_FUZZ runs under address,undefined only")
  endif()
  set(vantrel_sanitizers "address,undefined")
  # Coverage hooks for everything; only the harness executables link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(vantrel_sanitizers)
  add_compile_options(-fsanitize=${vantrel_sanitizers} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${vantrel_sanitizers})
endif()
