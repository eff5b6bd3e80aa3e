# Compiles row_guard_shape.cc once as it is, which must succeed, and once per
# way of building a row from a bare callback, which must fail because the row
# types have no public constructor.
#   cmake -DCXX=<compiler> -DSOURCE=<row_guard_shape.cc> -DPROJECT_DIR=<source root>
#         -DV8_INCLUDE=<V8 headers> -P check_row_guard.cmake
set(flags -std=c++17 -fsyntax-only -I${PROJECT_DIR} -isystem ${V8_INCLUDE})

foreach(variant GUARDED RAW_METHOD RAW_METHOD_CONSTRUCTED RAW_ACCESSOR RAW_READ_ONLY)
  execute_process(COMMAND ${CXX} ${flags} -D${variant} ${SOURCE} RESULT_VARIABLE rc ERROR_VARIABLE errors)
  if(variant STREQUAL "GUARDED" AND NOT rc EQUAL 0)
    message(FATAL_ERROR "the guarded rows do not compile:\n${errors}")
  elseif(NOT variant STREQUAL "GUARDED" AND (rc EQUAL 0 OR NOT errors MATCHES "private"))
    # Refused, and for the right reason: the constructor is out of reach.
    message(FATAL_ERROR "${variant}: a row made from a bare callback was not refused as private:\n${errors}")
  endif()
endforeach()
