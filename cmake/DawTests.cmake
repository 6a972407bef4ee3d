# Kalvane in a real DAW (label "host"): Debian's Ardour 7 headless tools scan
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
