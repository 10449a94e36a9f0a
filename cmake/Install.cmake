# `cmake --install`: the program, its data and fonts, and its place on the desktop.
#   <prefix>/bin/kantorel4
#   <prefix>/lib/kantorel4           the program's own libraries: libkantorel_platform.so (and the
#                                    engine module), found through the program's run path
#   <prefix>/share/kantorel4/res     the shipped data (found from the program's own location)
#   <prefix>/share/kantorel4/fonts   the music font (res/CMakeLists.txt)
#   <prefix>/share/applications/kantorel4.desktop
#   <prefix>/share/mime/packages/kantorel4.xml   the type application/x-qsn
#   <prefix>/share/icons/hicolor/scalable/{apps,mimetypes}/
# Without DESTDIR the prefix's MIME and desktop databases are refreshed afterwards. The program
# itself registers nothing at start.

set_target_properties(kantorel4 PROPERTIES INSTALL_RPATH "$ORIGIN/../lib/kantorel4")
install(TARGETS kantorel4 RUNTIME DESTINATION bin)
install(TARGETS kantorel_platform LIBRARY DESTINATION lib/kantorel4)
# The engine module is loaded by the program at run time: built with it, installed beside the platform.
add_dependencies(kantorel4 kr5Timer)
install(TARGETS kr5Timer LIBRARY DESTINATION lib/kantorel4)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/res/ DESTINATION share/kantorel4/res
        PATTERN CMakeLists.txt EXCLUDE
        PATTERN "*.py" EXCLUDE
        PATTERN "*.in" EXCLUDE
        PATTERN "font" EXCLUDE
        PATTERN "desktop" EXCLUDE)

# The window class the frame gives its windows (string 24616), so that the desktop ties the
# running window to the entry.
set(KANTOREL_WM_CLASS "kantorel4")
file(GLOB kantorel_string_tables ${PROJECT_SOURCE_DIR}/res/strings/*.str)
foreach(table ${kantorel_string_tables})
  file(STRINGS ${table} wm_class_line REGEX "^24616[ \t]")
  if(wm_class_line MATCHES "^24616[ \t]+[A-Za-z0-9_]+[ \t]+\"([^\"]+)\"")
    set(KANTOREL_WM_CLASS "${CMAKE_MATCH_1}")
  endif()
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/res/desktop/kantorel4.desktop.in
               ${PROJECT_BINARY_DIR}/generated/desktop/kantorel4.desktop @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/generated/desktop/kantorel4.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/res/desktop/kantorel4-mime.xml DESTINATION share/mime/packages
        RENAME kantorel4.xml)
install(FILES ${PROJECT_SOURCE_DIR}/res/desktop/kantorel4.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/res/desktop/application-x-qsn.svg
        DESTINATION share/icons/hicolor/scalable/mimetypes)

install(CODE [[
  if(NOT "$ENV{DESTDIR}" STREQUAL "")
    message(STATUS "DESTDIR set: the MIME and desktop databases are left for the package to refresh")
  else()
    find_program(kantorel_update_mime update-mime-database)
    find_program(kantorel_update_desktop update-desktop-database)
    if(kantorel_update_mime)
      execute_process(COMMAND ${kantorel_update_mime} "${CMAKE_INSTALL_PREFIX}/share/mime" RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        message(WARNING "update-mime-database failed (${rc})")
      endif()
    else()
      message(STATUS "update-mime-database not found (Debian package shared-mime-info)")
    endif()
    if(kantorel_update_desktop)
      execute_process(COMMAND ${kantorel_update_desktop} -q "${CMAKE_INSTALL_PREFIX}/share/applications" RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        message(WARNING "update-desktop-database failed (${rc})")
      endif()
    else()
      message(STATUS "update-desktop-database not found (Debian package desktop-file-utils)")
    endif()
  endif()
]])
