# tessora_add_gtest(NAME name SOURCES ... LIBS ...)
# One GoogleTest executable per folder, registered with CTest. Tests run
# headless: the environment below is set for every test of the executable.
function(tessora_add_gtest)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT TESSORA_BUILD_TESTS)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  tessora_warnings(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_brief=1)
  set_tests_properties(${T_NAME} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox;TESSORA_SOURCE_DIR=${PROJECT_SOURCE_DIR};TESSORA_BIN_DIR=${CMAKE_BINARY_DIR}/bin;TESSORA_SHARED_DIR=${PROJECT_SOURCE_DIR}/../shared")
endfunction()
