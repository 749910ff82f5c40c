# Run with cmake -P: writes OUTPUT, a C++ source with one function per entry of
# ENTRIES ("name=path|name=path|") returning the file's bytes as a string_view.
string(REPLACE "|" ";" entries "${ENTRIES}")
set(body "// Generated from the files named below; do not edit.\n#include <string_view>\n\nnamespace ${NAMESPACE} {\n")
foreach(entry IN LISTS entries)
  if(entry STREQUAL "")
    continue()
  endif()
  string(FIND "${entry}" "=" split)
  string(SUBSTRING "${entry}" 0 ${split} name)
  math(EXPR from "${split} + 1")
  string(SUBSTRING "${entry}" ${from} -1 path)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Sixteen bytes a line (CMake's regular expressions have no counted repeats).
  string(REPEAT "0x[0-9a-f][0-9a-f]," 16 line)
  string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
  string(APPEND body "\n// ${path}\nstd::string_view ${name}()\n{\n"
    "    static const unsigned char kBytes[] = {\n    ${bytes}0x00};\n"
    "    return {reinterpret_cast<const char*>(kBytes), ${size}};\n}\n")
endforeach()
string(APPEND body "\n}  // namespace ${NAMESPACE}\n")
file(WRITE "${OUTPUT}" "${body}")
