#!/bin/sh
# Link launcher of the statically linked whole-process programs: static_link.sh ARCHIVE LINK-COMMAND...
# Runs the link command that CMake wrote with -static, the platform library's objects (ARCHIVE, all
# of them, as the shared library holds them) in place of libkantorel_platform.so, and without the
# other shared libraries that the static libraries name and the program never calls (--as-needed
# dropped them from the dynamic link; a call to one would now fail the link, not the program).
archive=$1
shift
first=1
for arg in "$@"; do
  if [ "$first" = 1 ]; then
    set --
    first=0
  fi
  case $arg in
    libkantorel_platform.so | */libkantorel_platform.so) set -- "$@" -Wl,--whole-archive "$archive" -Wl,--no-whole-archive ;;
    *.so | *.so.* | -Wl,-rpath,*) ;;
    *) set -- "$@" "$arg" ;;
  esac
done
exec "$@" -static
