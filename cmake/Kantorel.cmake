# Helpers shared by every folder's CMakeLists.txt.

set_property(GLOBAL PROPERTY KANTOREL_LIBRARIES "")

option(KANTOREL_UNITY "Compile the sources of each library and test program in batches (unity build)" ON)
set(KANTOREL_UNITY_BATCH 12 CACHE STRING "Sources per unity batch")
# Sources that define a file-local name (anonymous namespace, static) that another source of the
# same target defines too: they compile on their own.
include(${CMAKE_CURRENT_LIST_DIR}/UnityAlone.cmake)

# kantorel_unity_sources(<out var> <target> <sources>...)
# With KANTOREL_UNITY, returns the sources as batches: generated files <build>/unity/<target>_<n>.cpp
# that include up to KANTOREL_UNITY_BATCH of the .cpp files each, by their path from the project root
# (on every target's include path). CMake's own UNITY_BUILD includes absolute paths, which would
# keep ccache from hitting across clones in other folders; these files are the same in every clone.
# The originals stay in the target as header-only files, so they still show in the IDE. A file that
# must compile alone goes in the list after the word ALONE, or in KANTOREL_UNITY_ALONE. A file that
# clashes with some files of its target but not with others is batched only with the files of its
# group: KANTOREL_UNITY_GROUPS holds <path>=<group number> entries (group 0 is every other file).
function(kantorel_unity_sources out target)
  cmake_parse_arguments(ARG "" "" "ALONE" ${ARGN})
  set(srcs ${ARG_UNPARSED_ARGUMENTS})
  if(NOT KANTOREL_UNITY)
    set(${out} ${srcs} ${ARG_ALONE} PARENT_SCOPE)
    return()
  endif()
  set(result ${ARG_ALONE})
  set(groups "")
  set(index 0)
  foreach(src ${srcs})
    if(NOT src MATCHES "\\.cpp$")
      list(APPEND result ${src})
      continue()
    endif()
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    list(APPEND result ${src})
    # The program's tests on an X server compile alone: Xlib's macros (None, Status, Bool, ...)
    # must not reach the other sources of a batch, and each keeps file-local helpers of its own.
    if(rel IN_LIST KANTOREL_UNITY_ALONE OR rel MATCHES "^tests/.*X11Test\\.cpp$")
      continue()
    endif()
    set(group 0)
    set(entry ${KANTOREL_UNITY_GROUPS})
    list(FILTER entry INCLUDE REGEX "^${rel}=")
    if(entry MATCHES "=([0-9]+)$")
      set(group ${CMAKE_MATCH_1})
    endif()
    if(NOT group IN_LIST groups)
      list(APPEND groups ${group})
      set(batch_${group} "")
      set(count_${group} 0)
    endif()
    string(APPEND batch_${group} "#include \"${rel}\"\n")
    math(EXPR count_${group} "${count_${group}} + 1")
    set_source_files_properties(${src} PROPERTIES HEADER_FILE_ONLY ON)
    if(count_${group} EQUAL KANTOREL_UNITY_BATCH)
      _kantorel_unity_batch(file ${target} ${index} "${batch_${group}}")
      list(APPEND result ${file})
      math(EXPR index "${index} + 1")
      set(batch_${group} "")
      set(count_${group} 0)
    endif()
  endforeach()
  foreach(group ${groups})
    if(count_${group} GREATER 0)
      _kantorel_unity_batch(file ${target} ${index} "${batch_${group}}")
      list(APPEND result ${file})
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Writes the batch file <build>/unity/<target>_<index>.cpp with the given content.
function(_kantorel_unity_batch out target index content)
  set(file ${PROJECT_BINARY_DIR}/unity/${target}_${index}.cpp)
  file(CONFIGURE OUTPUT ${file} CONTENT "${content}" @ONLY)
  # gcc takes the batched sources for headers, where a class of an anonymous namespace as
  # the base of a test class draws a warning meant for headers.
  set_source_files_properties(${file} PROPERTIES
    COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>")
  set(${out} ${file} PARENT_SCOPE)
endfunction()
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
  list(SORT srcs)
  kantorel_unity_sources(srcs ${name} ${srcs})
  if(name MATCHES "^platform_")
    _kantorel_platform_part(${name} "${ARG_TIER}" "${srcs}" "${ARG_DEPS}" "${ARG_SYSTEM}" "${on_demand}")
  else()
    add_library(${name} STATIC ${on_demand} ${srcs})
    kantorel_tier_target(${name} TIER "${ARG_TIER}" DIR ${CMAKE_CURRENT_SOURCE_DIR} HEADERS)
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${ARG_SYSTEM})
  endif()
  foreach(folder ${ARG_FOLDERS})
    kantorel_tier_folder(${name} DIR ${PROJECT_SOURCE_DIR}/${folder} HEADERS)
  endforeach()
  target_link_libraries(kantorel_all INTERFACE ${name})
  set_property(GLOBAL APPEND PROPERTY KANTOREL_LIBRARIES ${name})
endfunction()

# One platform per process (ARCHITECTURE.md): every platform/ folder compiles into an object
# library <name>_objects, and all of them link into the one shared library kantorel_platform
# (libkantorel_platform.so). <name> itself is an interface target: linking it links the shared
# library and carries the folder's usage requirements (include paths, the system libraries its
# headers and users need), so a program never gets a second copy of platform code. Settings that
# concern the compilation of a platform folder go on <name>_objects.
function(_kantorel_platform_part name tier srcs deps system on_demand)
  add_library(${name}_objects OBJECT ${on_demand} ${srcs})
  set_target_properties(${name}_objects PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${name}_objects PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  set(object_deps "")
  foreach(dep ${deps})
    if(dep MATCHES "^platform_")
      list(APPEND object_deps ${dep}_objects)
    else()
      list(APPEND object_deps ${dep})
    endif()
  endforeach()
  target_link_libraries(${name}_objects PUBLIC ${object_deps} ${system})
  kantorel_tier_target(${name}_objects TIER "${tier}" DIR ${CMAKE_CURRENT_SOURCE_DIR} HEADERS)

  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE kantorel_platform ${name}_objects)
  kantorel_tier_target(${name} TIER "${tier}" DIR ${CMAKE_CURRENT_SOURCE_DIR})

  if(NOT TARGET kantorel_platform)
    add_library(kantorel_platform SHARED ${on_demand})
    kantorel_tier_target(kantorel_platform TIER 1 DIR ${PROJECT_SOURCE_DIR}/platform)
    # Built in the build tree's top folder, beside the program, which finds it by its run path;
    # installed into the program's own library folder.
    set_target_properties(kantorel_platform PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}
      INSTALL_RPATH "$ORIGIN")
    # Calls inside the library go straight to its own functions: its virtual tables and calls need
    # no symbol lookups when a process starts (data, which programs may copy, is still looked up).
    target_link_options(kantorel_platform PRIVATE LINKER:-Bsymbolic-functions)
    kantorel_pack_relocations(kantorel_platform)
  endif()
  target_link_libraries(kantorel_platform PRIVATE ${name}_objects)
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
include(${CMAKE_CURRENT_LIST_DIR}/PlatformLazyLinks.cmake)
