# The stored measurements page: lists, searches, deletes and picks the rows
# of Measure.mdb. It runs the colour choice page as a picker, so it needs the
# screens.
target_sources(tessora_measure_ui PRIVATE
  ui/SpecChild.cpp ui/SpecChild.h)
target_link_libraries(tessora_measure_ui PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,tessora_screens>")

tessora_add_gtest(NAME measrec_ui_tests
  SOURCES ui/tests/SpecChildTest.cpp
  LIBS tessora_measure_ui tessora_testing)

# The page in the real program (Tessora-e2e) on a demo copy.
if(TARGET tessora_e2e_harness)
  tessora_add_gtest(NAME measrec_e2e_tests
    SOURCES ui/tests/SpecChildEndToEnd.cpp
    LIBS tessora_e2e_harness tessora_core Qt6::Core Qt6::Network
    TIMEOUT 240
    PROCESSORS 2)
  if(TARGET measrec_e2e_tests)
    add_dependencies(measrec_e2e_tests Tessora-e2e)
  endif()
endif()
