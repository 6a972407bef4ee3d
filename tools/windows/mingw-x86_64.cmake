# Cross-compiles for 64-bit Windows (x86-64) with Debian's MinGW-w64.
set (KALVANE_MINGW_TRIPLE x86_64-w64-mingw32)
set (KALVANE_MINGW_PROCESSOR AMD64)
include (${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
