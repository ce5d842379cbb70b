include(GoogleTest)

# tessora_add_gtest(NAME name SOURCES ... LIBS ... [TIMEOUT s] [LABELS ...]
#                   [RESOURCE_LOCK lock] [PROCESSORS n])
# One GoogleTest executable per folder. CTest sees each of its tests on its
# own ("<name>.<Suite>.<Test>"), so a failure names its test; every test runs
# in a process of its own. The list is read from the executable when CTest
# starts (PRE_TEST), so building needs no display. Tests run headless: the
# environment below is set for every test. TIMEOUT is per test.
# RESOURCE_LOCK keeps the tests that name the same lock from running at the
# same time (for tests sharing a fixed outside resource). PROCESSORS counts
# each test as that many of CTest's parallel slots, for tests that start
# heavy processes of their own.
function(tessora_add_gtest)
  cmake_parse_arguments(T "" "NAME;TIMEOUT;RESOURCE_LOCK;PROCESSORS" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT TESSORA_BUILD_TESTS)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  tessora_warnings(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  if(NOT TESSORA_OPTIMIZE_TEST_CODE)
    target_compile_options(${T_NAME} PRIVATE -O0)
  endif()
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  gtest_discover_tests(${T_NAME}
    TEST_PREFIX "${T_NAME}."
    TEST_LIST ${T_NAME}_TESTS
    EXTRA_ARGS --gtest_brief=1
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60)
  # gtest_discover_tests flattens list-valued properties (ENVIRONMENT,
  # LABELS), so they are set by a script of our own that CTest reads after
  # the discovered list.
  set(env
    "QT_QPA_PLATFORM=offscreen"
    "QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox"
    "TESSORA_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    "TESSORA_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
    "TESSORA_SHARED_DIR=${PROJECT_SOURCE_DIR}/../shared")
  # The same environment for scripts/run-tests.sh, which runs a program whole.
  list(JOIN env "\n" env_lines)
  file(WRITE "${CMAKE_BINARY_DIR}/tests/environment" "${env_lines}\n")
  set(props "TIMEOUT ${T_TIMEOUT} ENVIRONMENT [==[${env}]==]")
  if(T_LABELS)
    string(APPEND props " LABELS [==[${T_LABELS}]==]")
  endif()
  if(T_PROCESSORS)
    string(APPEND props " PROCESSORS ${T_PROCESSORS}")
  endif()
  if(T_RESOURCE_LOCK)
    string(APPEND props " RESOURCE_LOCK [==[${T_RESOURCE_LOCK}]==]")
  endif()
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_properties.cmake")
  file(WRITE "${script}"
    "if(${T_NAME}_TESTS)\n  set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES ${props})\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# tessora_add_offline_test(TARGET t TEST Suite.Name [PROCESSORS n])
# One test of a tessora_add_gtest program run again in a network of its own
# (platform/testing/offline-net.sh), where it may be the name server: for
# tests that see what a page looks up. Left out where the machine cannot
# make the namespaces.
function(tessora_add_offline_test)
  cmake_parse_arguments(O "" "TARGET;TEST;PROCESSORS" "" ${ARGN})
  if(NOT TESSORA_BUILD_TESTS OR NOT TARGET ${O_TARGET})
    return()
  endif()
  find_program(TESSORA_UNSHARE unshare)
  find_program(TESSORA_IP ip PATHS /usr/sbin /sbin)
  if(NOT TESSORA_UNSHARE OR NOT TESSORA_IP)
    return()
  endif()
  add_test(NAME ${O_TARGET}.offline.${O_TEST}
    COMMAND sh ${PROJECT_SOURCE_DIR}/platform/testing/offline-net.sh $<TARGET_FILE:${O_TARGET}>
      --gtest_filter=${O_TEST} --gtest_brief=1)
  set_tests_properties(${O_TARGET}.offline.${O_TEST} PROPERTIES TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox;TESSORA_SOURCE_DIR=${PROJECT_SOURCE_DIR};TESSORA_BIN_DIR=${CMAKE_BINARY_DIR}/bin;TESSORA_SHARED_DIR=${PROJECT_SOURCE_DIR}/../shared")
  if(O_PROCESSORS)
    set_tests_properties(${O_TARGET}.offline.${O_TEST} PROPERTIES PROCESSORS ${O_PROCESSORS})
  endif()
endfunction()
