# Sanitizer builds apply to everything, framework modules included, so that
# instrumented and uninstrumented code never mix.
if(AURELO_SANITIZE AND AURELO_TSAN)
  message(FATAL_ERROR "AURELO_SANITIZE and AURELO_TSAN cannot be combined")
endif()

if(AURELO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(AURELO_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
