# Helpers shared by every folder's CMakeLists.txt.

set_property(GLOBAL PROPERTY KANTOREL_LIBRARIES "")
add_library(kantorel_all INTERFACE)

include(${CMAKE_CURRENT_LIST_DIR}/KantorelTiers.cmake)

# kantorel_library(<target> TIER <n> [FOLDERS <folders>...] [DEPS <targets>...] [SYSTEM <libs>...])
# Builds every .cpp of the calling folder into one static library of the given tier
# (ARCHITECTURE.md, "Tiers"; checked by KantorelTiers.cmake). FOLDERS (relative to the project
# root) add the sources of further folders of the same tier to the same library; their headers
# belong to it too. Include paths start at the repository root: #include "platform/core/CString.h".
# With KANTOREL_LIBRARIES_ON_DEMAND a library is built only when a built program links it.
function(kantorel_library name)
  cmake_parse_arguments(ARG "" "TIER" "FOLDERS;DEPS;SYSTEM" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(folder ${ARG_FOLDERS})
    file(GLOB extra CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/${folder}/*.c)
    list(APPEND srcs ${extra})
  endforeach()
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  set(on_demand "")
  if(KANTOREL_LIBRARIES_ON_DEMAND)
    set(on_demand EXCLUDE_FROM_ALL)
  endif()
  add_library(${name} STATIC ${on_demand} ${srcs})
  kantorel_tier_target(${name} TIER "${ARG_TIER}" DIR ${CMAKE_CURRENT_SOURCE_DIR} HEADERS)
  foreach(folder ${ARG_FOLDERS})
    kantorel_tier_folder(${name} DIR ${PROJECT_SOURCE_DIR}/${folder} HEADERS)
  endforeach()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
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
