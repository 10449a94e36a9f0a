# Helpers shared by every folder's CMakeLists.txt.

set_property(GLOBAL PROPERTY KANTOREL_LIBRARIES "")
add_library(kantorel_all INTERFACE)

# kantorel_library(<target> [DEPS <targets>...] [SYSTEM <libs>...])
# Builds every .cpp of the calling folder into one static library. Include paths start at the
# repository root: #include "platform/core/CString.h".
function(kantorel_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SYSTEM" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_compile_definitions(${name} PUBLIC KANTOREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${ARG_SYSTEM})
  target_link_libraries(kantorel_all INTERFACE ${name})
  set_property(GLOBAL APPEND PROPERTY KANTOREL_LIBRARIES ${name})
endfunction()

function(kantorel_add_source_folders)
  foreach(root ${ARGN})
    if(EXISTS ${PROJECT_SOURCE_DIR}/${root})
      file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${root}/CMakeLists.txt)
      list(SORT lists)
      foreach(l ${lists})
        get_filename_component(dir ${l} DIRECTORY)
        add_subdirectory(${dir})
      endforeach()
    endif()
  endforeach()
endfunction()
