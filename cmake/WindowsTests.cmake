# Linux build: runs the checks of the two Windows libraries under Wine, against
# what this build's Linux library shows (CTest label "windows").
#
#     tools/windows/build.sh
#     cmake -B build -DKALVANE_WINDOWS_TESTS=ON && cmake --build build && ctest --test-dir build -L windows
#
# windows_reference    the Linux library through the test host: writes the
#                      reference (identity, texts, programs, chunks, audio)
# windows_x64_dll,     imports and exports of each DLL (objdump)
# windows_x86_dll
# windows_wineprefix   a Wine prefix of our own in the build tree (wineboot)
# windows_x64,         each DLL through the Windows test host under wine64 and
# windows_x86          wine (32-bit), compared with the reference
# windows_x64_validate, the host-level validator on each DLL under Wine
# windows_x86_validate
option (KALVANE_WINDOWS_TESTS "Test the Windows builds under Wine (build them first with tools/windows/build.sh)" OFF)

if (NOT KALVANE_WINDOWS_TESTS)
    return()
endif()

if (NOT KALVANE_BUILD_TESTS)
    message (FATAL_ERROR "KALVANE_WINDOWS_TESTS needs KALVANE_BUILD_TESTS")
endif()

if (NOT TARGET kalvane_vsthost)
    message (FATAL_ERROR "KALVANE_WINDOWS_TESTS needs the test host library (cmake/TestHost.cmake)")
endif()

set (KALVANE_WIN64_BUILD_DIR ${CMAKE_SOURCE_DIR}/build-win64 CACHE PATH "Build tree of the x86-64 Windows library")
set (KALVANE_WIN32_BUILD_DIR ${CMAKE_SOURCE_DIR}/build-win32 CACHE PATH "Build tree of the x86 Windows library")

# Debian's wine64 and 32-bit wine loaders; /usr/bin/wine is a wrapper that
# picks one of them.
find_program (KALVANE_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program (KALVANE_WINE32 NAMES wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program (KALVANE_WINEBOOT NAMES wineboot REQUIRED)
find_program (KALVANE_WINESERVER NAMES wineserver PATHS /usr/lib/wine REQUIRED)

foreach (loader KALVANE_WINE64 KALVANE_WINE32)
    if (NOT ${loader})
        message (FATAL_ERROR "${loader} not found: install wine, wine64 and wine32:i386 (see the README)")
    endif()
endforeach()

add_executable (kalvane_hostcheck_linux
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/HostCheck.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/Reference.cpp)
target_link_libraries (kalvane_hostcheck_linux PRIVATE kalvane_vsthost)
target_compile_options (kalvane_hostcheck_linux PRIVATE -Wall -Wextra -Wshadow)
add_dependencies (kalvane_hostcheck_linux Kalvane_VST)

set (kalvaneWindowsReference ${CMAKE_BINARY_DIR}/windows-reference)
set (kalvaneWinePrefix ${CMAKE_BINARY_DIR}/wineprefix)
# No Mono or Gecko installers (nothing here needs .NET or a browser engine),
# and no menu entries or file associations written into the user's home.
set (kalvaneWineEnvironment
    WINEPREFIX=${kalvaneWinePrefix}
    WINEDEBUG=-all
    WINEDLLOVERRIDES=mscoree,mshtml=,winemenubuilder.exe=d)

add_test (NAME windows_reference
    COMMAND kalvane_hostcheck_linux --write ${kalvaneWindowsReference} $<TARGET_FILE:Kalvane_VST>)
set_tests_properties (windows_reference PROPERTIES FIXTURES_SETUP windows_reference)

add_test (NAME windows_wineprefix COMMAND ${KALVANE_WINEBOOT} --init)
set_tests_properties (windows_wineprefix PROPERTIES
    FIXTURES_SETUP wine_prefix
    ENVIRONMENT "${kalvaneWineEnvironment}"
    TIMEOUT 300)

add_test (NAME windows_wineserver_stop COMMAND ${KALVANE_WINESERVER} --wait)
set_tests_properties (windows_wineserver_stop PROPERTIES
    FIXTURES_CLEANUP wine_prefix
    ENVIRONMENT "${kalvaneWineEnvironment}")

set (kalvaneWindowsTests windows_reference windows_wineprefix windows_wineserver_stop)

foreach (arch x64 x86)
    if (arch STREQUAL "x64")
        set (buildDir ${KALVANE_WIN64_BUILD_DIR})
        set (loader ${KALVANE_WINE64})
        set (objdump x86_64-w64-mingw32-objdump)
        set (format pei-x86-64)
    else()
        set (buildDir ${KALVANE_WIN32_BUILD_DIR})
        set (loader ${KALVANE_WINE32})
        set (objdump i686-w64-mingw32-objdump)
        set (format pei-i386)
    endif()

    set (dll ${buildDir}/Kalvane_artefacts/Release/VST/Kalvane.dll)

    add_test (NAME windows_${arch}_dll
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tools/windows/check-dll.sh ${objdump} ${format} ${dll})

    # Wine maps the Linux root to drive Z:.
    add_test (NAME windows_${arch}
        COMMAND ${loader} ${buildDir}/kalvane_hostcheck.exe --compare Z:${kalvaneWindowsReference} Z:${dll})
    set_tests_properties (windows_${arch} PROPERTIES
        FIXTURES_REQUIRED "windows_reference;wine_prefix"
        ENVIRONMENT "${kalvaneWineEnvironment}"
        TIMEOUT 600)

    # The host-level validator on the DLL, built for Windows beside the check
    # program, at the Linux run's strictness (a few seconds under Wine). It
    # counts no allocations there: the allocator replacement that counts them
    # exists on Linux only.
    add_test (NAME windows_${arch}_validate
        COMMAND ${loader} ${buildDir}/kalvane_validate.exe Z:${dll} --strictness ${kalvaneValidatorStrictness} ${kalvaneKnownFailureArguments})
    set_tests_properties (windows_${arch}_validate PROPERTIES
        FIXTURES_REQUIRED wine_prefix
        ENVIRONMENT "${kalvaneWineEnvironment}"
        TIMEOUT 600)

    list (APPEND kalvaneWindowsTests windows_${arch}_dll windows_${arch} windows_${arch}_validate)
endforeach()

set_tests_properties (${kalvaneWindowsTests} PROPERTIES LABELS windows)
