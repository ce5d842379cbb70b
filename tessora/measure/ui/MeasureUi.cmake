# The measurement pages: measuring, stored measurements, the
# spectrophotometer menu with its sequences, quality control, manual
# reflectance entry. Each group of pages lists its sources and tests in its
# own file below.
add_library(tessora_measure_ui STATIC
  ui/MeasPageNames.h)
# Each page keeps its own small helpers (Text): no batches.
set_target_properties(tessora_measure_ui PROPERTIES LINKER_LANGUAGE CXX UNITY_BUILD OFF)
tessora_warnings(tessora_measure_ui)
target_link_libraries(tessora_measure_ui PUBLIC tessora_measure tessora_instruments_all tessora_shell
  "$<LINK_LIBRARY:WHOLE_ARCHIVE,tessora_widgets>" Qt6::Widgets Qt6::PrintSupport)
target_link_libraries(tessora_program INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,tessora_measure_ui>")

include(${CMAKE_CURRENT_SOURCE_DIR}/ui/Records.cmake)
include(${CMAKE_CURRENT_SOURCE_DIR}/ui/MeasPage.cmake)
include(${CMAKE_CURRENT_SOURCE_DIR}/ui/SpecMenu.cmake)
include(${CMAKE_CURRENT_SOURCE_DIR}/ui/Quality.cmake)
