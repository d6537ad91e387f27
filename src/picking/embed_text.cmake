# Turns a text file into a C++ header holding its bytes as a null-terminated char array.
# Usage: cmake -DINPUT=<file> -DOUTPUT=<header> -DNAME=<array name> -P embed_text.cmake
# Bytes rather than a raw string literal, so no content of the file can end the literal early.
file(READ "${INPUT}" hex HEX)
# 16 bytes a line (CMake's regular expressions have no counted repeats).
string(REPEAT "[0-9a-f]" 32 line)
string(REGEX REPLACE "(${line})" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REPLACE "\n" "\n    " bytes "${bytes}")
get_filename_component(source_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${source_name} at build time; edit that file instead.\n"
  "#pragma once\n\n"
  "inline constexpr char ${NAME}[] = {\n    ${bytes}'\\0'};\n")
# Only a changed text touches the header, so an unchanged script does not trigger a rebuild.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
