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

# The host-level validator's cases (tests/validate), on the test host library:
# the `vsthost validate` command, kalvane_validate and its Windows build.
add_library (kalvane_validator STATIC ${CMAKE_CURRENT_SOURCE_DIR}/tests/validate/Validator.cpp)
target_include_directories (kalvane_validator
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests/validate
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/support)
target_link_libraries (kalvane_validator PUBLIC kalvane_vsthost)
target_compile_options (kalvane_validator PRIVATE
    $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion>)
find_package (Threads REQUIRED)
target_link_libraries (kalvane_validator PUBLIC Threads::Threads)

# On Linux the validator counts the audio thread's allocations with the
# process-wide allocator replacement, which the executable exports so that a
# plug-in loaded later binds to it.
function (kalvane_add_allocation_counter target)
    if (NOT WIN32)
        target_sources (${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/AllocationCounter.cpp)
        target_include_directories (${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/support)
        target_compile_definitions (${target} PRIVATE KALVANE_VALIDATE_COUNTS_ALLOCATIONS=1)
        set_target_properties (${target} PROPERTIES ENABLE_EXPORTS ON)
    endif()
endfunction()

add_executable (kalvane_validate ${CMAKE_CURRENT_SOURCE_DIR}/tests/validate/main.cpp)
target_link_libraries (kalvane_validate PRIVATE kalvane_validator)
kalvane_add_allocation_counter (kalvane_validate)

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
    target_link_libraries (vsthost PRIVATE kalvane_vsthost kalvane_validator PkgConfig::SNDFILE)
    kalvane_add_allocation_counter (vsthost)
    target_compile_options (vsthost PRIVATE
        $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion>)

    add_executable (demosignal ${CMAKE_CURRENT_SOURCE_DIR}/tools/demosignal/main.cpp)
    target_link_libraries (demosignal PRIVATE PkgConfig::SNDFILE)
else()
    message (STATUS "libsndfile not found (pkg-config sndfile): the vsthost program is not built")
endif()
