# Cross toolchain: 64-bit Windows with mingw-w64 (posix threads), widl, windres.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_zvr_prefix x86_64-w64-mingw32)
find_program(ZVR_MINGW_CXX NAMES ${_zvr_prefix}-g++-posix ${_zvr_prefix}-g++)
find_program(ZVR_MINGW_CC NAMES ${_zvr_prefix}-gcc-posix ${_zvr_prefix}-gcc)
find_program(ZVR_WINDRES NAMES ${_zvr_prefix}-windres)
find_program(ZVR_WIDL NAMES widl ${_zvr_prefix}-widl)
foreach(_tool ZVR_MINGW_CXX ZVR_MINGW_CC ZVR_WINDRES ZVR_WIDL)
  if(NOT ${_tool})
    message(FATAL_ERROR "${_tool} not found: run scripts/setup.sh (needs g++-mingw-w64-x86-64-posix, "
                        "binutils-mingw-w64-x86-64 and mingw-w64-tools)")
  endif()
endforeach()

set(CMAKE_C_COMPILER ${ZVR_MINGW_CC})
set(CMAKE_CXX_COMPILER ${ZVR_MINGW_CXX})
set(CMAKE_RC_COMPILER ${ZVR_WINDRES})

set(CMAKE_FIND_ROOT_PATH /usr/${_zvr_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Everything the DLL needs is linked in: it must load in the host with
# nothing beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
