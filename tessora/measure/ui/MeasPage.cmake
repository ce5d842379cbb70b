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
