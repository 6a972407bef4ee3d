# host: the built plug-in library loaded through our VST 2 test host.
file (GLOB kalvaneHostTestSources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/host/kalvane/*.cpp)

if (kalvaneHostTestSources AND TARGET kalvane_vsthost)
    add_executable (kalvane_host_tests ${kalvaneHostTestSources})
    target_include_directories (kalvane_host_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/support)
    target_compile_definitions (kalvane_host_tests PRIVATE KALVANE_PLUGIN_PATH="$<TARGET_FILE:Kalvane_VST>")
    target_link_libraries (kalvane_host_tests PRIVATE kalvane_vsthost GTest::gtest GTest::gtest_main)
    add_dependencies (kalvane_host_tests Kalvane_VST)
    gtest_discover_tests (kalvane_host_tests PROPERTIES LABELS host DISCOVERY_TIMEOUT 120)
endif()
