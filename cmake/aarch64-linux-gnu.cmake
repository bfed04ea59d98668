# Compiling for 64-bit ARM Linux with Debian's cross compiler (g++-aarch64-linux-gnu), together with
# -DKB_ENGINE_ONLY=ON: a check that the platform libraries and the engine compile there. Nothing is
# linked, as no ARM libraries are installed; the cross compiler searches /usr/include after its own
# headers, so it takes the header-only Asio and ICU's architecture-independent headers from the
# host's packages.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# CMake's own compiler checks build static libraries, not programs.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
