# The drivers over maker libraries and DDE (COROB, FLUID, SPEEDY3), their
# pure part (MakerFiles, shared with the stand-ins of sim/), the Speedy3
# mode dialog and the tests against the stand-ins.
target_sources(tessora_machine_files PRIVATE MakerFiles.cpp MakerFiles.h)
target_sources(tessora_machines PRIVATE
  DispCorob.cpp DispCorob.h
  DispFluid.cpp DispFluid.h
  DispSpeedy3.cpp DispSpeedy3.h
  MakerLink.cpp MakerLink.h)

if(TARGET tessora_machines_ui)
  target_sources(tessora_machines_ui PRIVATE ui/Speedy3ModeDlg.cpp ui/Speedy3ModeDlg.h)
endif()

tessora_add_gtest(NAME maker_drivers_tests
  SOURCES
    tests/MakerFilesTest.cpp
    tests/CorobTest.cpp
    tests/FluidTest.cpp
    tests/Speedy3Test.cpp
  LIBS tessora_machines_all sim_speedy3_lib tessora_testing)
if(TARGET maker_drivers_tests)
  add_dependencies(maker_drivers_tests wdsp32sim fluid32sim SPEEDY3)
  target_compile_definitions(maker_drivers_tests PRIVATE
    TESSORA_SIM_DIR="${CMAKE_BINARY_DIR}/bin"
    WDSP32SIM="$<TARGET_FILE:wdsp32sim>"
    FLUID32SIM="$<TARGET_FILE:fluid32sim>")
endif()
if(TARGET machines_ui_tests)
  target_sources(machines_ui_tests PRIVATE ui/tests/Speedy3ModeDlgTest.cpp)
endif()

# The program with a SPEEDY3 machine on its stand-in.
if(TARGET tessora_shell)
  tessora_add_gtest(NAME maker_drivers_e2e_tests
    SOURCES tests/MakerDriversEndToEndTest.cpp
    LIBS tessora_e2e_harness Qt6::Core Qt6::Network
    PROCESSORS 2)
  if(TARGET maker_drivers_e2e_tests)
    add_dependencies(maker_drivers_e2e_tests Tessora-e2e SPEEDY3)
  endif()
endif()
