#!/bin/sh
# Runs a compile through the compiler cache given as the first argument, but for the compile of a
# precompiled header of the game's own headers: the cache may hand out such a header made from
# another clone or state of the sources, whose record of the headers it holds does not match the
# files the objects include (they then define everything twice). It is one compile a build.
cache="$1"
shift
previous=
for arg in "$@"; do
  if [ "$previous" = "-o" ]; then
    case "$arg" in
      *cmake_pch.hxx.gch | *cmake_pch.hxx.pch) exec "$@" ;;
    esac
  fi
  previous="$arg"
done
exec "$cache" "$@"
