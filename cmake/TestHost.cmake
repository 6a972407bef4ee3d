# VST 2 test host: a small static library (no JUCE, no libsndfile) and the
# `vsthost` command-line program on it. Included by the top level and, when
# the tests come first, by cmake/HostTests.cmake; the guard keeps it single.
include_guard (GLOBAL)

file (GLOB kalvaneVstHostSources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/vsthost/src/*.cpp)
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
target_link_libraries (kalvane_vsthost PUBLIC ${CMAKE_DL_LIBS})

find_package (PkgConfig)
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
