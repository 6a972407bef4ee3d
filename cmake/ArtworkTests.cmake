# editor: the committed artwork, read from the source tree with libpng.
find_package (PNG REQUIRED)

add_executable (artwork_tests ${CMAKE_CURRENT_SOURCE_DIR}/tests/artwork/ArtworkTest.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/RgbaPng.cpp)
target_include_directories (artwork_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/support)
target_compile_definitions (artwork_tests PRIVATE KALVANE_RESOURCES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/resources")
target_link_libraries (artwork_tests PRIVATE PNG::PNG GTest::gtest GTest::gtest_main)
gtest_discover_tests (artwork_tests PROPERTIES LABELS editor DISCOVERY_TIMEOUT 60)
