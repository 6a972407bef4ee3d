# processor: links the plug-in's shared code (JUCE, the processor and the model).
# The JUCE modules are compiled into the shared-code library once; the tests take
# its include paths and definitions rather than compiling the modules again.
file (GLOB kalvaneProcessorTestSources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/processor/*.cpp)

if (kalvaneProcessorTestSources)
    add_executable (processor_tests ${kalvaneProcessorTestSources})
    target_include_directories (processor_tests PRIVATE
        ${CMAKE_CURRENT_SOURCE_DIR}/tests/support
        $<TARGET_PROPERTY:Kalvane,INCLUDE_DIRECTORIES>)
    target_compile_definitions (processor_tests PRIVATE
        $<TARGET_PROPERTY:Kalvane,COMPILE_DEFINITIONS>
        KALVANE_FUZZ_REGRESSIONS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/regressions")
    target_link_libraries (processor_tests PRIVATE Kalvane GTest::gtest)
    gtest_discover_tests (processor_tests PROPERTIES LABELS processor DISCOVERY_TIMEOUT 120)
endif()
