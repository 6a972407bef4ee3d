# Test suite: four levels, each a CTest label (dsp, processor, editor, host).
find_package (GTest REQUIRED)
include (GoogleTest)

# dsp: links the signal model only.
file (GLOB kalvaneDspTestSources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/dsp/*.cpp)
if (kalvaneDspTestSources)
    # AllocationCounter.cpp replaces the allocator for the whole test process.
    add_executable (dsp_tests ${kalvaneDspTestSources} ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/AllocationCounter.cpp)
    target_include_directories (dsp_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/support)
    target_link_libraries (dsp_tests PRIVATE kalvane_dsp GTest::gtest GTest::gtest_main ${CMAKE_DL_LIBS})
    gtest_discover_tests (dsp_tests PROPERTIES LABELS dsp DISCOVERY_TIMEOUT 60)
endif()

include (cmake/ProcessorTests.cmake OPTIONAL)
include (cmake/EditorTests.cmake)
include (cmake/HostTests.cmake OPTIONAL)
include (cmake/KalvaneHostTests.cmake)
include (cmake/ArtworkTests.cmake)
include (cmake/Validate.cmake)
include (cmake/DawTests.cmake)
