# kv_embed_files(<output.cpp> NAMESPACE <ns> ENTRIES <function> <file> [<function> <file> ...])
# Generates at build time a source defining, for each entry,
#   std::string_view <ns>::<function>()
# that returns the bytes of the file. The source is regenerated when a file changes.
set(KV_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedFiles.cmake)

function(kv_embed_files output)
  cmake_parse_arguments(ARG "" "NAMESPACE" "ENTRIES" ${ARGN})
  list(LENGTH ARG_ENTRIES count)
  math(EXPR odd "${count} % 2")
  if(count EQUAL 0 OR odd)
    message(FATAL_ERROR "kv_embed_files: ENTRIES takes pairs of function name and file")
  endif()
  set(files)
  set(encoded)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET ARG_ENTRIES ${i} name)
    list(GET ARG_ENTRIES ${j} file)
    if(NOT EXISTS "${file}")
      message(FATAL_ERROR "kv_embed_files: ${file} does not exist")
    endif()
    list(APPEND files "${file}")
    string(APPEND encoded "${name}=${file}|")
  endforeach()
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} "-DOUTPUT=${output}" "-DNAMESPACE=${ARG_NAMESPACE}" "-DENTRIES=${encoded}"
            -P ${KV_EMBED_SCRIPT}
    DEPENDS ${files} ${KV_EMBED_SCRIPT}
    COMMENT "Embedding ${files} into ${output}"
    VERBATIM)
endfunction()
