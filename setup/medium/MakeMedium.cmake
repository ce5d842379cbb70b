# Lays out the installation medium: cmake -DBIN=<build>/bin -DOUT=<medium>
# -DSRC=<source> -P MakeMedium.cmake. Programs and libraries get a run path
# per folder (never the build tree), so each finds our libraries where it is
# installed: the installation folder holds the libraries, the programs and
# the controls; the kit sits one folder below it.
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}/Program" "${OUT}/Controls" "${OUT}/MCALC")

function(put file folder)
  if(NOT EXISTS "${BIN}/${file}")
    return()
  endif()
  set(rpath "$ORIGIN")
  if(ARGC GREATER 2)
    set(rpath "${ARGV2}")
  endif()
  file(COPY "${BIN}/${file}" DESTINATION "${folder}" FOLLOW_SYMLINK_CHAIN
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  execute_process(COMMAND readelf -d "${folder}/${file}" OUTPUT_VARIABLE dyn ERROR_QUIET)
  if(dyn MATCHES "R(UN)?PATH")
    file(RPATH_SET FILE "${folder}/${file}" NEW_RPATH "${rpath}")
  endif()
endfunction()

# The installer and the start pages at the top.
put(setup "${OUT}")
foreach(f setup.lst setup.cfg default.htm default_i.htm execute.ini)
  file(COPY "${SRC}/setup/medium/${f}" DESTINATION "${OUT}")
endforeach()
file(COPY "${SRC}/setup/medium/install.sh" DESTINATION "${OUT}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
put(execute "${OUT}")
if(EXISTS "${OUT}/execute")
  put(libtessora_prompt.so "${OUT}")
endif()

# Programs and libraries.
foreach(f Tessora MatchCalc FileLaunch ovLinkTool regsvr JetRead libtessora_prompt.so libovChroma.so
          libInstrLink.so libovEtiq.so)
  put(${f} "${OUT}/Program")
endforeach()
# The controls are installed beside the libraries; on the medium they find
# them in Program/, so regsvr and ldd work there too.
foreach(f libovDeltaGauge.so libRowPanel40.so libovCurveView.so)
  put(${f} "${OUT}/Controls" "$ORIGIN:$ORIGIN/../Program")
endforeach()
if(EXISTS "${BIN}/TessAdmin")
  file(MAKE_DIRECTORY "${OUT}/TessAdmin")
  put(TessAdmin "${OUT}/TessAdmin" "$ORIGIN:$ORIGIN/..")
  # The kit loads ovChroma from its own folder.
  put(libovChroma.so "${OUT}/TessAdmin" "$ORIGIN:$ORIGIN/..")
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

# The medium's own list of its files: setup checks that every one is there
# before it moves anything (a stick copied in part, a file lost on the way).
file(GLOB_RECURSE contents RELATIVE "${OUT}" LIST_DIRECTORIES false
     "${OUT}/Program/*" "${OUT}/Controls/*" "${OUT}/MCALC/*" "${OUT}/TessAdmin/*")
list(SORT contents)
set(lines "\n; Every file of the medium, written when it was made.\n[Contents]\n")
set(n 0)
foreach(f ${contents})
  string(APPEND lines "File${n}=${f}\n")
  math(EXPR n "${n} + 1")
endforeach()
file(APPEND "${OUT}/setup.lst" "${lines}")
