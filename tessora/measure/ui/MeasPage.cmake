# The measuring page and the manual reflectance entry dialog.
target_sources(tessora_measure_ui PRIVATE
  ui/MeasChild.cpp ui/MeasChild.h
  ui/ManualSpectreDlg.cpp ui/ManualSpectreDlg.h
  ui/SpectrePaste.cpp ui/SpectrePaste.h)
