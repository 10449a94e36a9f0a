# Regenerates the shipped chord library and the packed built-in table from their generator and
# compares both byte for byte with the files in res/.
# cmake -DPYTHON=<python3> -DKANTOREL_ROOT=<source> -DWORK_DIR=<folder> -P ChordDataTest.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${PYTHON} ${KANTOREL_ROOT}/res/chords/make_chords.py
                        --library ${WORK_DIR}/chords.dat --table ${WORK_DIR}/73.bin
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "make_chords.py failed: ${result}")
endif()
foreach(pair "chords.dat;${KANTOREL_ROOT}/res/chords.dat" "73.bin;${KANTOREL_ROOT}/res/rcdata/73.bin")
  list(GET pair 0 made)
  list(GET pair 1 shipped)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK_DIR}/${made} ${shipped} RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "${shipped} differs from what res/chords/make_chords.py makes")
  endif()
endforeach()
