# Run by ctest (see FixtureTests.cmake): writes the add_test lines of one test program, a fixture
# per test ("<program>/<Suite>", running Suite.*), or a test per test for fixtures matching `alone`
# ("Suite.Test"). Disabled suites and, where tests run alone, disabled tests are left out, as gtest
# leaves them out of a run.
function(kantorel_write_fixture_tests exe program workdir alone out)
  execute_process(COMMAND "${exe}" --gtest_list_tests
    WORKING_DIRECTORY "${workdir}" TIMEOUT 60
    OUTPUT_VARIABLE output RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${exe} failed (${result}):\n${output}")
  endif()
  # Comments (type and value parameters) go; so does anything a list would split on.
  string(REGEX REPLACE " *#[^\n]*" "" output "${output}")
  string(REGEX REPLACE "[][;\\\\]" "_" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")
  set(script "set(kantorel_fixture_tests)\n")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ].*)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      if(suite MATCHES "(^|/)DISABLED_")
        set(suite "")
      elseif(alone STREQUAL "" OR NOT suite MATCHES "${alone}")
        set(name "${program}/${suite}")
        string(APPEND script "add_test([==[${name}]==] [==[${exe}]==] [==[--gtest_filter=${suite}.*]==])\n"
                             "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${workdir}]==])\n"
                             "list(APPEND kantorel_fixture_tests [==[${name}]==])\n")
      endif()
    elseif(NOT suite STREQUAL "" AND NOT alone STREQUAL "" AND suite MATCHES "${alone}" AND line MATCHES "^  (.+)$")
      # (The line's match comes last: each MATCHES sets CMAKE_MATCH_1 anew.)
      set(test "${CMAKE_MATCH_1}")
      if(NOT test MATCHES "^DISABLED_")
        set(name "${suite}.${test}")
        string(APPEND script "add_test([==[${name}]==] [==[${exe}]==] [==[--gtest_filter=${name}]==])\n"
                             "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${workdir}]==])\n"
                             "list(APPEND kantorel_fixture_tests [==[${name}]==])\n")
      endif()
    endif()
  endforeach()
  file(WRITE "${out}" "${script}")
endfunction()
