# VST 2 test host: a small static library (no JUCE, no libsndfile) and the
# `vsthost` command-line program on it, and the host-level validator.
#
# On Linux the library also opens plug-in editors in X windows (Xlib), starts
# private X servers and writes PNG screenshots (libpng); the Windows build
# keeps to the core.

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
find_package (Threads REQUIRED)
target_link_libraries (kalvane_vsthost PUBLIC ${CMAKE_DL_LIBS} Threads::Threads PRIVATE kalvane_warnings)

# The host-level validator's cases (tests/validate), on the test host library:
# the `vsthost validate` command, kalvane_validate and its Windows build.
add_library (kalvane_validator STATIC ${CMAKE_CURRENT_SOURCE_DIR}/tests/validate/Validator.cpp)
target_include_directories (kalvane_validator
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests/validate
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/support)
target_link_libraries (kalvane_validator PUBLIC kalvane_vsthost PRIVATE kalvane_warnings)

# Counts heap allocations per thread (Linux): tests/support/AllocationCounter.cpp
# replaces the allocator for the whole process, and the executable exports it
# (ENABLE_EXPORTS, i.e. -rdynamic) so that a plug-in loaded later binds its
# references to malloc and operator new to it as well.
function (kalvane_count_allocations target)
    if (NOT WIN32)
        target_sources (${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/AllocationCounter.cpp)
        target_include_directories (${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
        target_compile_definitions (${target} PRIVATE KALVANE_COUNTS_ALLOCATIONS=1)
        target_link_libraries (${target} PRIVATE ${CMAKE_DL_LIBS})
        set_target_properties (${target} PROPERTIES ENABLE_EXPORTS ON)
    endif()
endfunction()

add_executable (kalvane_validate ${CMAKE_CURRENT_SOURCE_DIR}/tests/validate/main.cpp)
target_link_libraries (kalvane_validate PRIVATE kalvane_validator kalvane_warnings)
kalvane_count_allocations (kalvane_validate)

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
    target_link_libraries (vsthost PRIVATE kalvane_vsthost kalvane_validator PkgConfig::SNDFILE kalvane_warnings)
    kalvane_count_allocations (vsthost)

    add_executable (demosignal ${CMAKE_CURRENT_SOURCE_DIR}/tools/demosignal/main.cpp)
    target_link_libraries (demosignal PRIVATE PkgConfig::SNDFILE kalvane_warnings)
else()
    message (STATUS "libsndfile not found (pkg-config sndfile): the vsthost program is not built")
endif()
