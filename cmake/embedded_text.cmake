# vantrel_embed_text(<file> <array name> <variable>): compiles a plain text file of the current
# source folder (a page script) in as a byte array. The header, generated/<folder>/<file
# stem>_data.h in the binary folder, is made again whenever the file changes; its path is left in
# <variable> for the library's sources.
function(vantrel_embed_text file name variable)
  get_filename_component(stem ${file} NAME_WE)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set(input ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  set(header ${CMAKE_CURRENT_BINARY_DIR}/generated/${folder}/${stem}_data.h)
  set(script ${PROJECT_SOURCE_DIR}/src/picking/embed_text.cmake)
  add_custom_command(
    OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${header} -DNAME=${name} -P ${script}
    DEPENDS ${input} ${script}
    COMMENT "Embedding ${file}"
    VERBATIM)
  set(${variable} ${header} PARENT_SCOPE)
endfunction()
