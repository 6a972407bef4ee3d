# Test suite: three levels, each a CTest label (dsp, processor, host).
find_package (GTest REQUIRED)
include (GoogleTest)

# dsp: links the signal model only.
file (GLOB kalvaneDspTestSources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/dsp/*.cpp)
if (kalvaneDspTestSources)
    add_executable (dsp_tests ${kalvaneDspTestSources})
    target_include_directories (dsp_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/support)
    target_link_libraries (dsp_tests PRIVATE kalvane_dsp GTest::gtest GTest::gtest_main)
    gtest_discover_tests (dsp_tests PROPERTIES LABELS dsp DISCOVERY_TIMEOUT 60)
endif()

include (cmake/ProcessorTests.cmake OPTIONAL)
include (cmake/HostTests.cmake OPTIONAL)
include (cmake/KalvaneHostTests.cmake)
include (cmake/Validate.cmake)
include (cmake/DawTests.cmake)
