# The test suite, each level a CTest label:
#
#   dsp        the signal model alone
#   processor  the processor, parameters, programs and state, in process
#   editor     the editor in process, the asset generator, the committed artwork
#   host       libraries loaded through our VST 2 test host: third-party
#              plug-ins (our ABI layer seen from outside), Kalvane, its editor
#              in a real X window, the validator (cmake/Validate.cmake) and a
#              real DAW (also "daw")
#
# The Windows builds' checks under Wine ("windows") are in cmake/WindowsTests.cmake.
find_package (GTest REQUIRED)
include (GoogleTest)

set (kalvaneTestSupportDir ${CMAKE_CURRENT_SOURCE_DIR}/tests/support)

# kalvane_add_test (name LABEL label SOURCES file...
#                   [LIBRARIES target...] [DEFINITIONS definition...]
#                   [SHARED_CODE] [COUNTS_ALLOCATIONS] [LOADS_KALVANE]
#                   [TIMEOUT seconds])
#
# A GoogleTest executable whose tests CTest finds (gtest_discover_tests) under
# the label, with tests/support on its include path.
#   SHARED_CODE         compiles against the plug-in's shared code and runs
#                       with JUCE initialised (tests/support/JuceTestMain.cpp)
#   COUNTS_ALLOCATIONS  with the process-wide allocation counter
#   LOADS_KALVANE       loads the built plug-in: its path is compiled in, and
#                       the plug-in is built first
#   TIMEOUT             for each of its tests (CTest's default otherwise)
function (kalvane_add_test name)
    cmake_parse_arguments (PARSE_ARGV 1 test "SHARED_CODE;COUNTS_ALLOCATIONS;LOADS_KALVANE" "LABEL;TIMEOUT" "SOURCES;LIBRARIES;DEFINITIONS")

    if (NOT test_LABEL OR NOT test_SOURCES)
        message (FATAL_ERROR "kalvane_add_test (${name}): LABEL and SOURCES are required")
    endif()

    add_executable (${name} ${test_SOURCES})
    target_include_directories (${name} PRIVATE ${kalvaneTestSupportDir})
    target_compile_definitions (${name} PRIVATE ${test_DEFINITIONS})
    target_link_libraries (${name} PRIVATE ${test_LIBRARIES} GTest::gtest kalvane_warnings)

    if (test_SHARED_CODE)
        target_sources (${name} PRIVATE ${kalvaneTestSupportDir}/JuceTestMain.cpp)
        kalvane_use_shared_code (${name})
    else()
        target_link_libraries (${name} PRIVATE GTest::gtest_main)
    endif()

    if (test_COUNTS_ALLOCATIONS)
        kalvane_count_allocations (${name})
    endif()

    if (test_LOADS_KALVANE)
        target_compile_definitions (${name} PRIVATE KALVANE_PLUGIN_PATH="$<TARGET_FILE:Kalvane_VST>")
        add_dependencies (${name} Kalvane_VST)
    endif()

    set (properties LABELS ${test_LABEL})

    if (test_TIMEOUT)
        list (APPEND properties TIMEOUT ${test_TIMEOUT})
    endif()

    gtest_discover_tests (${name} PROPERTIES ${properties} DISCOVERY_TIMEOUT 120)
endfunction()

