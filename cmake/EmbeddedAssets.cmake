# Files compiled into the program as byte arrays: the typefaces and the logo.
#
# quillfen_embed_files(TARGET target HEADER header NAMESPACE ns FILES name path [name path ...])
# adds to `target` one generated source that defines, inside namespace `ns`, for each pair
#     const unsigned char name[]   (the file's bytes)
#     const int nameSize           (their count)
# as `header` declares them. The bytes are read at build time, so a changed file is
# picked up by the next build; a missing file stops the configure step with its name.
set(QUILLFEN_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/EmbedFiles.cmake")

function(quillfen_embed_files)
    cmake_parse_arguments(PARSE_ARGV 0 EMBED "" "TARGET;HEADER;NAMESPACE" "FILES")
    list(LENGTH EMBED_FILES count)
    math(EXPR odd "${count} % 2")
    if(count EQUAL 0 OR odd)
        message(FATAL_ERROR "quillfen_embed_files: FILES takes pairs of array name and path")
    endif()

    set(paths "")
    math(EXPR last "${count} - 1")
    foreach(index RANGE 1 ${last} 2)
        list(GET EMBED_FILES ${index} path)
        if(NOT EXISTS "${path}")
            message(FATAL_ERROR "Embedded file not found: ${path}")
        endif()
        list(APPEND paths "${path}")
    endforeach()

    set(output "${CMAKE_CURRENT_BINARY_DIR}/${EMBED_NAMESPACE}.cpp")
    string(REPLACE ";" "|" encoded_files "${EMBED_FILES}")
    add_custom_command(
        OUTPUT "${output}"
        COMMAND "${CMAKE_COMMAND}"
                "-DOUTPUT=${output}" "-DHEADER=${EMBED_HEADER}" "-DNAMESPACE=${EMBED_NAMESPACE}"
                "-DFILES=${encoded_files}" -P "${QUILLFEN_EMBED_SCRIPT}"
        DEPENDS ${paths} "${QUILLFEN_EMBED_SCRIPT}"
        COMMENT "Embedding ${EMBED_NAMESPACE}"
        VERBATIM)
    target_sources(${EMBED_TARGET} PRIVATE "${output}")
endfunction()
