# Writes OUTPUT, a SHA-256 over the sources a build of the program comes from: every file under
# src/ and cmake/ and the top-level CMakeLists.txt, each with its name. It is rewritten only when
# it changes. The comparison of the Linux and Windows programs reads the stamps of both builds,
# so that it never runs against a program built from other sources.
# Usage: cmake -DSOURCE_DIR=... -DOUTPUT=... -P source_stamp.cmake
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/src/* ${SOURCE_DIR}/cmake/*)
list(SORT sources)
set(listing "")
foreach(name CMakeLists.txt ${sources})
  file(SHA256 ${SOURCE_DIR}/${name} hash)
  string(APPEND listing "${hash}  ${name}\n")
endforeach()
string(SHA256 stamp "${listing}")
set(previous "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} previous)
endif()
if(NOT previous STREQUAL "${stamp}\n")
  file(WRITE ${OUTPUT} "${stamp}\n")
endif()
