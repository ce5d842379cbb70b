# Warnings for our own targets: call tessora_warnings(target) on each.
function(tessora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # In a batch every file is an included one to gcc, and a test fixture in an
  # anonymous namespace looks like a header's type with internal linkage.
  if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()
