# Shared part of the two MinGW-w64 toolchain files. The including file sets
# KALVANE_MINGW_TRIPLE and KALVANE_MINGW_PROCESSOR first.

set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR ${KALVANE_MINGW_PROCESSOR})

# The -posix variants give std::thread and std::mutex (JUCE needs both); the
# -win32 variants don't.
set (CMAKE_C_COMPILER ${KALVANE_MINGW_TRIPLE}-gcc-posix)
set (CMAKE_CXX_COMPILER ${KALVANE_MINGW_TRIPLE}-g++-posix)
set (CMAKE_RC_COMPILER ${KALVANE_MINGW_TRIPLE}-windres)
set (CMAKE_AR ${KALVANE_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set (CMAKE_RANLIB ${KALVANE_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries built for the target (libpng, libjpeg) live in the build tree;
# try_compile projects need the same prefix.
list (APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KALVANE_WINDOWS_DEPS_PREFIX)
set (CMAKE_FIND_ROOT_PATH /usr/${KALVANE_MINGW_TRIPLE})
if (KALVANE_WINDOWS_DEPS_PREFIX)
    list (PREPEND CMAKE_FIND_ROOT_PATH ${KALVANE_WINDOWS_DEPS_PREFIX})
endif()
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The whole GCC runtime (libgcc, libstdc++, winpthread) goes into each binary.
# JUCE builds plug-ins as MODULE libraries, so the module flags matter most.
set (kalvaneMingwStaticRuntime "-static -static-libgcc -static-libstdc++")
set (CMAKE_EXE_LINKER_FLAGS_INIT "${kalvaneMingwStaticRuntime}")
set (CMAKE_SHARED_LINKER_FLAGS_INIT "${kalvaneMingwStaticRuntime}")
set (CMAKE_MODULE_LINKER_FLAGS_INIT "${kalvaneMingwStaticRuntime}")

# Release libraries carry no symbol table (it would triple their size).
set (CMAKE_MODULE_LINKER_FLAGS_RELEASE_INIT "-s")
