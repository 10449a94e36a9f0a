# Tiers in the build: every library and test target carries a tier (ARCHITECTURE.md, "Tiers"), and
# configuring fails when a target links a target of a higher tier or when one of its sources
# includes a header from the folder of a higher-tier target. The check runs once the whole tree is
# read (deferred to the end of the top-level directory), so the order of the folders does not matter.
#
#   kantorel_tier_target(<target> TIER <n> DIR <folder> [HEADERS])
#     <folder> holds the target's .cpp/.h files (scanned for `#include "a/b/X.h"` lines). HEADERS:
#     the headers of <folder> belong to <target>, so an include of "<folder relative to the
#     project>/X.h" is an include of <target>. Library targets give HEADERS, test targets do not.
#
#   kantorel_tier_folder(<target> DIR <folder> [HEADERS])
#     A further folder of an already registered target: its files are checked with the target's
#     tier, and with HEADERS its headers map to the target.
#
# Only includes with a folder part are mapped ("score/model/CPart.h"); a header of a folder that no
# target owns (generated files, test helpers) is not checked. Links are checked one step deep: a
# chain of links that each point down or sideways points down as a whole.

include_guard(GLOBAL)

function(_kantorel_tier_folder_key out folder)
  string(MAKE_C_IDENTIFIER "${folder}" key)
  set(${out} "KANTOREL_TIER_FOLDER_${key}" PARENT_SCOPE)
endfunction()

function(kantorel_tier_target target)
  cmake_parse_arguments(ARG "HEADERS" "TIER;DIR" "" ${ARGN})
  if(NOT ARG_TIER MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "Tier check: target ${target} needs a tier (TIER <n>), got '${ARG_TIER}'")
  endif()
  if(NOT ARG_DIR)
    message(FATAL_ERROR "Tier check: target ${target} needs its folder (DIR <folder>)")
  endif()
  set_property(GLOBAL APPEND PROPERTY KANTOREL_TIER_TARGETS ${target})
  set_property(GLOBAL PROPERTY KANTOREL_TIER_OF_${target} ${ARG_TIER})
  set_property(GLOBAL PROPERTY KANTOREL_TIER_DIR_${target} ${ARG_DIR})
  if(ARG_HEADERS)
    _kantorel_tier_own_folder(${target} ${ARG_DIR})
  endif()
endfunction()

function(_kantorel_tier_own_folder target dir)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
  _kantorel_tier_folder_key(key "${rel}")
  get_property(owner GLOBAL PROPERTY ${key})
  if(owner AND NOT owner STREQUAL target)
    message(FATAL_ERROR "Tier check: folder ${rel} belongs to both ${owner} and ${target}")
  endif()
  set_property(GLOBAL PROPERTY ${key} ${target})
endfunction()

function(kantorel_tier_folder target)
  cmake_parse_arguments(ARG "HEADERS" "DIR" "" ${ARGN})
  get_property(tier GLOBAL PROPERTY KANTOREL_TIER_OF_${target})
  if(NOT tier)
    message(FATAL_ERROR "Tier check: register target ${target} before its folder ${ARG_DIR}")
  endif()
  set_property(GLOBAL APPEND PROPERTY KANTOREL_TIER_DIR_${target} ${ARG_DIR})
  if(ARG_HEADERS)
    _kantorel_tier_own_folder(${target} ${ARG_DIR})
  endif()
endfunction()

# Tier of a registered target, or empty.
function(_kantorel_tier_of out target)
  get_property(tier GLOBAL PROPERTY KANTOREL_TIER_OF_${target})
  set(${out} "${tier}" PARENT_SCOPE)
endfunction()

function(kantorel_tier_check)
  get_property(targets GLOBAL PROPERTY KANTOREL_TIER_TARGETS)
  set(errors "")
  foreach(target ${targets})
    _kantorel_tier_of(tier ${target})
    # Links.
    get_target_property(links ${target} LINK_LIBRARIES)
    if(links)
      foreach(dep ${links})
        if(TARGET ${dep})
          _kantorel_tier_of(dep_tier ${dep})
          if(dep_tier AND dep_tier GREATER tier)
            string(APPEND errors "  target ${target} (tier ${tier}) links ${dep} (tier ${dep_tier})\n")
          endif()
        endif()
      endforeach()
    endif()
    # Includes of the target's own folder.
    get_property(dirs GLOBAL PROPERTY KANTOREL_TIER_DIR_${target})
    set(files "")
    foreach(dir ${dirs})
      file(GLOB dir_files ${dir}/*.cpp ${dir}/*.c ${dir}/*.h)
      list(APPEND files ${dir_files})
    endforeach()
    list(SORT files)
    foreach(f ${files})
      file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+/[^\"/]+\"")
      foreach(line ${lines})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)/[^\"/]+\".*$" "\\1" folder "${line}")
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" header "${line}")
        _kantorel_tier_folder_key(key "${folder}")
        get_property(owner GLOBAL PROPERTY ${key})
        if(owner)
          _kantorel_tier_of(owner_tier ${owner})
          if(owner_tier GREATER tier)
            file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${f})
            string(APPEND errors
              "  target ${target} (tier ${tier}): ${rel} includes ${header} of ${owner} (tier ${owner_tier})\n")
          endif()
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(errors)
    message(FATAL_ERROR "Tier check: a target uses a target of a higher tier (ARCHITECTURE.md, \"Tiers\"):\n${errors}")
  endif()
endfunction()

# Included once (include_guard above), so the check is deferred once.
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL kantorel_tier_check)
