# Second compiler for the Windows build: clang (with lld) targeting 64-bit
# mingw-w64. It takes the mingw-w64 toolchain's resource and interface
# compilers (windres, widl), its Windows headers and import libraries, and
# the C++ library (libstdc++ with posix threads) that its g++ ships, so both
# builds link the same run-time pieces and differ only in the compiler.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)

find_program(ZVR_CLANG_CXX NAMES clang++ clang++-14)
find_program(ZVR_CLANG_CC NAMES clang clang-14)
find_program(ZVR_LLD NAMES ld.lld ld.lld-14)
foreach(_tool ZVR_CLANG_CXX ZVR_CLANG_CC ZVR_LLD)
  if(NOT ${_tool})
    message(FATAL_ERROR "${_tool} not found: run scripts/setup.sh (needs clang and lld)")
  endif()
endforeach()

# The g++ of the mingw-w64 toolchain knows where its own libraries live; its
# C++ headers sit beside them. clang cannot find them itself, as the folder
# is named by its threading model (12-posix) rather than by a version alone.
execute_process(COMMAND ${ZVR_MINGW_CXX} -print-libgcc-file-name
                OUTPUT_VARIABLE _zvr_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(_zvr_gcc_dir "${_zvr_libgcc}" DIRECTORY)
set(_zvr_cxx_headers ${_zvr_gcc_dir}/include/c++)
if(NOT EXISTS ${_zvr_cxx_headers}/${_zvr_prefix}/bits/c++config.h)
  message(FATAL_ERROR "the C++ headers of ${ZVR_MINGW_CXX} are not in ${_zvr_cxx_headers}")
endif()

set(CMAKE_C_COMPILER ${ZVR_CLANG_CC})
set(CMAKE_CXX_COMPILER ${ZVR_CLANG_CXX})
set(CMAKE_C_COMPILER_TARGET ${_zvr_prefix})
set(CMAKE_CXX_COMPILER_TARGET ${_zvr_prefix})
set(CMAKE_SYSROOT /usr/${_zvr_prefix})

# The sysroot keeps the build machine's own headers out; the C++ headers
# are named explicitly.
set(CMAKE_CXX_FLAGS_INIT "-isystem ${_zvr_cxx_headers} -isystem ${_zvr_cxx_headers}/${_zvr_prefix}")
# Everything linked in, as with g++. The C++ library's threads and one-time
# guards come from winpthreads, which g++ adds by itself and clang does not;
# lld searches archives whatever their place on the command line.
set(_zvr_clang_link "-fuse-ld=lld -L${_zvr_gcc_dir} -static -lpthread")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_zvr_clang_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_zvr_clang_link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_zvr_clang_link}")
# The archiver of the mingw-w64 binutils, which handle clang's objects too.
find_program(ZVR_MINGW_AR NAMES ${_zvr_prefix}-ar)
find_program(ZVR_MINGW_RANLIB NAMES ${_zvr_prefix}-ranlib)
set(CMAKE_AR ${ZVR_MINGW_AR} CACHE FILEPATH "")
set(CMAKE_RANLIB ${ZVR_MINGW_RANLIB} CACHE FILEPATH "")
