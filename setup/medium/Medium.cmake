# The `medium` target: <build>/medium/, a folder to copy onto a medium and
# install from (see docs/setup.md).
set(SETUP_MEDIUM_DIR "${CMAKE_BINARY_DIR}/medium")
add_custom_target(medium
  COMMAND ${CMAKE_COMMAND} "-DBIN=${CMAKE_BINARY_DIR}/bin" "-DOUT=${SETUP_MEDIUM_DIR}"
          "-DSRC=${PROJECT_SOURCE_DIR}" -P "${CMAKE_CURRENT_LIST_DIR}/MakeMedium.cmake"
  COMMENT "Building the installation medium in ${SETUP_MEDIUM_DIR}"
  VERBATIM)
add_dependencies(medium setup)

# The deliverables come from folders added after this one.
function(setup_medium_dependencies)
  foreach(t Tessora MatchCalc TessAdmin execute FileLaunch ovLinkTool regsvr JetRead ovChroma InstrLink ovEtiq
            ovDeltaGauge RowPanel40 ovCurveView)
    if(TARGET ${t})
      add_dependencies(medium ${t})
    endif()
  endforeach()
  # The installer's end-to-end test starts the installed programs through
  # their variants.
  if(TARGET setup_tests)
    foreach(t Tessora-e2e FileLaunch-e2e ovLinkTool-e2e execute-e2e)
      if(TARGET ${t})
        add_dependencies(setup_tests ${t})
      endif()
    endforeach()
  endif()
  # MakeMedium.cmake writes the run path in place, so a file that gets a
  # longer one than its build path ("$ORIGIN:$ORIGIN/../Program" for a
  # control) needs the room for it from the start.
  foreach(t TessAdmin TessAdmin-e2e ovChroma ovDeltaGauge RowPanel40 ovCurveView)
    if(TARGET ${t})
      set_property(TARGET ${t} APPEND PROPERTY BUILD_RPATH "$ORIGIN/../Program")
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL setup_medium_dependencies)
