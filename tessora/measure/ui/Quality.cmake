# The quality control page: a batch against its standard, on screen and on
# paper.
target_sources(tessora_measure_ui PRIVATE
  ui/QualityChild.cpp
  ui/QualityChild.h)
