# The stored measurements page: lists, searches, deletes and picks the rows
# of Measure.mdb. It runs the colour choice page as a picker, so it needs the
# screens.
target_sources(tessora_measure_ui PRIVATE
  ui/SpecChild.cpp ui/SpecChild.h)
target_link_libraries(tessora_measure_ui PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,tessora_screens>")

tessora_add_gtest(NAME measrec_ui_tests
  SOURCES ui/tests/SpecChildTest.cpp
  LIBS tessora_measure_ui tessora_testing)

