# zvr_add_gtest(<name> SOURCES <files...> [LIBS <targets...>] [WINDOWS_ONLY] [NATIVE_ONLY])
# One GoogleTest executable; its cases are discovered when ctest runs (under
# Wine for the Windows build), so building never needs Wine.
include(GoogleTest)

function(zvr_add_gtest name)
  cmake_parse_arguments(ARG "WINDOWS_ONLY;NATIVE_ONLY" "" "SOURCES;LIBS" ${ARGN})
  if(ARG_WINDOWS_ONLY AND NOT ZVR_WINDOWS)
    return()
  endif()
  if(ARG_NATIVE_ONLY AND ZVR_WINDOWS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zvr_test_main GTest::gmock)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES TIMEOUT 120)
endfunction()
