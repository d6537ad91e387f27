# vantrel_embed_text(<file> <array name> <variable>): compiles a plain text file (a page script),
# given relative to the current source folder, in as a byte array. The header, generated/<folder of
# the file under src>/<file stem>_data.h in the binary folder, is made again whenever the file
# changes; its path is left in <variable> for the library's sources.
function(vantrel_embed_text file name variable)
  get_filename_component(stem ${file} NAME_WE)
  set(input ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  get_filename_component(input_folder ${input} DIRECTORY)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${input_folder})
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
