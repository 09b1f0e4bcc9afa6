# Compiler settings shared by every target of the project.
function(vx_set_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow)
  if(VX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(VX_FAILPOINTS)
    target_compile_definitions(${target} PRIVATE VX_FAILPOINTS=1)
  endif()
endfunction()

if(VX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
