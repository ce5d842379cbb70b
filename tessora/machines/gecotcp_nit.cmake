# GECOTCP (the GeCo dosing server over TCP) and NIT (the maker's automation
# server, a plugin here). Their link code is pure (frames, records, answers)
# and has libraries of its own, which the simulators and fuzz targets link.
add_library(tessora_geco_protocol STATIC GecoProtocol.cpp GecoProtocol.h)
tessora_warnings(tessora_geco_protocol)
target_include_directories(tessora_geco_protocol PUBLIC ${PROJECT_SOURCE_DIR})

add_library(tessora_nit_records STATIC NitRecords.cpp NitRecords.h)
tessora_warnings(tessora_nit_records)
target_include_directories(tessora_nit_records PUBLIC ${PROJECT_SOURCE_DIR})

target_sources(tessora_machines PRIVATE
  DispGecoTcp.cpp DispGecoTcp.h
  DispNit.cpp DispNit.h
  NitDispatch.cpp NitDispatch.h)
target_link_libraries(tessora_machines PUBLIC tessora_geco_protocol tessora_nit_records)

tessora_add_gtest(NAME machine_gecotcp_nit_tests
  SOURCES
    tests/GecoTcpTest.cpp
    tests/NitTest.cpp
  LIBS tessora_machines_all sim_gecodosa_lib tessora_testing)
if(TARGET machine_gecotcp_nit_tests)
  target_compile_definitions(machine_gecotcp_nit_tests PRIVATE TESSORA_SIM_DIR="${CMAKE_BINARY_DIR}/bin")
endif()

if(TARGET tessora_machines_ui)
  target_sources(tessora_machines_ui PRIVATE ui/CanCountDlg.cpp ui/CanCountDlg.h)
  tessora_add_gtest(NAME machine_gecotcp_nit_ui_tests
    SOURCES ui/tests/CanCountDlgTest.cpp
    LIBS tessora_program tessora_testing)
  # The program with a GECOTCP and a NIT machine.
  tessora_add_gtest(NAME machine_gecotcp_nit_e2e_tests
    SOURCES tests/GecoNitEndToEndTest.cpp
    LIBS sim_gecodosa_lib tessora_e2e_harness Qt6::Core
    PROCESSORS 2)
  if(TARGET machine_gecotcp_nit_e2e_tests)
    add_dependencies(machine_gecotcp_nit_e2e_tests Tessora-e2e)
  endif()
endif()
