# cmake -DINPUT=<binary file> -DOUTPUT=<.cpp> -DSYMBOL=<qualified name> -DHEADER=<include>
# -P embed_bytes.cmake: writes the file's bytes as a std::array definition.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}; do not edit.\n#include \"${HEADER}\"\n\n"
  "const std::array<uint8_t, ${size}> ${SYMBOL} = {${bytes}};\n")
