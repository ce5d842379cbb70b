# Device protocols (pure: bytes in, parsed results out) and, later, the
# drivers that speak them.
add_library(tessora_machine_protocols STATIC
  FastLink.cpp FastLink.h
  FastProtocol.cpp FastProtocol.h
  MtSics.cpp MtSics.h
  MtSicsLink.cpp MtSicsLink.h)
tessora_warnings(tessora_machine_protocols)
target_include_directories(tessora_machine_protocols PUBLIC ${PROJECT_SOURCE_DIR})

tessora_add_gtest(NAME machine_device_tests
  SOURCES
    tests/FastProtocolTest.cpp
    tests/MtSicsTest.cpp
    tests/DeviceSimTest.cpp
    tests/DeviceLinkTest.cpp
    tests/LineIo.h
  LIBS tessora_machine_protocols sim_fast_lib sim_mettler_lib tessora_platform)
