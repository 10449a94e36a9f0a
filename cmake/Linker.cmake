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

# Relative relocations packed (DT_RELR) for the platform library, which every process of the program
# and its tests loads: the loader then applies a compact bitmap instead of one 24-byte record for
# each of the library's pointers (hundreds of thousands under the sanitizers). GNU ld writes them
# with the C library's version need for them; mold 1.10 leaves that out and the loader refuses such a
# library, so the library is linked by GNU ld where it takes the flag.
include(CheckLinkerFlag)
set(CMAKE_REQUIRED_LINK_OPTIONS -fuse-ld=bfd)
check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" KANTOREL_PACKED_RELOCS_WORK)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
function(kantorel_pack_relocations target)
  if(KANTOREL_PACKED_RELOCS_WORK)
    target_link_options(${target} PRIVATE -fuse-ld=bfd LINKER:-z,pack-relative-relocs)
  endif()
endfunction()
