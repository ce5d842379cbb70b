# Fails when a source under DIR includes a path matching FORBID (a regular
# expression on the quoted include path), naming each such line.
#   cmake -DDIR=<folder> "-DFORBID=<regex>" -P CheckIncludes.cmake
file(GLOB_RECURSE sources "${DIR}/*.h" "${DIR}/*.cpp")
set(found "")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" path "${line}")
    if(path MATCHES "${FORBID}")
      file(RELATIVE_PATH name "${DIR}" "${source}")
      string(APPEND found "  ${name}: ${path}\n")
    endif()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "includes from a layer above:\n${found}")
endif()