# ---------------------------------------------------------------------------
# dsp: links the signal model only.
file (GLOB kalvaneDspTestSources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/dsp/*.cpp)
kalvane_add_test (dsp_tests LABEL dsp COUNTS_ALLOCATIONS
    SOURCES ${kalvaneDspTestSources}
    LIBRARIES kalvane_dsp)

# ---------------------------------------------------------------------------
# processor and editor: the plug-in's shared code (JUCE, the processor, the
# editor, the asset sets and the model).
file (GLOB kalvaneProcessorTestSources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/processor/*.cpp)
kalvane_add_test (processor_tests LABEL processor SHARED_CODE
    SOURCES ${kalvaneProcessorTestSources}
    DEFINITIONS KALVANE_FUZZ_REGRESSIONS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/regressions")

file (GLOB kalvaneEditorTestSources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/editor/*.cpp)
kalvane_add_test (editor_tests LABEL editor SHARED_CODE
    SOURCES ${kalvaneEditorTestSources})

# The asset generator's refusals, run in script mode on scratch folders.
add_test (NAME AssetGenerator.AcceptsPlainSetsAndRefusesBadNames
    COMMAND ${CMAKE_COMMAND}
        -DGENERATOR=${CMAKE_CURRENT_SOURCE_DIR}/cmake/GenerateAssetSet.cmake
        -DSCRATCH_DIR=${CMAKE_CURRENT_BINARY_DIR}/asset-generator-check
        -P ${CMAKE_CURRENT_SOURCE_DIR}/tests/editor/GenerateAssetSetCheck.cmake)
set_tests_properties (AssetGenerator.AcceptsPlainSetsAndRefusesBadNames PROPERTIES LABELS editor)

# The committed artwork, read from the source tree with libpng.
find_package (PNG REQUIRED)
kalvane_add_test (artwork_tests LABEL editor
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/artwork/ArtworkTest.cpp ${kalvaneTestSupportDir}/RgbaPng.cpp
    LIBRARIES PNG::PNG
    DEFINITIONS KALVANE_RESOURCES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/resources")

# ---------------------------------------------------------------------------
# host: third-party plug-ins, which check our ABI layer from the outside, and
# the vsthost program end to end (it writes and reads WAV files with
# libsndfile, as the tests do).
set (KALVANE_THIRD_PARTY_VST_DIR "/usr/lib/vst" CACHE PATH
    "Folder of the third-party Linux VST 2 plug-ins the host tests check our ABI layer against")
set (KALVANE_THIRD_PARTY_LADSPA_DIR "/usr/lib/ladspa" CACHE PATH
    "Folder of the LADSPA builds of the same plug-ins (their descriptors give independent IDs)")

file (GLOB kalvaneHostTestSources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/host/*.cpp)
kalvane_add_test (host_tests LABEL host
    SOURCES ${kalvaneHostTestSources}
    LIBRARIES kalvane_vsthost
    DEFINITIONS
        KALVANE_THIRD_PARTY_VST_DIR="${KALVANE_THIRD_PARTY_VST_DIR}"
        KALVANE_THIRD_PARTY_LADSPA_DIR="${KALVANE_THIRD_PARTY_LADSPA_DIR}")

if (TARGET vsthost)
    target_link_libraries (host_tests PRIVATE PkgConfig::SNDFILE)
    target_compile_definitions (host_tests PRIVATE KALVANE_VSTHOST_PROGRAM="$<TARGET_FILE:vsthost>")
    add_dependencies (host_tests vsthost)
endif()

# host: the built Kalvane library, as a DAW loads it.
file (GLOB kalvaneLibraryTestSources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/host/kalvane/*.cpp)
kalvane_add_test (kalvane_host_tests LABEL host COUNTS_ALLOCATIONS LOADS_KALVANE
    SOURCES ${kalvaneLibraryTestSources}
    LIBRARIES kalvane_vsthost)

# host: the editor in a real X window of the test host, on an Xvfb server of
# each test process's own (Linux), with the allocation counter for the audio
# thread's check while the editor is open.
if (CMAKE_SYSTEM_NAME STREQUAL "Linux")
    file (GLOB kalvaneEditorWindowTestSources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/host/editor/*.cpp)
    kalvane_add_test (kalvane_editor_tests LABEL host COUNTS_ALLOCATIONS LOADS_KALVANE TIMEOUT 180
        SOURCES
            ${kalvaneEditorWindowTestSources}
            ${kalvaneTestSupportDir}/EditorFixture.cpp
            ${kalvaneTestSupportDir}/ExpectedFrames.cpp
            ${kalvaneTestSupportDir}/RgbaPng.cpp
            ${kalvaneTestSupportDir}/ScreenInput.cpp
        LIBRARIES kalvane_vsthost PkgConfig::KALVANE_PNG
        DEFINITIONS
            KALVANE_EDITOR_SHOTS_DIR="${CMAKE_BINARY_DIR}/editor-shots"
            KALVANE_RESOURCES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/resources")
    target_include_directories (kalvane_editor_tests PRIVATE
        ${CMAKE_CURRENT_SOURCE_DIR}/source/processor
        ${CMAKE_CURRENT_SOURCE_DIR}/source/dsp)
endif()

include (cmake/Validate.cmake)

# format: every C++ file of ours as clang-format writes it with .clang-format.
find_program (KALVANE_CLANG_FORMAT NAMES clang-format clang-format-14)

if (KALVANE_CLANG_FORMAT)
    add_test (NAME source_format COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tools/check-format.sh ${KALVANE_CLANG_FORMAT})
    set_tests_properties (source_format PROPERTIES LABELS format)
else()
    message (STATUS "clang-format (Debian package clang-format) not found: the format check is left out")
endif()

# host and daw: Kalvane in a real DAW. Debian's Ardour 7 headless tools scan
# it, put it in a session, render offline and reload (tests/daw/run.sh).
find_program (KALVANE_ARDOUR_LUA ardour7-lua)
find_program (KALVANE_ARDOUR_EXPORT ardour7-export)

if (KALVANE_ARDOUR_LUA AND KALVANE_ARDOUR_EXPORT AND EXISTS /usr/lib/ardour7/ardour-vst-scanner)
    add_test (NAME daw_ardour
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/daw/run.sh $<TARGET_FILE:Kalvane_VST> ${CMAKE_CURRENT_BINARY_DIR}/daw-ardour)
    set_tests_properties (daw_ardour PROPERTIES LABELS "host;daw" TIMEOUT 600)
else()
    message (STATUS "Ardour 7 (Debian package ardour) not found: the DAW test is left out")
endif()
