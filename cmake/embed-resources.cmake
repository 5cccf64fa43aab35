# Turns a compiled resource file (.res) into a C++ source that hands its bytes to win32sim
# when the program or module that holds them starts, so that win32sim finds the resources
# of a module however it was loaded (LoadLibraryW, a host's plain dlopen, or linked into
# a test program).
#
#   cmake -DINPUT=ledgerly.res -DOUTPUT=ledgerly_res.cpp -P embed-resources.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT INPUT OR NOT OUTPUT)
    message(FATAL_ERROR "embed-resources: set INPUT (the .res) and OUTPUT (the .cpp)")
endif()

file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
if(digits EQUAL 0)
    message(FATAL_ERROR "embed-resources: ${INPUT} is empty")
endif()
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes a line (CMake's expressions have no counted repetition).
string(REPEAT "0x[0-9a-f][0-9a-f]," 16 line)
string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
get_filename_component(name ${INPUT} NAME)

file(WRITE ${OUTPUT} "// Generated from ${name} by cmake/embed-resources.cmake; do not edit.
#include <win32sim/sim_resources.h>

namespace {

alignas(4) const unsigned char kResources[${size}] = {
    ${bytes}
};

// Before the module's other static constructors, so that even its start-up finds them;
// withdrawn after its other destructors.
__attribute__((constructor(101))) void RegisterResources() {
    W32SimRegisterResources(kResources, sizeof kResources);
}
__attribute__((destructor(101))) void WithdrawResources() {
    W32SimWithdrawResources(kResources);
}

} // namespace
")
