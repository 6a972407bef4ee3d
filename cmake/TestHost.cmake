# VST 2 test host: a small static library (no JUCE, no libsndfile) and the
# `vsthost` command-line program on it. Included by the top level and, when
# the tests come first, by cmake/HostTests.cmake; the guard keeps it single.
#
# On Linux the library also opens plug-in editors in X windows (Xlib), starts
# private X servers and writes PNG screenshots (libpng); the Windows build
# keeps to the core.
include_guard (GLOBAL)

file (GLOB kalvaneVstHostSources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/vsthost/src/*.cpp)

if (CMAKE_SYSTEM_NAME STREQUAL "Linux")
    file (GLOB kalvaneVstHostLinuxSources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/vsthost/src/linux/*.cpp)
    list (APPEND kalvaneVstHostSources ${kalvaneVstHostLinuxSources})
endif()

add_library (kalvane_vsthost STATIC ${kalvaneVstHostSources})
target_include_directories (kalvane_vsthost
    PUBLIC
        ${CMAKE_CURRENT_SOURCE_DIR}/tools/vsthost/include
        ${CMAKE_CURRENT_SOURCE_DIR}/platform
    PRIVATE
        ${CMAKE_CURRENT_SOURCE_DIR}/tools/vsthost/src)
target_compile_features (kalvane_vsthost PUBLIC cxx_std_17)
target_compile_options (kalvane_vsthost PRIVATE
    $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion>)
find_package (Threads REQUIRED)
target_link_libraries (kalvane_vsthost PUBLIC ${CMAKE_DL_LIBS} Threads::Threads)

find_package (PkgConfig)

if (CMAKE_SYSTEM_NAME STREQUAL "Linux")
    find_package (X11 REQUIRED)
    target_link_libraries (kalvane_vsthost PRIVATE X11::X11)
    target_compile_definitions (kalvane_vsthost PUBLIC KALVANE_VSTHOST_HAS_X11=1)

    if (PkgConfig_FOUND)
        pkg_check_modules (KALVANE_PNG IMPORTED_TARGET libpng)
    endif()

    if (KALVANE_PNG_FOUND)
        target_link_libraries (kalvane_vsthost PRIVATE PkgConfig::KALVANE_PNG)
        target_compile_definitions (kalvane_vsthost PRIVATE KALVANE_VSTHOST_HAS_PNG=1)
    else()
        message (STATUS "libpng not found (pkg-config libpng): the test host writes screenshots as BMP only")
    endif()
endif()

if (PkgConfig_FOUND)
    pkg_check_modules (SNDFILE IMPORTED_TARGET sndfile)
endif()

if (SNDFILE_FOUND)
    add_executable (vsthost ${CMAKE_CURRENT_SOURCE_DIR}/tools/vsthost/main.cpp)
    target_link_libraries (vsthost PRIVATE kalvane_vsthost PkgConfig::SNDFILE)
    target_compile_options (vsthost PRIVATE
        $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion>)

    add_executable (demosignal ${CMAKE_CURRENT_SOURCE_DIR}/tools/demosignal/main.cpp)
    target_link_libraries (demosignal PRIVATE PkgConfig::SNDFILE)
else()
    message (STATUS "libsndfile not found (pkg-config sndfile): the vsthost program is not built")
endif()
