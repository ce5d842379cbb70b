# Warnings for our own targets: call tessora_warnings(target) on each.
function(tessora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()
