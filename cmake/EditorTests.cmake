# editor: links the plug-in's shared code (JUCE, the processor, the editor and
# the asset sets), like the processor tests.
file (GLOB kalvaneEditorTestSources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/editor/*.cpp)

if (kalvaneEditorTestSources)
    add_executable (editor_tests ${kalvaneEditorTestSources})
    target_include_directories (editor_tests PRIVATE
        ${CMAKE_CURRENT_SOURCE_DIR}/source
        ${CMAKE_CURRENT_SOURCE_DIR}/tests/support
        $<TARGET_PROPERTY:Kalvane,INCLUDE_DIRECTORIES>)
    target_compile_definitions (editor_tests PRIVATE $<TARGET_PROPERTY:Kalvane,COMPILE_DEFINITIONS>)
    target_link_libraries (editor_tests PRIVATE Kalvane GTest::gtest)
    gtest_discover_tests (editor_tests PROPERTIES LABELS editor DISCOVERY_TIMEOUT 120)
endif()

# The asset generator's refusals, run in script mode on scratch folders.
add_test (NAME AssetGenerator.AcceptsPlainSetsAndRefusesBadNames
    COMMAND ${CMAKE_COMMAND}
        -DGENERATOR=${CMAKE_CURRENT_SOURCE_DIR}/cmake/GenerateAssetSet.cmake
        -DSCRATCH_DIR=${CMAKE_CURRENT_BINARY_DIR}/asset-generator-check
        -P ${CMAKE_CURRENT_SOURCE_DIR}/tests/editor/GenerateAssetSetCheck.cmake)
set_tests_properties (AssetGenerator.AcceptsPlainSetsAndRefusesBadNames PROPERTIES LABELS editor)
