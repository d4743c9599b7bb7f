# Turns a binary file into a C++ source defining `const std::span<const std::uint8_t> NAME`.
# Run as: cmake -DINPUT=file -DOUTPUT=file.cpp -DNAME=name -DHEADER=path/header.h -P embed.cmake
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes a line (CMake's regular expressions have no counted repetition).
string(REPEAT "0x[0-9a-f][0-9a-f]," 16 line)
string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
string(REGEX REPLACE "\n    $" "" bytes "${bytes}")
get_filename_component(source ${INPUT} NAME)
file(WRITE ${OUTPUT}.tmp
"// Generated from ${source} (${size} bytes) at build time; do not edit.
#include \"${HEADER}\"

namespace talvero {

namespace {

constexpr std::uint8_t bytes[] = {
    ${bytes}
};

}  // namespace

const std::span<const std::uint8_t> ${NAME}{bytes};

}  // namespace talvero
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
