# Writes OUTPUT, a C++ file that holds INPUT's bytes as gtia9::BundledChartBytes.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.part"
  "// Made from ${INPUT} at build time.\n#include <cstddef>\n#include <cstdint>\n"
  "namespace gtia9 {\nextern const uint8_t BundledChartBytes[];\nextern const size_t BundledChartSize;\n"
  "const uint8_t BundledChartBytes[] = {\n${bytes}\n};\nconst size_t BundledChartSize = ${size};\n}\n")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
