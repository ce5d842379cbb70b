# The measuring page and the manual reflectance entry dialog.
target_sources(tessora_measure_ui PRIVATE
  ui/MeasChild.cpp ui/MeasChild.h
  ui/ManualSpectreDlg.cpp ui/ManualSpectreDlg.h
  ui/SpectrePaste.cpp ui/SpectrePaste.h)

tessora_add_gtest(NAME measpage_tests
  SOURCES
    ui/tests/MeasPageTest.cpp
    ui/tests/ManualSpectreDlgTest.cpp
  LIBS tessora_program sim_instrument_lib tessora_testing)

# The page in the real program (Tessora-e2e) on a demo copy.
if(TARGET tessora_e2e_harness)
  tessora_add_gtest(NAME measpage_e2e_tests
    SOURCES ui/tests/MeasPageEndToEnd.cpp
    LIBS tessora_e2e_harness tessora_platform ovChroma Qt6::Core Qt6::Network
    TIMEOUT 240
    PROCESSORS 2)
  if(TARGET measpage_e2e_tests)
    add_dependencies(measpage_e2e_tests Tessora-e2e)
  endif()
endif()
