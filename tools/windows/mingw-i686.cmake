# Cross-compiles for 32-bit Windows (x86) with Debian's MinGW-w64.
set (KALVANE_MINGW_TRIPLE i686-w64-mingw32)
set (KALVANE_MINGW_PROCESSOR X86)
include (${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

# The 32-bit default is x87 arithmetic with 80-bit intermediates; SSE2 gives
# the same IEEE single and double rounding as the 64-bit builds, so both
# libraries render the same audio.
set (CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set (CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
