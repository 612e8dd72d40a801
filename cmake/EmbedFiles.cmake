# Script mode (cmake -P), run by quillfen_embed_files at build time: writes OUTPUT, a C++
# source defining one byte array and its size per (name, path) pair in FILES ("|"-separated),
# inside namespace NAMESPACE, after including HEADER.
string(REPLACE "|" ";" files "${FILES}")
list(LENGTH files count)
math(EXPR last "${count} - 1")

set(text "// Generated at build time from the files named below; do not edit.\n#include \"${HEADER}\"\n\nnamespace ${NAMESPACE}\n{\n")
foreach(index RANGE 0 ${last} 2)
    math(EXPR path_index "${index} + 1")
    list(GET files ${index} name)
    list(GET files ${path_index} path)
    file(SIZE "${path}" size)
    file(READ "${path}" hex HEX)
    # Sixteen bytes a line (CMake's expressions have no counted repetition).
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REPEAT "0x..," 16 line_of_bytes)
    string(REGEX REPLACE "(${line_of_bytes})" "\\1\n    " bytes "${bytes}")
    get_filename_component(file_name "${path}" NAME)
    string(APPEND text "// ${file_name}\nconst unsigned char ${name}[] = {\n    ${bytes}\n};\nconst int ${name}Size = ${size};\n\n")
endforeach()
string(APPEND text "} // namespace ${NAMESPACE}\n")

file(WRITE "${OUTPUT}" "${text}")
