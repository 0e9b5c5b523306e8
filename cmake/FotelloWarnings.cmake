# Every library and program links fotello_warnings; it carries the warning
# flags and, in a sanitizer build, the sanitizer flags, so no flag is global.
add_library(fotello_warnings INTERFACE)
target_compile_options(fotello_warnings INTERFACE -Wall -Wextra -Wshadow)
if(FOTELLO_SANITIZE)
  target_compile_options(fotello_warnings INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(fotello_warnings INTERFACE -fsanitize=address,undefined)
endif()

# Pixel loops are written to be vectorised; -O3 lets the compiler do it.
add_library(fotello_fast_math INTERFACE)
target_compile_options(fotello_fast_math INTERFACE $<$<CONFIG:Release,RelWithDebInfo>:-O3>)
