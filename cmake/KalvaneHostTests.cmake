# host: the built plug-in library loaded through our VST 2 test host.
file (GLOB kalvaneHostTestSources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/host/kalvane/*.cpp)

if (kalvaneHostTestSources AND TARGET kalvane_vsthost)
    # AllocationCounter.cpp replaces the allocator for the whole test process;
    # the executable exports it (ENABLE_EXPORTS, i.e. -rdynamic) so that the
    # plug-in's references to malloc and operator new bind to it when it loads.
    add_executable (kalvane_host_tests ${kalvaneHostTestSources} ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/AllocationCounter.cpp)
    set_target_properties (kalvane_host_tests PROPERTIES ENABLE_EXPORTS ON)
    target_include_directories (kalvane_host_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/support)
    target_compile_definitions (kalvane_host_tests PRIVATE KALVANE_PLUGIN_PATH="$<TARGET_FILE:Kalvane_VST>")
    target_link_libraries (kalvane_host_tests PRIVATE kalvane_vsthost GTest::gtest GTest::gtest_main)
    add_dependencies (kalvane_host_tests Kalvane_VST)
    gtest_discover_tests (kalvane_host_tests PROPERTIES LABELS host DISCOVERY_TIMEOUT 120)
endif()

# host: the editor in a real X window of the test host, on an Xvfb server of
# each test process's own (Linux). The allocation counter comes along for the
# audio thread's check with the editor open; the executable exports it as above.
file (GLOB kalvaneEditorTestSources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/host/editor/*.cpp)

if (kalvaneEditorTestSources AND TARGET kalvane_vsthost AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    add_executable (kalvane_editor_tests ${kalvaneEditorTestSources}
        ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/AllocationCounter.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/EditorFixture.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/ExpectedFrames.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/RgbaPng.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/ScreenInput.cpp)
    set_target_properties (kalvane_editor_tests PROPERTIES ENABLE_EXPORTS ON)
    target_include_directories (kalvane_editor_tests PRIVATE
        ${CMAKE_CURRENT_SOURCE_DIR}/tests/support
        ${CMAKE_CURRENT_SOURCE_DIR}/source/processor
        ${CMAKE_CURRENT_SOURCE_DIR}/source/dsp)
    target_compile_definitions (kalvane_editor_tests PRIVATE
        KALVANE_PLUGIN_PATH="$<TARGET_FILE:Kalvane_VST>"
        KALVANE_EDITOR_SHOTS_DIR="${CMAKE_BINARY_DIR}/editor-shots"
        KALVANE_RESOURCES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/resources")
    target_compile_options (kalvane_editor_tests PRIVATE $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wshadow>)
    target_link_libraries (kalvane_editor_tests PRIVATE kalvane_vsthost PkgConfig::KALVANE_PNG GTest::gtest GTest::gtest_main)
    add_dependencies (kalvane_editor_tests Kalvane_VST)
    gtest_discover_tests (kalvane_editor_tests PROPERTIES LABELS host TIMEOUT 180 DISCOVERY_TIMEOUT 120)
endif()
