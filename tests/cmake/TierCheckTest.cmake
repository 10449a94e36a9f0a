# Configures the tiny project tests/cmake/tiers once per case with the project's tier check and
# checks that it configures or fails with a message naming the targets (and file and header).
# Run: cmake -DKANTOREL_ROOT=<repo> -DWORK_DIR=<scratch dir> [-DGENERATOR=Ninja] -P TierCheckTest.cmake

cmake_minimum_required(VERSION 3.25)

# case | configures | regular expressions the output must match (";"-separated)
set(cases
  "clean|1|"
  "include_up|0|target include_up \\(tier 2\\): include_up/IncludeUp.cpp includes high/High.h of high \\(tier 5\\)"
  "link_up|0|target link_up \\(tier 2\\) links high \\(tier 5\\)"
  "test_include_up|0|target test_include_up \\(tier 2\\): test_include_up/IncludeUpTest.cpp includes high/High.h of high \\(tier 5\\)"
  "no_tier|0|target no_tier needs a tier"
  "clean|1|"
)

if(NOT GENERATOR)
  set(GENERATOR Ninja)
endif()
# One build folder for every case: the compiler is detected once, each case configures again.
file(REMOVE_RECURSE ${WORK_DIR})
set(failures "")
foreach(entry ${cases})
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 case)
  list(GET fields 1 should_configure)
  list(LENGTH fields n)
  set(patterns "")
  if(n GREATER 2)
    list(SUBLIST fields 2 -1 patterns)
  endif()
  set(case_arg "-DCASE=")
  if(NOT case STREQUAL "clean")
    set(case_arg "-DCASE=${case}")
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${KANTOREL_ROOT}/tests/cmake/tiers -B ${WORK_DIR} -G ${GENERATOR}
            -DKANTOREL_ROOT=${KANTOREL_ROOT} ${case_arg}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(log "${out}${err}")
  if(should_configure AND NOT rc EQUAL 0)
    string(APPEND failures "case ${case}: should configure, failed:\n${log}\n")
  elseif(NOT should_configure AND rc EQUAL 0)
    string(APPEND failures "case ${case}: should fail to configure, configured:\n${log}\n")
  endif()
  # The message is wrapped by CMake; join its lines before matching.
  string(REGEX REPLACE "\n *" " " flat "${log}")
  foreach(p ${patterns})
    if(NOT flat MATCHES "${p}")
      string(APPEND failures "case ${case}: output does not match '${p}':\n${log}\n")
    endif()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "tier check: every case as expected")
