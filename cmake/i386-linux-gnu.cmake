# Builds for 32-bit x86 on a 64-bit Debian machine with the i386 libraries
# installed beside the native ones (multiarch):
#   dpkg --add-architecture i386
#   apt-get install g++-i686-linux-gnu qt6-base-dev:i386 libasound2-dev:i386 libgtest-dev:i386
#   cmake -S . -B build-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux-gnu.cmake
# Tests run through qemu-i386 (Debian's qemu-user) when it is installed,
# since not every 64-bit kernel runs 32-bit programs.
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

find_program(KESTRIX_I386_EMULATOR qemu-i386)
if(KESTRIX_I386_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTRIX_I386_EMULATOR})
endif()
