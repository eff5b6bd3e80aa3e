# Compiles row_guard_shape.cc once as it is, which must succeed, and once per
# way of building a row from a bare callback, which must fail because the row
# types have no public constructor.
#   cmake -DCXX=<compiler> -DSOURCE=<row_guard_shape.cc> -DPROJECT_DIR=<source root>
#         -DV8_INCLUDE=<V8 headers> -P check_row_guard.cmake
set(flags -std=c++17 -fsyntax-only -I${PROJECT_DIR} -isystem ${V8_INCLUDE})

execute_process(COMMAND ${CXX} ${flags} ${SOURCE} RESULT_VARIABLE rc ERROR_VARIABLE errors)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the guarded rows do not compile:\n${errors}")
endif()

foreach(raw RAW_METHOD RAW_METHOD_CONSTRUCTED RAW_ACCESSOR RAW_READ_ONLY)
  execute_process(COMMAND ${CXX} ${flags} -D${raw} ${SOURCE} RESULT_VARIABLE rc ERROR_VARIABLE errors)
  if(rc EQUAL 0)
    message(FATAL_ERROR "${raw}: a row made from a bare callback compiled")
  endif()
  # Refused for the right reason: the constructor is out of reach, not a typo.
  if(NOT errors MATCHES "private")
    message(FATAL_ERROR "${raw}: refused for another reason:\n${errors}")
  endif()
endforeach()
