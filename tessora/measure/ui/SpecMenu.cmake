# The spectrophotometer page: its commands, the download of the
# instrument's samples, and the search and correction sequences that run
# the measurement pages and the colour screens one after the other.
target_sources(tessora_measure_ui PRIVATE
  ui/SpecMenuChild.cpp ui/SpecMenuChild.h
  ui/SpecMenuLinks.cpp ui/SpecMenuLinks.h
  ui/SpecSequence.cpp ui/SpecSequence.h)
# The instrument choice of the configuration page, and the hooks through
# which the program gives the shell the instruments.
target_sources(tessora_measure_ui PRIVATE
  ui/InstrumentDlg.cpp ui/InstrumentDlg.h
  ui/InstrumentHooks.cpp ui/InstrumentHooks.h)
target_link_libraries(tessora_measure_ui PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,tessora_screens>")

tessora_add_gtest(NAME specmenu_tests
  SOURCES
    ui/tests/InstrumentDlgTest.cpp
    ui/tests/SpecMenuTest.cpp
    ui/tests/SpecSequenceTest.cpp
    ui/tests/SpecTestHost.cpp ui/tests/SpecTestHost.h
  LIBS tessora_program tessora_testing sim_instrument_lib)

# The page in the real program (Tessora-e2e) on a demo copy, with the
# instrument simulators.
if(TARGET tessora_e2e_harness)
  tessora_add_gtest(NAME specmenu_e2e_tests
    SOURCES ui/tests/SpecMenuEndToEnd.cpp
    LIBS tessora_e2e_harness Qt6::Core SQLite::SQLite3
    TIMEOUT 300
    PROCESSORS 2)
  if(TARGET specmenu_e2e_tests)
    add_dependencies(specmenu_e2e_tests Tessora-e2e sim_xritesp6x MatchCalc TAVOED TAVOIN)
  endif()
endif()
