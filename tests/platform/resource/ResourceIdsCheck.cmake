# Runs the resource-id generator (platform/resource/ResourceIds.cmake) on small files and checks the
# constants it writes, the names it leaves out, and that a name given two numbers stops it.
#   cmake -DGENERATOR=<ResourceIds.cmake> -DWORK_DIR=<scratch folder> -P ResourceIdsCheck.cmake

set(failures "")
# check(<case name> <expected message regex, or OK> <file content> [<wanted line>...] [NOT <unwanted>...])
function(check case expect content)
  set(dir ${WORK_DIR}/${case})
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir}/in)
  file(WRITE ${dir}/in/t.ui "${content}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DUI_DIR=${dir}/in -DOUT_DIR=${dir}/out -P ${GENERATOR}
                  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  if(expect STREQUAL "OK")
    if(NOT rc EQUAL 0)
      set(failures "${failures}\n${case}: failed: ${err}" PARENT_SCOPE)
      return()
    endif()
    file(READ ${dir}/out/ResourceIds.h header)
    set(wanted TRUE)
    foreach(want ${ARGN})
      if(want STREQUAL "NOT")
        set(wanted FALSE)
        continue()
      endif()
      string(FIND "${header}" "${want}" at)
      if(wanted AND at LESS 0)
        set(failures "${failures}\n${case}: header lacks '${want}'" PARENT_SCOPE)
      elseif(NOT wanted AND at GREATER -1)
        set(failures "${failures}\n${case}: header has '${want}'" PARENT_SCOPE)
      endif()
    endforeach()
  elseif(rc EQUAL 0)
    set(failures "${failures}\n${case}: accepted, expected '${expect}'" PARENT_SCOPE)
  elseif(NOT err MATCHES "${expect}")
    set(failures "${failures}\n${case}: message '${err}' does not match '${expect}'" PARENT_SCOPE)
  endif()
endfunction()

string(CONCAT good
       "# comment; [x]\ndialog 0x64 IDD_ABOUT 0 0 10 10 # hex id\r\n  caption \"a; \\\"b\\\" # c\"\n"
       "  control button 1 IDOK \"OK\" 0 0 1 1\n  control edit 1001 IDC_NAME \"x\" 0 0 1 1\n"
       "  control static -1 IDC_STATIC \"\" 0 0 1 1\nend\n"
       "menu 128 IDR_MAINFRAME\n item 57600 ID_FILE_NEW \"&New\"\n item 33000 IDM_TOOL \"T\"\nend\n"
       "accelerators 128 IDR_MAINFRAME\n key Alt+\" \" 33000 IDM_TOOL\nend\nicon 128 IDR_MAINFRAME \"m.png\"\n")
check(good OK "${good}"
      "constexpr int IDD_ABOUT = 100;" "constexpr int IDC_NAME = 1001;"
      "constexpr int IDR_MAINFRAME = 128;" "constexpr int IDM_TOOL = 33000;" NOT "IDOK" "ID_FILE_NEW" "IDC_STATIC")
string(CONCAT two
       "dialog 7 IDD_A 0 0 1 1\n control edit 5 IDC_NAME \"\" 0 0 1 1\n"
       " control edit 5 IDC_NAME \"\" 0 0 1 1\n control edit 6 IDC_NAME \"\" 0 0 1 1\nend\n")
check(two_numbers "t.ui:4: IDC_NAME is 6 here and 5 at t.ui:2" "${two}")

if(failures)
  message(FATAL_ERROR "Resource id generator checks failed:${failures}")
endif()
