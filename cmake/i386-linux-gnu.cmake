# Builds for 32-bit x86 on a 64-bit Debian machine with the i386 libraries
# installed beside the native ones (multiarch):
#   dpkg --add-architecture i386
#   apt-get install g++-i686-linux-gnu qt6-base-dev:i386 libasound2-dev:i386 libgtest-dev:i386
#   cmake -S . -B build-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux-gnu.cmake
# Tests run through qemu-i386 (Debian's qemu-user) when the kernel does not
# run 32-bit programs itself (not every 64-bit kernel does).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)

# Libraries, headers and CMake packages come from the i386 side of the
# system; programs run at build time (moc) are the machine's own.
set(CMAKE_FIND_ROOT_PATH /usr/lib/i386-linux-gnu /usr/include/i386-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# pkg-config must answer for the i386 libraries too.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(QT_HOST_PATH /usr)

# A kernel that runs 32-bit programs runs the tests itself, many times faster
# than the emulator (which translates every process's Qt start-up anew):
# the probe is the 32-bit dynamic loader, which runs on its own. ON sends
# the tests through qemu-i386 all the same, OFF never.
set(KESTRIX_I386_EMULATE AUTO CACHE STRING "Run the 32-bit programs through qemu-i386: AUTO (when the kernel cannot), ON or OFF")
set_property(CACHE KESTRIX_I386_EMULATE PROPERTY STRINGS AUTO ON OFF)
set(kestrix_emulate ${KESTRIX_I386_EMULATE})
if(kestrix_emulate STREQUAL "AUTO")
  execute_process(COMMAND /lib/ld-linux.so.2 --version RESULT_VARIABLE kestrix_i386_runs
                  OUTPUT_QUIET ERROR_QUIET)
  if(kestrix_i386_runs STREQUAL "0")
    set(kestrix_emulate OFF)
  else()
    set(kestrix_emulate ON)
  endif()
endif()
if(kestrix_emulate)
  find_program(KESTRIX_I386_EMULATOR qemu-i386)
  if(KESTRIX_I386_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTRIX_I386_EMULATOR})
  endif()
endif()
