# A faster linker than GNU ld where the compiler can use one: the test programs link hundreds of MB
# of sanitizer-instrumented objects, which mold links in about a third and lld in about half of
# GNU ld's CPU time. KANTOREL_LINKER picks one (mold, lld, or "default" for the compiler's own);
# "auto" takes the first of mold and lld that links, else the compiler's own.
set(KANTOREL_LINKER auto CACHE STRING "Linker: auto, mold, lld or default")
set_property(CACHE KANTOREL_LINKER PROPERTY STRINGS auto mold lld default)

if(NOT KANTOREL_LINKER STREQUAL "default")
  include(CheckLinkerFlag)
  if(KANTOREL_LINKER STREQUAL "auto")
    set(candidates mold lld)
  else()
    set(candidates ${KANTOREL_LINKER})
  endif()
  set(KANTOREL_LINKER_FLAG "")
  foreach(linker ${candidates})
    # The check runs once per build folder (cached by its variable name).
    check_linker_flag(CXX "-fuse-ld=${linker}" KANTOREL_LINKER_${linker}_WORKS)
    if(KANTOREL_LINKER_${linker}_WORKS)
      set(KANTOREL_LINKER_FLAG "-fuse-ld=${linker}")
      break()
    endif()
  endforeach()
  if(KANTOREL_LINKER_FLAG)
    add_link_options(${KANTOREL_LINKER_FLAG})
    message(STATUS "Linker: ${KANTOREL_LINKER_FLAG}")
  elseif(NOT KANTOREL_LINKER STREQUAL "auto")
    message(FATAL_ERROR "Linker ${KANTOREL_LINKER} not usable by ${CMAKE_CXX_COMPILER} (Debian package ${KANTOREL_LINKER})")
  else()
    message(STATUS "Linker: the compiler's own (neither mold nor lld found)")
  endif()
endif()
