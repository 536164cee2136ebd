#!/usr/bin/env bash
# Runs a host test program without the caller's GTEST_* settings: GoogleTest
# reads them from the environment, so a GTEST_FILTER left exported in a
# developer's shell would reach every test program under CTest, and one whose
# filter matched no test would run none and pass.
#   tools/without_googletest_settings.sh PROGRAM [args...]
for name in ${!GTEST_@}; do
  unset "$name"
done
exec "$@"
