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

# Fuzzing: clang's libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer.
# Everything gets the coverage instrumentation; only the fuzz targets link the
# fuzzer's main (tests/fuzz).
if(AURELO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "AURELO_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  if(AURELO_SANITIZE OR AURELO_TSAN)
    message(FATAL_ERROR "AURELO_FUZZ brings its own sanitizers; leave AURELO_SANITIZE and AURELO_TSAN off")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
