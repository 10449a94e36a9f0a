# Test programs registered with ctest a fixture at a time: each fixture's tests run in one process
# of their own (--gtest_filter=Suite.*), not a process for each test. A sanitizer-instrumented test
# process costs about half a second to start and end, which over every test was more than the
# tests' own work. Fixtures matching ALONE (a regular expression on the suite name) still run a
# test per process: the tests of the whole program on a private X server each want a fresh server.
# Like gtest_discover_tests in its PRE_TEST mode, the list is read from the program when ctest runs
# and the program is newer than the list. CONFIG_ROOT: each test process gets a settings folder of
# its own below it (KANTOREL_CONFIG_DIR=<root>/<test name>), so that tests running at the same time
# never read one another's stored settings. PROPERTIES must not set ENVIRONMENT_MODIFICATION then.
function(kantorel_add_fixture_tests target)
  cmake_parse_arguments(ARG "" "WORKING_DIRECTORY;ALONE;CONFIG_ROOT" "PROPERTIES" ${ARGN})
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_fixtures.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_fixtures_include.cmake")
  # The properties as ctest script text: names bare, values bracket-quoted.
  set(props "")
  set(is_name TRUE)
  foreach(item IN LISTS ARG_PROPERTIES)
    if(is_name)
      string(APPEND props " ${item}")
      set(is_name FALSE)
    else()
      string(APPEND props " [==[${item}]==]")
      set(is_name TRUE)
    endif()
  endforeach()
  set(config_dirs "")
  if(ARG_CONFIG_ROOT)
    set(config_dirs
"    foreach(test IN LISTS kantorel_fixture_tests)
      set_tests_properties(\"\${test}\" PROPERTIES ENVIRONMENT_MODIFICATION \"KANTOREL_CONFIG_DIR=set:${ARG_CONFIG_ROOT}/\${test}\")
    endforeach()
")
  endif()
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(exe [==[$<TARGET_FILE:${target}>]==])
if(EXISTS \"\${exe}\")
  if(NOT EXISTS [==[${list_file}]==] OR \"\${exe}\" IS_NEWER_THAN [==[${list_file}]==])
    include([==[${PROJECT_SOURCE_DIR}/cmake/FixtureTestsList.cmake]==])
    kantorel_write_fixture_tests(\"\${exe}\" [==[${target}]==] [==[${ARG_WORKING_DIRECTORY}]==] [==[${ARG_ALONE}]==] [==[${list_file}]==])
  endif()
  include([==[${list_file}]==])
  if(kantorel_fixture_tests)
    set_tests_properties(\${kantorel_fixture_tests} PROPERTIES ${props})
${config_dirs}  endif()
else()
  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
