# System libraries that the platform library opens on first use instead of at start (x86-64): a
# process that never draws, never opens a window and never lists fonts then starts without them and
# the twenty-odd libraries they pull in, which were most of a small program's start-up.
#
#   kantorel_lazy_link(<out var> <imported target> <library files>...)
#     Answers what a platform folder links in place of the imported target: the target for every
#     consumer but the platform library itself, which instead gets a stub for every function of
#     the library files that its objects call (cmake/LazyLinkStubs.cmake, written at build time
#     from the compiled objects, so a new call needs no list to be kept).
#     Programs and tests that call such a library themselves still link it at start.

include_guard(GLOBAL)

function(kantorel_lazy_link out target)
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" OR NOT CMAKE_NM OR NOT CMAKE_OBJDUMP)
    set(${out} ${target} PARENT_SCOPE)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY KANTOREL_LAZY_LINK_LIBRARIES ${ARGN})
  get_property(deferred GLOBAL PROPERTY KANTOREL_LAZY_LINK_DEFERRED)
  if(NOT deferred)
    set_property(GLOBAL PROPERTY KANTOREL_LAZY_LINK_DEFERRED ON)
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _kantorel_lazy_link_stubs)
  endif()
  set(${out} "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:KANTOREL_LAZY_LINKS>>>:${target}>" PARENT_SCOPE)
endfunction()

# Once every platform folder is read: the stubs from the objects of the platform library.
function(_kantorel_lazy_link_stubs)
  get_property(libraries GLOBAL PROPERTY KANTOREL_LAZY_LINK_LIBRARIES)
  if(NOT libraries OR NOT TARGET kantorel_platform)
    return()
  endif()
  list(REMOVE_DUPLICATES libraries)
  get_target_property(parts kantorel_platform LINK_LIBRARIES)
  set(objects "")
  set(depends "")
  foreach(part ${parts})
    if(TARGET ${part})
      get_target_property(type ${part} TYPE)
      if(type STREQUAL "OBJECT_LIBRARY")
        list(APPEND objects "$<TARGET_OBJECTS:${part}>")
        list(APPEND depends ${part})
      endif()
    endif()
  endforeach()
  set(stubs ${PROJECT_BINARY_DIR}/generated/platform/LazyLinkStubs.cpp)
  add_custom_command(OUTPUT ${stubs}
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DOBJDUMP=${CMAKE_OBJDUMP} "-DOBJECTS=$<JOIN:${objects},|>"
            "-DLIBRARIES=$<JOIN:${libraries},|>" -DOUT=${stubs} -P ${PROJECT_SOURCE_DIR}/cmake/LazyLinkStubs.cmake
    DEPENDS ${depends} ${objects} ${PROJECT_SOURCE_DIR}/cmake/LazyLinkStubs.cmake
    COMMENT "Stubs of the libraries the platform opens on first use"
    VERBATIM)
  set(on_demand "")
  if(KANTOREL_LIBRARIES_ON_DEMAND)
    set(on_demand EXCLUDE_FROM_ALL)
  endif()
  add_library(kantorel_platform_lazy OBJECT ${on_demand} ${stubs} ${PROJECT_SOURCE_DIR}/platform/core/lazy/LazyLinks.cpp)
  set_target_properties(kantorel_platform_lazy PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(kantorel_platform_lazy PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(kantorel_platform PRIVATE kantorel_platform_lazy ${CMAKE_DL_LIBS})
  set_property(TARGET kantorel_platform PROPERTY KANTOREL_LAZY_LINKS ON)
  # A function of such a library that got no stub would only fail when called: the link refuses
  # undefined names instead (not under sanitizers, whose runtime the program brings).
  if(NOT KANTOREL_SANITIZE AND NOT KANTOREL_TSAN AND NOT KANTOREL_LIBFUZZER)
    target_link_options(kantorel_platform PRIVATE LINKER:-z,defs)
  endif()
endfunction()
