# The 16-bit build for DOS (the dos preset): Debian's g++ emitting real-mode code for
# a 386 or later (-m16; -march=i386 keeps out later instructions such as cmov), with
# no C or C++ run-time library: src/dos provides start-up, exit, memcpy and 64-bit
# division itself. Programs are linked at offset 100h by src/dos/com.ld and written
# out as flat .COM images.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(LINETRAIL_DOS ON CACHE BOOL "Build the DOS programs (set by the DOS toolchain)" FORCE)

set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)
# Nothing links while CMake checks the compiler: there is no run-time library to link.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# -fno-pic/-fno-pie: no GOT in a flat image. No unwind tables, stack protector or
# guarded statics: none of their run-time support exists.
set(linetrail_dos_flags
    "-m16 -march=i386 -ffreestanding -fbuiltin -fno-pic -fno-pie -fno-asynchronous-unwind-tables"
    "-fno-unwind-tables -fno-stack-protector")
string(JOIN " " linetrail_dos_flags ${linetrail_dos_flags})
set(CMAKE_CXX_FLAGS_INIT
    "${linetrail_dos_flags} -fno-exceptions -fno-rtti -fno-threadsafe-statics -ffunction-sections -fdata-sections")
set(CMAKE_ASM_FLAGS_INIT "-m16 -march=i386")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m16 -nostdlib -static -no-pie -Wl,--build-id=none -Wl,--no-warn-rwx-segments -Wl,--gc-sections")
