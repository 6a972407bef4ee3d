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
# windows_wineprefix   a Wine prefix of our own in the build tree (wineboot),
# windows_wineserver_stop  and its server ended after the tests that use it
# windows_x64,         each DLL through the Windows test host under wine64 and
# windows_x86          wine (32-bit), compared with the reference
# windows_editor_reference      the Linux library's editor through the test host
#                               (vsthost editor): editor-shots/editor-linux.png
# windows_x64_editor,           each DLL's editor in a Win32 window under Wine, on
# windows_x86_editor            an Xvfb server and a Wine prefix of the test's own
#                               (editor-check.sh): opens, is the size it asks for,
#                               paints (editor-wine-ARCH.bmp)
# windows_x64_editor_compare,   the Wine screenshot against the Linux one
# windows_x86_editor_compare
# windows_x64_assets,  the asset sets of each Windows build, compared with
# windows_x86_assets   their files
# windows_x64_validate, the host-level validator on each DLL under Wine
# windows_x86_validate
option (KALVANE_WINDOWS_TESTS "Test the Windows builds under Wine (build them first with tools/windows/build.sh)" OFF)

if (NOT KALVANE_WINDOWS_TESTS)
    return()
endif()

if (NOT KALVANE_BUILD_TESTS)
    message (FATAL_ERROR "KALVANE_WINDOWS_TESTS needs KALVANE_BUILD_TESTS")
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
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/EditorCheck.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/Reference.cpp)
target_link_libraries (kalvane_hostcheck_linux PRIVATE kalvane_vsthost kalvane_warnings)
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

# The editors. The Windows host writes its screenshot as BMP; vsthost compares
# it with the Linux library's screenshot of the same state (both at their
# defaults, silence in). KALVANE_EDITOR_WINE_COMPARE holds the comparison's
# tolerances (vsthost compare options: --mean T --max T, --area X,Y,W,H); with
# none, only the sizes must agree and the differences are printed. The
# default allows the fonts' and the needle's small differences, not another frame.
# Written as on a command line: -DKALVANE_EDITOR_WINE_COMPARE="--mean 2 --max 40".
set (KALVANE_EDITOR_WINE_COMPARE "--mean 0.5" CACHE STRING "vsthost compare options for the Wine editor screenshots against the Linux one")
set (kalvaneEditorShots ${CMAKE_BINARY_DIR}/editor-shots)

if (TARGET vsthost)
    separate_arguments (kalvaneEditorCompareOptions UNIX_COMMAND "${KALVANE_EDITOR_WINE_COMPARE}")
    file (MAKE_DIRECTORY ${kalvaneEditorShots})

    add_test (NAME windows_editor_reference
        COMMAND vsthost editor $<TARGET_FILE:Kalvane_VST> --own-display --seconds 1 --screenshot ${kalvaneEditorShots}/editor-linux.png)
    set_tests_properties (windows_editor_reference PROPERTIES FIXTURES_SETUP windows_editor_reference TIMEOUT 120)
    list (APPEND kalvaneWindowsTests windows_editor_reference)
endif()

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

    add_test (NAME windows_${arch}_assets
        COMMAND ${loader} ${buildDir}/kalvane_assetcheck.exe
            --shared Z:${CMAKE_SOURCE_DIR}/resources/shared Z:${buildDir}/assets/fonts
            --product Z:${CMAKE_SOURCE_DIR}/resources/product)
    set_tests_properties (windows_${arch}_assets PROPERTIES
        FIXTURES_REQUIRED wine_prefix
        ENVIRONMENT "${kalvaneWineEnvironment}"
        TIMEOUT 120)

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

    list (APPEND kalvaneWindowsTests windows_${arch}_dll windows_${arch} windows_${arch}_assets windows_${arch}_validate)

    if (TARGET vsthost)
        set (shot ${kalvaneEditorShots}/editor-wine-${arch}.bmp)

        add_test (NAME windows_${arch}_editor
            COMMAND vsthost with-display -- ${CMAKE_CURRENT_SOURCE_DIR}/tools/windows/editor-check.sh
                ${loader} ${KALVANE_WINEBOOT} ${KALVANE_WINESERVER} ${CMAKE_BINARY_DIR}/wineprefix-editor-${arch}
                ${buildDir}/kalvane_hostcheck.exe ${shot} ${dll})
        set_tests_properties (windows_${arch}_editor PROPERTIES
            FIXTURES_SETUP windows_${arch}_editor
            ENVIRONMENT "${kalvaneWineEnvironment}"
            TIMEOUT 300)

        add_test (NAME windows_${arch}_editor_compare
            COMMAND vsthost compare ${kalvaneEditorShots}/editor-linux.png ${shot} ${kalvaneEditorCompareOptions})
        set_tests_properties (windows_${arch}_editor_compare PROPERTIES
            FIXTURES_REQUIRED "windows_editor_reference;windows_${arch}_editor")

        list (APPEND kalvaneWindowsTests windows_${arch}_editor windows_${arch}_editor_compare)
    endif()
endforeach()

set_tests_properties (${kalvaneWindowsTests} PROPERTIES LABELS windows)
