# The serial device drivers. Their protocol code is pure (bytes in, parsed
# results out) and has a library of its own, which the fuzz targets link;
# the drivers themselves join tessora_machines, linked whole, so that their
# kinds register with the factory.
add_library(tessora_machine_protocols STATIC
  FastLink.cpp FastLink.h
  FastProtocol.cpp FastProtocol.h
  MtSics.cpp MtSics.h
  MtSicsLink.cpp MtSicsLink.h)
tessora_warnings(tessora_machine_protocols)
target_include_directories(tessora_machine_protocols PUBLIC ${PROJECT_SOURCE_DIR})
# The exchange rule's reply sieve (platform/serialreply.h).
target_link_libraries(tessora_machine_protocols PUBLIC tessora_platform)

target_sources(tessora_machines PRIVATE
  Balance.cpp Balance.h
  BalanceDemo.cpp BalanceDemo.h
  BalanceMettler.cpp BalanceMettler.h
  DispFast.cpp DispFast.h)
target_link_libraries(tessora_machines PUBLIC tessora_machine_protocols)

# Qt Core and Gui only, as for the core: the drivers are linked whole, so a
# widget that creeps into any of them breaks this link.
tessora_add_gtest(NAME machine_device_tests
  SOURCES
    tests/BalanceTest.cpp
    tests/DeviceLinkTest.cpp
    tests/DeviceSimTest.cpp
    tests/DispFastTest.cpp
    tests/FastProtocolTest.cpp
    tests/GravDispenseTest.cpp
    tests/LineIo.h
    tests/MtSicsTest.cpp
  LIBS tessora_machines_all tessora_machine_protocols sim_fast_lib sim_mettler_lib sim_gravimetric_lib tessora_testing)
# The gravimetric test starts sim_gravimetric.
if(TARGET machine_device_tests)
  add_dependencies(machine_device_tests sim_gravimetric)
endif()

# The program with a FAST dispenser on a pseudo-terminal.
if(TARGET tessora_shell) # the program (Tessora-e2e) comes with the shell
  tessora_add_gtest(NAME machine_device_e2e_tests
    SOURCES tests/FastEndToEndTest.cpp
    LIBS sim_fast_lib tessora_e2e_harness Qt6::Core
    PROCESSORS 2)
  if(TARGET machine_device_e2e_tests)
    add_dependencies(machine_device_e2e_tests Tessora-e2e)
  endif()
endif()
