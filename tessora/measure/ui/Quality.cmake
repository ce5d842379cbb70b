# The quality control page: a batch against its standard, on screen and on
# paper.
target_sources(tessora_measure_ui PRIVATE
  ui/QualityChild.cpp
  ui/QualityChild.h)

# The verdicts, the logo, the page with the real charts and the report
# printed to PDF (read back with pdftotext).
tessora_add_gtest(NAME quality_tests
  SOURCES ui/tests/QualityChildTest.cpp
  LIBS tessora_measure_ui tessora_testing)
if(TARGET quality_tests)
  add_dependencies(quality_tests ovCurveView ovDeltaGauge)
endif()

# The demo's measurements imported at the first start, and the page in the
# real program (Tessora-e2e) on a demo copy.
if(TARGET tessora_e2e_harness)
  tessora_add_gtest(NAME quality_e2e_tests
    SOURCES ui/tests/QualityEndToEndTest.cpp
    LIBS tessora_e2e_harness tessora_platform Qt6::Core Qt6::Network
    TIMEOUT 240
    PROCESSORS 2)
  if(TARGET quality_e2e_tests)
    add_dependencies(quality_e2e_tests Tessora-e2e regsvr ovDeltaGauge ovCurveView)
  endif()
endif()
