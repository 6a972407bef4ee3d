# Host-level tests: plug-ins loaded through our VST 2 test host (label "host").
# Included from cmake/Tests.cmake, which finds GTest.

# The top level includes the tests before the test host.
include (${CMAKE_CURRENT_SOURCE_DIR}/cmake/TestHost.cmake)

set (KALVANE_THIRD_PARTY_VST_DIR "/usr/lib/vst" CACHE PATH
    "Folder of the third-party Linux VST 2 plug-ins the host tests check our ABI layer against")
set (KALVANE_THIRD_PARTY_LADSPA_DIR "/usr/lib/ladspa" CACHE PATH
    "Folder of the LADSPA builds of the same plug-ins (their descriptors give independent IDs)")

file (GLOB kalvaneHostTestSources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/host/*.cpp)

if (kalvaneHostTestSources)
    add_executable (host_tests ${kalvaneHostTestSources})
    target_include_directories (host_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/support)
    target_link_libraries (host_tests PRIVATE kalvane_vsthost GTest::gtest GTest::gtest_main)
    target_compile_options (host_tests PRIVATE
        $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wshadow>)
    target_compile_definitions (host_tests PRIVATE
        KALVANE_THIRD_PARTY_VST_DIR="${KALVANE_THIRD_PARTY_VST_DIR}"
        KALVANE_THIRD_PARTY_LADSPA_DIR="${KALVANE_THIRD_PARTY_LADSPA_DIR}")

    # The command-line program is tested end to end when it is built; the
    # tests write and read their WAV files with libsndfile too.
    if (TARGET vsthost)
        target_link_libraries (host_tests PRIVATE PkgConfig::SNDFILE)
        target_compile_definitions (host_tests PRIVATE KALVANE_VSTHOST_PROGRAM="$<TARGET_FILE:vsthost>")
        add_dependencies (host_tests vsthost)
    endif()

    # Our own plug-in: its path only. host_tests neither builds nor needs it;
    # tests that use it skip while it is missing.
    if (TARGET Kalvane_VST)
        target_compile_definitions (host_tests PRIVATE KALVANE_PLUGIN_PATH="$<TARGET_FILE:Kalvane_VST>")
    endif()

    gtest_discover_tests (host_tests PROPERTIES LABELS host DISCOVERY_TIMEOUT 120)
endif()
