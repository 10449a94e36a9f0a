# Names of the string-table ids. Every entry of res/strings/*.str is a line
#   <id> <NAME> "<text>"
# and this step writes, at configure time, <build>/generated/res/strings/StringIds.h with one
# `constexpr UINT <NAME> = <id>;` per entry, and StringIdTable.h with the (name, id) pairs for tests.
# Editing, adding or removing a .str file reconfigures, so the header never lags behind the tables.
# A line without a name, a malformed line, a name or an id defined twice stop the configuration.

#
# kantorel_generate_string_ids(<folder of .str files> <output folder>)
# Also runs as a script, for the check of its error messages:
#   cmake -DSTRINGS_DIR=<folder> -DOUT_DIR=<folder> -P StringIds.cmake
function(kantorel_generate_string_ids strings_dir out_dir)
  if(CMAKE_SCRIPT_MODE_FILE)
    file(GLOB str_files ${strings_dir}/*.str)
  else()
    file(GLOB str_files CONFIGURE_DEPENDS ${strings_dir}/*.str)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${str_files})
  endif()
  list(SORT str_files)

  set(constants "")
  set(pairs "")
  set(problems "")
  foreach(f ${str_files})
    get_filename_component(fname ${f} NAME)
    file(READ ${f} content)
    # Only what comes before the text matters here: drop the texts and comments, then characters that
    # CMake lists treat specially, keeping one list element per line so line numbers stay right.
    string(REGEX REPLACE "\"[^\n]*" "\"" content "${content}")
    string(REGEX REPLACE "(^|\n)[ \t]*#[^\n]*" "\\1" content "${content}")
    string(REGEX REPLACE "[][;\\\\]" "?" content "${content}")
    string(REPLACE "\r" "" content "${content}")
    string(REPLACE "\n" ";" lines "${content}")
    string(APPEND constants "\n// ${fname}\n")
    set(line_no 0)
    foreach(line IN LISTS lines)
      math(EXPR line_no "${line_no} + 1")
      if(line MATCHES "^[ \t]*$")
        continue()
      endif()
      set(where "${fname}:${line_no}")
      if(NOT line MATCHES "^[ \t]*([0-9]+)[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]+\"$")
        list(APPEND problems "${where}: expected <id> <NAME> \"<text>\"")
        continue()
      endif()
      set(id_text ${CMAKE_MATCH_1})
      set(name ${CMAKE_MATCH_2})
      # At most 10 digits, as the string table reads them, and at most 2^32 - 1.
      string(LENGTH "${id_text}" digits)
      if(digits GREATER 10)
        list(APPEND problems "${where}: id ${id_text} has more than 10 digits")
        continue()
      endif()
      string(REGEX REPLACE "^0+([0-9])" "\\1" id_text "${id_text}")
      string(LENGTH "${id_text}" digits)
      if(digits EQUAL 10 AND id_text STRGREATER "4294967295")
        list(APPEND problems "${where}: id ${id_text} does not fit 32 bits")
        continue()
      endif()
      if(DEFINED seen_name_${name})
        list(APPEND problems "${where}: name ${name} already defined at ${seen_name_${name}}")
        continue()
      endif()
      if(DEFINED seen_id_${id_text})
        list(APPEND problems "${where}: id ${id_text} already defined at ${seen_id_${id_text}}")
        continue()
      endif()
      set(seen_name_${name} ${where})
      set(seen_id_${id_text} ${where})
      string(APPEND constants "constexpr UINT ${name} = ${id_text};\n")
      string(APPEND pairs "    {\"${name}\", ${name}},\n")
    endforeach()
  endforeach()
  if(problems)
    list(JOIN problems "\n  " message)
    message(FATAL_ERROR "String table ids:\n  ${message}")
  endif()

  string(CONCAT header "// Generated from res/strings/*.str by platform/core/StringIds.cmake; do not edit.\n"
             "// The name of every string-table id.\n#pragma once\n\n#include \"platform/core/Types.h\"\n"
             "${constants}")
  string(CONCAT table "// Generated from res/strings/*.str by platform/core/StringIds.cmake; do not edit.\n"
            "// Every named string-table id, in table order.\n#pragma once\n\n"
            "#include \"res/strings/StringIds.h\"\n\nstruct StringIdName {\n    const char* name;\n    UINT id;\n};\n\n"
            "inline constexpr StringIdName kStringIdNames[] = {\n${pairs}};\n")
  # Written through a copy that keeps the old file when nothing changed, so a reconfigure for another
  # reason does not rebuild every source that includes the header.
  file(WRITE ${out_dir}/StringIds.h.tmp "${header}")
  file(COPY_FILE ${out_dir}/StringIds.h.tmp ${out_dir}/StringIds.h ONLY_IF_DIFFERENT)
  file(WRITE ${out_dir}/StringIdTable.h.tmp "${table}")
  file(COPY_FILE ${out_dir}/StringIdTable.h.tmp ${out_dir}/StringIdTable.h ONLY_IF_DIFFERENT)
  file(REMOVE ${out_dir}/StringIds.h.tmp ${out_dir}/StringIdTable.h.tmp)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED STRINGS_DIR)
  kantorel_generate_string_ids(${STRINGS_DIR} ${OUT_DIR})
endif()
