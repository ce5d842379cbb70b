# Lays out the installation medium: cmake -DBIN=<build>/bin -DOUT=<medium>
# -DSRC=<source> -P MakeMedium.cmake. Programs and libraries get the run
# path $ORIGIN, so they find their libraries beside them and never in the
# build tree.
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}/Program" "${OUT}/Controls" "${OUT}/MCALC")

function(put file folder)
  if(NOT EXISTS "${BIN}/${file}")
    return()
  endif()
  file(COPY "${BIN}/${file}" DESTINATION "${folder}" FOLLOW_SYMLINK_CHAIN)
  execute_process(COMMAND readelf -d "${folder}/${file}" OUTPUT_VARIABLE dyn ERROR_QUIET)
  if(dyn MATCHES "R(UN)?PATH")
    file(RPATH_SET FILE "${folder}/${file}" NEW_RPATH "$ORIGIN")
  endif()
endfunction()

# The installer and the start pages at the top.
put(setup "${OUT}")
foreach(f setup.lst setup.cfg default.htm default_i.htm execute.ini)
  file(COPY "${SRC}/setup/medium/${f}" DESTINATION "${OUT}")
endforeach()
put(execute "${OUT}")
if(EXISTS "${OUT}/execute")
  put(libtessora_prompt.so "${OUT}")
endif()

# Programs and libraries.
foreach(f Tessora MatchCalc FileLaunch ovLinkTool regsvr libtessora_prompt.so libovChroma.so libInstrLink.so
          libovEtiq.so)
  put(${f} "${OUT}/Program")
endforeach()
foreach(f libovDeltaGauge.so libRowPanel40.so libovCurveView.so)
  put(${f} "${OUT}/Controls")
endforeach()
if(EXISTS "${BIN}/TessAdmin")
  file(MAKE_DIRECTORY "${OUT}/TessAdmin")
  put(TessAdmin "${OUT}/TessAdmin")
endif()

# The demo installation; the language chosen at installation decides, so
# TESSORA.INI loses [Startup] LanguageId and Language.
file(GLOB demo RELATIVE "${SRC}/data/demo" "${SRC}/data/demo/*")
list(REMOVE_ITEM demo MCALC program)
foreach(f ${demo})
  file(COPY "${SRC}/data/demo/${f}" DESTINATION "${OUT}/Program")
endforeach()
file(READ "${SRC}/data/demo/TESSORA.INI" ini)
string(REGEX REPLACE "\n[ \t]*LanguageI[dD][ \t]*=[^\n]*" "" ini "${ini}")
string(REGEX REPLACE "\n[ \t]*Language[ \t]*=[^\n]*" "" ini "${ini}")
file(WRITE "${OUT}/Program/TESSORA.INI" "${ini}")
# The kit's passwords are the demo ones: an installed kit asks for new ones
# at its first start.
file(READ "${SRC}/data/demo/TessAdmin/TessAdmin.ini" kit)
string(REGEX REPLACE "(\\[User\\](\r?\n))" "\\1NewPasswords=1\\2" kit "${kit}")
file(WRITE "${OUT}/Program/TessAdmin/TessAdmin.ini" "${kit}")
file(COPY "${SRC}/data/demo/MCALC/" DESTINATION "${OUT}/MCALC")
