# The warnings every target of ours is built with, in the Linux and the MinGW
# builds alike: the plug-in, the signal model, the asset sets, the test host,
# the validator, the tools, the tests and the benchmarks. The stand-alone tool
# projects (tools/curvegen, tools/artwork/vucal) include this file too.
include_guard (GLOBAL)

add_library (kalvane_warnings INTERFACE)
target_compile_options (kalvane_warnings INTERFACE
    $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wshadow -Wconversion>)
